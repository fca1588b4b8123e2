// A temporary folder with small fixture files, removed with everything in it.
#pragma once

#include "common/Text.h"

#include <windows.h>
#include <shellapi.h>

#include <string>

// A file's bytes, "" when it cannot be opened. Read sharing everything: a
// stand-in that writes the file meanwhile must not be kept from it.
inline std::string ReadSharing(const std::wstring& path) {
    std::string bytes;
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return bytes;
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got) bytes.append(buffer, got);
    CloseHandle(h);
    return bytes;
}

class TestFolder {
public:
    TestFolder() {
        wchar_t base[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, base);
        static int counter = 0;
        path_ = std::wstring(base) + L"velquin_test_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
                std::to_wstring(++counter) + L"\\";
        CreateDirectoryW(path_.c_str(), nullptr);
    }
    ~TestFolder() {
        std::wstring from = path_.substr(0, path_.size() - 1);
        from.push_back(L'\0'); // double terminated
        SHFILEOPSTRUCTW op{};
        op.wFunc = FO_DELETE;
        op.pFrom = from.c_str();
        op.fFlags = FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_SILENT;
        SHFileOperationW(&op);
    }
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;

    // The folder with a trailing backslash.
    const std::wstring& path() const { return path_; }

    // Writes raw bytes to a file of the folder (sub-folders are made as needed).
    std::wstring write(const std::wstring& name, const std::string& bytes) const {
        std::wstring file = path_ + name;
        for (size_t s = file.find(L'\\', path_.size()); s != std::wstring::npos; s = file.find(L'\\', s + 1))
            CreateDirectoryW(file.substr(0, s).c_str(), nullptr);
        HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD written = 0;
        if (!bytes.empty()) WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
        CloseHandle(h);
        return file;
    }

    std::wstring makeFolder(const std::wstring& name) const {
        std::wstring folder = path_ + name;
        CreateDirectoryW(folder.c_str(), nullptr);
        return folder;
    }

    std::string read(const std::wstring& name) const { return ReadSharing(path_ + name); }

    bool exists(const std::wstring& name) const {
        return GetFileAttributesW((path_ + name).c_str()) != INVALID_FILE_ATTRIBUTES;
    }

private:
    std::wstring path_;
};

// UTF-16 to UTF-8, for fixture contents written as text.
inline std::string Utf8(const std::wstring& w) { return ToUtf8(w); }

// A Linux path of the build as the program sees it through Wine's Z: drive.
inline std::wstring WindowsPath(const char* unixPath) {
    std::wstring w = L"Z:";
    for (const char* p = unixPath; *p; ++p) w += *p == '/' ? L'\\' : static_cast<wchar_t>(*p);
    return w;
}
