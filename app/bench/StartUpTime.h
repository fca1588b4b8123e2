// Start-up of a copy of the program to its first shown window, in a temporary
// folder whose settings name a SAP GUI folder with the type library or without one.
#pragma once

#include "testsupport/ProcessWindows.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

// Builds one temporary folder with two subfolders: `sapgui`, which holds the copied library, and
// `none`, which stays empty. Velquin.exe sits in the folder itself. `ok_` is true only when both
// copies succeeded, and a failed CreateDirectoryW shows up there as a failed copy. Each call to
// startUp rewrites Velquin.ini, and the destructor removes everything again.
class StartUpFolders {
public:
    // `name` makes the folder's name; `program` and `library` are copied into it.
    StartUpFolders(const wchar_t* name, const std::wstring& program, const std::wstring& library) {
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        // GetTempPathW ends its path with a backslash, so for `name` "startup_bench" and process
        // 4242 this gives "<temp>\startup_bench_4242"; the process id keeps concurrent runs apart.
        base_ = std::wstring(temp) + name + L"_" + std::to_wstring(GetCurrentProcessId());
        folder_ = base_ + L"\\";
        sapgui_ = base_ + L"\\sapgui\\";
        none_ = base_ + L"\\none\\";
        CreateDirectoryW(base_.c_str(), nullptr);
        CreateDirectoryW(sapgui_.c_str(), nullptr);
        CreateDirectoryW(none_.c_str(), nullptr);
        // The `&&` skips the library copy when the program copy fails, and FALSE lets a copy
        // overwrite a file left by an earlier run.
        ok_ = CopyFileW(program.c_str(), (folder_ + L"Velquin.exe").c_str(), FALSE) &&
              CopyFileW(library.c_str(), (sapgui_ + L"sapfewse.ocx").c_str(), FALSE);
    }
    // Files go first and the base folder last, because RemoveDirectoryW removes only empty folders
    // and the base holds both subfolders.
    ~StartUpFolders() {
        for (const std::wstring& file : {folder_ + L"Velquin.exe", folder_ + L"Velquin.ini", sapgui_ + L"sapfewse.ocx"})
            DeleteFileW(file.c_str());
        for (const std::wstring& f : {sapgui_, none_, folder_}) RemoveDirectoryW(f.c_str());
    }
    StartUpFolders(const StartUpFolders&) = delete;
    StartUpFolders& operator=(const StartUpFolders&) = delete;

    bool ok() const { return ok_; }

    // Seconds from CreateProcess to window 0 shown; -1 when it never shows.
    double startUp(bool withLibrary) const {
        // The none folder has no library, so naming it gives the without-library case while the
        // ini format stays the same.
        const std::wstring& sapgui = withLibrary ? sapgui_ : none_;
        const std::string ini =
            "[ProgramConfiguration]\r\nsapfewse=" + std::string(sapgui.begin(), sapgui.end()) + "\r\n";
        // CREATE_ALWAYS replaces the previous call's ini, so each start reads only this call's
        // choice.
        HANDLE f = CreateFileW((folder_ + L"Velquin.ini").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (f == INVALID_HANDLE_VALUE) return -1;
        DWORD written = 0;
        const bool saved = WriteFile(f, ini.data(), static_cast<DWORD>(ini.size()), &written, nullptr);
        CloseHandle(f);
        // A short write counts as a failed start, the same -1 as a window that never shows.
        if (!saved || written != ini.size()) return -1;
        const std::wstring exe = folder_ + L"Velquin.exe";
        // The Unicode CreateProcessW may write into its command-line buffer, so `cmd` is a mutable
        // string holding the quoted path.
        std::wstring cmd = L"\"" + exe + L"\"";
        STARTUPINFOW si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        // The clock starts before CreateProcessW, so process creation is part of the measured
        // time.
        const auto start = std::chrono::steady_clock::now();
        if (!CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
            return -1;
        HWND shown = nullptr;
        double t = -1;
        // The loop polls up to 60000 times with Sleep(1) between tries, so giving up takes at
        // least about 60 s.
        for (int i = 0; i < 60000 && !shown; ++i) {
            shown = ShownWindowOf(pi.dwProcessId, L"Scripting Velquin");
            if (shown)
                t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            else
                Sleep(1);
        }
        // Ends it through its own close path.
        if (shown) PostMessageW(shown, WM_CLOSE, 0, 0);
        // When no window showed, no close was posted, so this waits the full 20 s and then
        // terminates the process. Either way, the next start never overlaps this one.
        if (WaitForSingleObject(pi.hProcess, 20000) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 1);
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
        return t;
    }

private:
    // `folder_` is `base_` with a trailing backslash; the destructor removes the folder through
    // `folder_`.
    std::wstring base_, folder_, sapgui_, none_;
    bool ok_ = false;
};

// The vector is taken by value, so the caller's order is kept. For an even count this returns the
// upper middle value: with 4 times it is index 2. The vector must not be empty.
inline double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
