// Appending a line to a stand-in's log, which tests read while it is written.
//
// Stand-ins take turns: Wine appends by writing at the size it has just read,
// so two writers at the same moment write at the same place and one line is
// lost. An open that fails for a moment (a reader or writer that shares less
// than we do) is tried again; a line that still cannot be written is appended
// to "<log>.lost", which the tests' log reader reports.
#pragma once

#include <windows.h>

#include <string>

namespace standin_log {

// Held by whichever stand-in is writing a log line, in any process.
constexpr const wchar_t* Turn = L"VelquinStandInLogTurn";

// Opens `path` to append; tries again for about five seconds while something
// else holds the file without sharing it.
inline HANDLE OpenToAppend(const std::wstring& path) {
    for (int tries = 0;; ++tries) {
        HANDLE f = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (f != INVALID_HANDLE_VALUE) return f;
        const DWORD error = GetLastError();
        const bool passing =
            error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION || error == ERROR_ACCESS_DENIED;
        if (!passing || tries == 500) return f;
        Sleep(10);
    }
}

// Writes all of `bytes` to the end of `path`; false when it could not.
inline bool AppendBytes(const std::wstring& path, const std::string& bytes) {
    HANDLE f = OpenToAppend(path);
    if (f == INVALID_HANDLE_VALUE) return false;
    DWORD put = 0;
    const bool whole =
        WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr) && put == bytes.size();
    CloseHandle(f);
    return whole;
}

// Appends `line` and `end` (the log's line end) to the log at `path`.
inline void Append(const std::wstring& path, const std::string& line, const char* end) {
    HANDLE turn = CreateMutexW(nullptr, FALSE, Turn);
    // Also taken over from a stand-in that was terminated holding it. Without
    // the turn the line is still written, only not alone.
    const DWORD waited = turn ? WaitForSingleObject(turn, 10000) : WAIT_FAILED;
    const bool own = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
    if (!AppendBytes(path, line + end)) AppendBytes(path + L".lost", line + end);
    if (own) ReleaseMutex(turn);
    if (turn) CloseHandle(turn);
}

} // namespace standin_log
