/*
 * Checks whether a file exists and whether it opens for reading. Gives the program's folder, taken
 * from the module path unless a test has set an override.
 */
#include "common/Files.h"

#include <windows.h>

bool FileExists(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (path.empty() || !GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return false;
    return !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool FileOpensForReading(const std::wstring& path) {
    // Sharing read and write lets a file that another process holds open for writing still count
    // as readable.
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    CloseHandle(f);
    return true;
}

namespace {
// Empty means no override.
std::wstring programFolderOverride;
}

void SetProgramFolder(const std::wstring& folder) {
    programFolderOverride = folder;
    // Adds a backslash unless the folder already ends in one or in "/": "C:\x" becomes "C:\x\".
    if (!folder.empty() && folder.back() != L'\\' && folder.back() != L'/') programFolderOverride += L'\\';
}

std::wstring ProgramFolder() {
    if (!programFolderOverride.empty()) return programFolderOverride;
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        // A full buffer means the path was cut, so it doubles: 260, 520, and so on.
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    // Keeps everything through the last separator. With no separator, npos + 1 wraps to 0 and the
    // result is "".
    return path.substr(0, path.find_last_of(L"\\/") + 1);
}
