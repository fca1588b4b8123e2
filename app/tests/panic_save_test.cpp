// The fatal-error handler appends the registered editor text to "Panic.sav"
// beside the program, from the faulting worker thread, once per failure.
#include "scripts/ScriptFiles.h"

#include "testsupport/ProcessWindows.h"
#include "testsupport/TestFolder.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace {


// Runs the child from `exe` until its "Programerror" box shows, answers it and
// returns the exit code.
DWORD failOnce(const std::wstring& exe, const wchar_t* argument) {
    std::wstring commandLine = L"\"" + exe + L"\" " + argument;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(exe.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return 0xDEAD;
    HWND box = nullptr;
    for (int i = 0; i < 1000 && !box && WaitForSingleObject(pi.hProcess, 20) == WAIT_TIMEOUT; ++i)
        box = ShownWindowOf(pi.dwProcessId, L"Programerror");
    if (box) PostMessageW(box, WM_COMMAND, IDOK, 0);
    DWORD code = 0xDEAD;
    if (WaitForSingleObject(pi.hProcess, 20000) == WAIT_OBJECT_0)
        GetExitCodeProcess(pi.hProcess, &code);
    else
        TerminateProcess(pi.hProcess, 0xDEAD);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return box ? code : 0xBAD;
}

TEST(PanicSaveOnFault, TwoFailuresAppendTwoTexts) {
    TestFolder folder;
    const std::wstring exe = folder.path() + L"panic_child.exe";
    ASSERT_TRUE(CopyFileW(WindowsPath(PANIC_CHILD_EXE).c_str(), exe.c_str(), FALSE));

    EXPECT_EQ(failOnce(exe, L"none"), 0u);
    EXPECT_FALSE(folder.exists(L"Panic.sav")); // no editor text registered: nothing written

    EXPECT_EQ(failOnce(exe, L"text"), 0u);
    EXPECT_EQ(failOnce(exe, L"text"), 0u);
    std::string text;
    ASSERT_TRUE(CodePageFromUtf8("Rescued \xC3\xA4\r\nline 2", SystemCodePage, text));
    EXPECT_EQ(folder.read(L"Panic.sav"), "\r\n" + text + "\r\n" + text);
}

} // namespace
