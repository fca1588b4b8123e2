#include "app/TypeLibraryChild.h"

#include "typelib/TypeLibInfo.h"

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include <cwchar>
#include <string>
#include <thread>

const wchar_t TypeLibraryChildSwitch[] = L"--describe-type-library";
std::wstring TypeLibraryChildProgram;

std::wstring OwnProgramPath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return {};
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

namespace {

// The arguments after the program's name, as the child will read them.
bool ArgumentsOf(const std::wstring& commandLine, std::wstring& first, std::wstring& second, int& count) {
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(commandLine.c_str(), &argc);
    if (!argv) return false;
    count = argc - 1;
    if (argc > 1) first = argv[1];
    if (argc > 2) second = argv[2];
    LocalFree(argv);
    return true;
}

// A fault anywhere in the child ends it at once: no box, no debugger; the
// parent sees the exit code.
LONG WINAPI EndOnFault(EXCEPTION_POINTERS*) {
    TerminateProcess(GetCurrentProcess(), 4);
    return EXCEPTION_EXECUTE_HANDLER;
}

bool WriteAll(HANDLE out, const void* data, size_t size) {
    auto* p = static_cast<const char*>(data);
    while (size > 0) {
        DWORD chunk = size > 65536 ? 65536 : static_cast<DWORD>(size), written = 0;
        if (!WriteFile(out, p, chunk, &written, nullptr) || written == 0) return false;
        p += written;
        size -= written;
    }
    return true;
}

// A job that ends the child when this process lets go of it, however this
// process ends: its handle is not inherited, so only this process holds it.
// Null when the platform offers none; the child then runs without it.
HANDLE JobEndingWithThisProcess() {
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (!job) return nullptr;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
        CloseHandle(job);
        return nullptr;
    }
    return job;
}

} // namespace

std::wstring QuoteCommandLineArgument(const std::wstring& argument) {
    std::wstring quoted = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes count only before a quote: doubled there, and the quote escaped.
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        quoted += c;
        backslashes = 0;
    }
    quoted.append(backslashes * 2, L'\\'); // before the closing quote
    quoted += L'"';
    return quoted;
}

std::wstring DescribeTypeLibraryInChild(const std::wstring& path, unsigned long timeLimitMs) {
    const std::wstring& program = TypeLibraryChildProgram;
    if (program.empty()) return {};
    std::wstring command =
        QuoteCommandLineArgument(program) + L" " + TypeLibraryChildSwitch + L" " + QuoteCommandLineArgument(path);
    // The child must read back exactly the switch and this path, whatever the setting holds.
    std::wstring first, second;
    int count = 0;
    if (!ArgumentsOf(command, first, second, count) || count != 2 || first != TypeLibraryChildSwitch || second != path)
        return {};

    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return {};
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    HANDLE nul = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = nul;
    si.hStdOutput = writeEnd;
    si.hStdError = nul;
    PROCESS_INFORMATION pi{};
    // The child must not outlive this process: it joins the job before it runs.
    HANDLE job = JobEndingWithThisProcess();
    const BOOL started = CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE,
                                        CREATE_NO_WINDOW | CREATE_SUSPENDED, nullptr, nullptr, &si, &pi);
    // Only the child may hold the writing end, so the reading ends when the child does.
    CloseHandle(writeEnd);
    if (nul != INVALID_HANDLE_VALUE) CloseHandle(nul);
    if (!started) {
        if (job) CloseHandle(job);
        CloseHandle(readEnd);
        return {};
    }
    // Where the child cannot join (a job of this process's own that allows no
    // nesting), it runs as it would without one.
    if (job && !AssignProcessToJobObject(job, pi.hProcess)) {
        CloseHandle(job);
        job = nullptr;
    }
    if (ResumeThread(pi.hThread) == static_cast<DWORD>(-1)) TerminateProcess(pi.hProcess, 5);

    std::string bytes;
    bool readFailed = false;
    std::thread reader([&] {
        try {
            char buffer[65536];
            DWORD got = 0;
            while (ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got) bytes.append(buffer, got);
        } catch (...) {
            readFailed = true;
        }
    });
    if (WaitForSingleObject(pi.hProcess, timeLimitMs) != WAIT_OBJECT_0) {
        TerminateProcess(pi.hProcess, 5);
        WaitForSingleObject(pi.hProcess, INFINITE);
    }
    DWORD exitCode = 1;
    GetExitCodeProcess(pi.hProcess, &exitCode);
    reader.join();
    CloseHandle(readEnd);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    if (job) CloseHandle(job);
    if (exitCode != 0 || readFailed || bytes.size() % sizeof(wchar_t) != 0) return {};
    return std::wstring(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
}

bool RunAsTypeLibraryChild(int& exitCode) {
    std::wstring first, path;
    int count = 0;
    if (!ArgumentsOf(GetCommandLineW(), first, path, count) || count < 1 || first != TypeLibraryChildSwitch)
        return false;
    if (count != 2) {
        exitCode = 2;
        return true;
    }
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(EndOnFault);
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const std::wstring text = TypeLibInfo::DescribeTypeLibrary(path);
    if (SUCCEEDED(com)) CoUninitialize();
    // The text goes as it is held, UTF-16: nothing to convert on either side.
    exitCode = WriteAll(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), text.size() * sizeof(wchar_t)) ? 0 : 3;
    return true;
}
