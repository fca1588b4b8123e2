/*
 * Tests the start-up code: the fixed descriptions for exception codes, the error box text built
 * from one, and PresetProcessValues. PresetProcessValues reads WINDIR into WinDir, builds
 * AmsiDllPath from it and resets settings and flags to fixed values. The WINDIR test changes this
 * process's environment and puts the old value back at its end. The table test first stores values
 * other than the defaults, so each expectation shows a reset.
 */
#include "app/Globals.h"
#include "app/ProgramError.h"
#include "app/Settings.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace {

TEST(ProgramError, DescriptionsKeepTheirExactWording) {
    const struct {
        DWORD code;
        const wchar_t* text;
    } cases[] = {
        {0xC0000005, L"Invalid memory access"},
        {0xC000008C, L"Array bounds exceeded"},
        {0x80000003, L"Debugger breakpoint reached"},
        {0x80000002, L"Misaligned data access"},
        {0xC000008D, L"Denormal floating-point operand"},
        {0xC000008E, L"Division by zero (floating-point)"},
        {0xC000008F, L"Inexact floating-point result"},
        {0xC0000090, L"Invalid floating-point operation"},
        {0xC0000091, L"Floating-point overflow (exponent to great)"},
        {0xC0000092, L"Floating-point stack overflow or underflow"},
        {0xC0000093, L"Floating-point underflow (exponent too small)"},
        {0xC000001D, L"Illegal instruction"},
        {0xC0000006, L"Memory page error"},
        {0xC0000094, L"Division by zero "},
        {0xC0000095, L"Integer overflow"},
        {0xC0000026, L"Exception handler returned unknown value"},
        {0xC0000025, L"Exception handler tried to continue after non-continuable exception"},
        {0xC0000096, L"Privileged instruction"},
        {0x80000004, L"Single step trap"},
        {0xC00000FD, L"Stack overflow"},
        {0xE06D7363, L"Unknown error code"}, // a C++ exception of another compiler
        {0, L"Unknown error code"},
    };
    // Streaming the hex code into the failure message tells which case failed.
    for (const auto& c : cases) EXPECT_STREQ(FaultDescription(c.code), c.text) << std::hex << c.code;
}

TEST(ProgramError, TextOfTheBox) {
    // Traced: 0xC0000094 selects "Division by zero " with its trailing blank, which sits between
    // "Description:\r\n" and the closing lines.
    EXPECT_EQ(BuildProgramErrorText(0xC0000094),
              L"An error occured.\r\n\r\nDescription:\r\nDivision by zero \r\n\r\nThe program execution terminated .");
}

TEST(Presets, AmsiPathFollowsWindir) {
    wchar_t saved[MAX_PATH] = {};
    // had is 0 when WINDIR is unset, so the last line removes the variable again instead of
    // setting it to an empty buffer.
    DWORD had = GetEnvironmentVariableW(L"WINDIR", saved, MAX_PATH);

    SetEnvironmentVariableW(L"WINDIR", nullptr);
    PresetProcessValues();
    EXPECT_EQ(WinDir, L"");
    // With WINDIR gone, WinDir is empty and only the suffix is left, so AmsiDllPath is WinDir
    // followed by "\SysWOW64\amsi.dll" with no fallback folder.
    EXPECT_EQ(AmsiDllPath, L"\\SysWOW64\\amsi.dll");

    SetEnvironmentVariableW(L"WINDIR", L"D:\\Win");
    PresetProcessValues();
    EXPECT_EQ(WinDir, L"D:\\Win");
    EXPECT_EQ(AmsiDllPath, L"D:\\Win\\SysWOW64\\amsi.dll");

    SetEnvironmentVariableW(L"WINDIR", had ? saved : nullptr);
}

TEST(Presets, TableValues) {
    // Every seeded value differs from its expected value, and ToolList gets one entry, so the
    // checks below show that the two calls overwrote them.
    CurrentSettings.WindowPosX = 99;
    CurrentSettings.CodePage = 0;
    CurrentSettings.EditorExternalPS1 = L"x";
    CurrentSettings.ToolList.push_back({L"a", L"b"});
    // Same order as the program start-up in window_fault_child: lists first, then presets.
    CreateProcessLists();
    PresetProcessValues();
    EXPECT_TRUE(CurrentSettings.ToolList.empty());
    EXPECT_EQ(VersionText, L"Version 6.10");
    EXPECT_EQ(CurrentSettings.WindowPosX, 10);
    EXPECT_EQ(CurrentSettings.WindowPosY, 10);
    EXPECT_EQ(CurrentSettings.WindowPosWidth, 680);
    EXPECT_EQ(CurrentSettings.WindowPosHeight, 760);
    EXPECT_EQ(CurrentSettings.CodePage, 1252);
    EXPECT_EQ(CurrentSettings.EditorExternalPS1, L"C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell_ise.exe");
    EXPECT_EQ(CurrentSettings.EditorExternalCS, L"notepad.exe");
    EXPECT_EQ(ShowServerInstancesHint, 1);
    EXPECT_EQ(UserScripting, 1);
    EXPECT_EQ(ShowNativeWinDlgs, 0);
    EXPECT_EQ(CurrentSettings.AMSIAcceptedRiskLevel, 1);
}

} // namespace
