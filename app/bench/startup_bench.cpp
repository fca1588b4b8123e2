// Start-up of the program to its first shown window, with SAP GUI's type
// library beside it (the stand-in's "sapfewse.ocx") and without one, in
// alternating rounds of the same run. Prints the median times and their ratio.
//   startup_bench [Velquin.exe] [library]
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::wstring windowsPath(const char* unixPath) {
    std::wstring w = L"Z:";
    for (const char* p = unixPath; *p; ++p) w += *p == '/' ? L'\\' : static_cast<wchar_t>(*p);
    return w;
}

struct Find {
    DWORD pid;
    HWND found;
};

BOOL CALLBACK shownWindow(HWND h, LPARAM p) {
    auto* f = reinterpret_cast<Find*>(p);
    DWORD pid = 0;
    GetWindowThreadProcessId(h, &pid);
    wchar_t title[64] = {};
    GetWindowTextW(h, title, 64);
    if (pid == f->pid && IsWindowVisible(h) && wcscmp(title, L"Scripting Velquin") == 0) f->found = h;
    return !f->found;
}

bool writeFile(const std::wstring& path, const std::string& bytes) {
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool ok = WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(f);
    return ok && written == bytes.size();
}

// Seconds from CreateProcess to window 0 shown, for the program in `folder`
// whose settings name `sapgui` as the SAP GUI folder; -1 when it never shows.
double startUp(const std::wstring& folder, const std::wstring& sapgui) {
    const std::string ini = "[ProgramConfiguration]\r\nsapfewse=" + std::string(sapgui.begin(), sapgui.end()) + "\r\n";
    if (!writeFile(folder + L"Velquin.ini", ini)) return -1;
    const std::wstring exe = folder + L"Velquin.exe";
    std::wstring cmd = L"\"" + exe + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    const auto start = Clock::now();
    if (!CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return -1;
    Find find{pi.dwProcessId, nullptr};
    double t = -1;
    for (int i = 0; i < 60000 && t < 0; ++i) {
        EnumWindows(shownWindow, reinterpret_cast<LPARAM>(&find));
        if (find.found)
            t = secondsSince(start);
        else
            Sleep(1);
    }
    // Ends it through its own close path.
    if (find.found) PostMessageW(find.found, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(pi.hProcess, 20000) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 1);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return t;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    const std::wstring program = argc > 1 ? argv[1] : windowsPath(VELQUIN_EXE);
    const std::wstring library = argc > 2 ? argv[2] : windowsPath(STANDIN_FIXTURE_DIR) + L"\\sapfewse.ocx";
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    const std::wstring base = std::wstring(temp) + L"startup_bench_" + std::to_wstring(GetCurrentProcessId());
    const std::wstring folder = base + L"\\", sapgui = base + L"\\sapgui\\", none = base + L"\\none\\";
    CreateDirectoryW(base.c_str(), nullptr);
    CreateDirectoryW(sapgui.c_str(), nullptr);
    CreateDirectoryW(none.c_str(), nullptr);
    if (!CopyFileW(program.c_str(), (folder + L"Velquin.exe").c_str(), FALSE) ||
        !CopyFileW(library.c_str(), (sapgui + L"sapfewse.ocx").c_str(), FALSE)) {
        std::fwprintf(stderr, L"cannot copy %ls or %ls\n", program.c_str(), library.c_str());
        return 1;
    }
    // One start of each first: Wine's first start of a program costs more.
    startUp(folder, none);
    startUp(folder, sapgui);
    std::vector<double> with, without;
    for (int round = 0; round < 7; ++round) {
        without.push_back(startUp(folder, none));
        with.push_back(startUp(folder, sapgui));
    }
    for (const std::wstring& file : {folder + L"Velquin.exe", folder + L"Velquin.ini", sapgui + L"sapfewse.ocx"})
        DeleteFileW(file.c_str());
    for (const std::wstring& f : {sapgui, none, folder}) RemoveDirectoryW(f.c_str());
    if (*std::min_element(with.begin(), with.end()) < 0 || *std::min_element(without.begin(), without.end()) < 0) {
        std::printf("the window did not show\n");
        return 1;
    }
    const double w = median(with), wo = median(without);
    std::printf("start-up to window 0 shown (medians of 7): without the type library %.3f s, with it %.3f s, "
                "ratio %.2f\n",
                wo, w, w / wo);
    return 0;
}
