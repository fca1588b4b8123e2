// The fatal-error handler appends the registered editor text to "Panic.sav"
// beside the program, from the faulting worker thread, once per failure.
#include "scripts/ScriptFiles.h"

#include "testsupport/TestFolder.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace {

std::wstring windowsPath(const char* unixPath) {
    std::wstring w = L"Z:";
    for (const char* p = unixPath; *p; ++p) w += *p == '/' ? L'\\' : static_cast<wchar_t>(*p);
    return w;
}

struct BoxSearch {
    DWORD pid;
    HWND found;
};

BOOL CALLBACK matchBox(HWND h, LPARAM p) {
    auto* s = reinterpret_cast<BoxSearch*>(p);
    DWORD pid = 0;
    GetWindowThreadProcessId(h, &pid);
    wchar_t text[64] = {};
    GetWindowTextW(h, text, 64);
    if (pid == s->pid && IsWindowVisible(h) && wcscmp(text, L"Programerror") == 0) s->found = h;
    return s->found == nullptr;
}

// Runs the child from `exe` until its "Programerror" box shows, answers it and
// returns the exit code.
DWORD failOnce(const std::wstring& exe, const wchar_t* argument) {
    std::wstring commandLine = L"\"" + exe + L"\" " + argument;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(exe.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return 0xDEAD;
    BoxSearch s{pi.dwProcessId, nullptr};
    for (int i = 0; i < 1000 && !s.found && WaitForSingleObject(pi.hProcess, 20) == WAIT_TIMEOUT; ++i)
        EnumWindows(matchBox, reinterpret_cast<LPARAM>(&s));
    if (s.found) PostMessageW(s.found, WM_COMMAND, IDOK, 0);
    DWORD code = 0xDEAD;
    if (WaitForSingleObject(pi.hProcess, 20000) == WAIT_OBJECT_0)
        GetExitCodeProcess(pi.hProcess, &code);
    else
        TerminateProcess(pi.hProcess, 0xDEAD);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return s.found ? code : 0xBAD;
}

TEST(PanicSaveOnFault, TwoFailuresAppendTwoTexts) {
    TestFolder folder;
    const std::wstring exe = folder.path() + L"panic_child.exe";
    ASSERT_TRUE(CopyFileW(windowsPath(PANIC_CHILD_EXE).c_str(), exe.c_str(), FALSE));

    EXPECT_EQ(failOnce(exe, L"none"), 0u);
    EXPECT_FALSE(folder.exists(L"Panic.sav")); // no editor text registered: nothing written

    EXPECT_EQ(failOnce(exe, L"text"), 0u);
    EXPECT_EQ(failOnce(exe, L"text"), 0u);
    std::string text;
    ASSERT_TRUE(CodePageFromUtf8("Rescued \xC3\xA4\r\nline 2", SystemCodePage, text));
    EXPECT_EQ(folder.read(L"Panic.sav"), "\r\n" + text + "\r\n" + text);
}

} // namespace
