// Stand-in for a script host (PowerShell, Python, WScript, ...): appends to a
// log what it was started with, then ends at once or waits until released.
//
// Environment:
//   VELQUIN_HOST_LOG   log file (appended); default "ScriptHostStandIn.log" beside the program
//   VELQUIN_HOST_HOLD  name of an event: the host waits until it is set
//
// One record per run, UTF-8 lines, each starting with the process id and a blank
// (runs of several hosts may interleave):
//   begin
//   commandline <the whole command line>
//   folder <current folder>
//   file <last argument>
//   size <bytes>, fnv <FNV-1a of the bytes, hex>, bytes <the bytes in hex, files up to 1 MiB>
//                         | bytes missing
//   started
//   released            (only after a hold)
//   end
#include "common/Text.h"
#include "standin/StandInLog.h"

#include <windows.h>
#include <shellapi.h>

#include <string>

namespace {

// Larger files are only sized and hashed.
const size_t LoggedBytes = 1 << 20;

std::string Utf8(const std::wstring& w) { return ToUtf8(w); }

std::wstring Env(const wchar_t* name) {
    wchar_t buffer[32768];
    DWORD n = GetEnvironmentVariableW(name, buffer, 32768);
    return n && n < 32768 ? std::wstring(buffer, n) : std::wstring();
}

std::wstring LogPath() {
    std::wstring path = Env(L"VELQUIN_HOST_LOG");
    if (!path.empty()) return path;
    wchar_t self[MAX_PATH] = L"";
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    path = self;
    size_t dot = path.find_last_of(L'.');
    return (dot == std::wstring::npos ? path : path.substr(0, dot)) + L".log";
}

void Log(const std::string& line) {
    standin_log::Append(LogPath(), std::to_string(GetCurrentProcessId()) + " " + line, "\n");
}

// The whole file; false when it cannot be opened.
bool ReadAll(const std::wstring& path, std::string& bytes) {
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(f, buffer, sizeof buffer, &got, nullptr) && got) bytes.append(buffer, got);
    CloseHandle(f);
    return true;
}

std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

// FNV-1a of the bytes, in hex.
std::string Fnv(const std::string& bytes) {
    unsigned long long h = 14695981039346656037ull;
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 1099511628211ull;
    }
    char text[32];
    wsprintfA(text, "%08lx%08lx", static_cast<unsigned long>(h >> 32), static_cast<unsigned long>(h));
    return text;
}

} // namespace

int wmain() {
    Log("begin");
    Log("commandline " + Utf8(GetCommandLineW()));
    wchar_t folder[MAX_PATH] = L"";
    GetCurrentDirectoryW(MAX_PATH, folder);
    Log("folder " + Utf8(folder));

    int count = 0;
    LPWSTR* args = CommandLineToArgvW(GetCommandLineW(), &count);
    std::wstring file = args && count > 1 ? args[count - 1] : L"";
    if (args) LocalFree(args);
    Log("file " + Utf8(file));
    std::string bytes;
    if (!file.empty() && ReadAll(file, bytes)) {
        Log("size " + std::to_string(bytes.size()));
        Log("fnv " + Fnv(bytes));
        Log(bytes.size() <= LoggedBytes ? "bytes " + Hex(bytes) : "bytes not logged");
    } else {
        Log("bytes missing");
    }

    Log("started");
    std::wstring hold = Env(L"VELQUIN_HOST_HOLD");
    if (!hold.empty()) {
        HANDLE release = OpenEventW(SYNCHRONIZE, FALSE, hold.c_str());
        if (release) {
            WaitForSingleObject(release, INFINITE);
            CloseHandle(release);
            Log("released");
        }
    }
    Log("end");
    return 0;
}
