// "Velquin.ini": reading through real files beside a chosen program folder, path
// variables, and the write-back of the window position from a real window.
#include "app/Globals.h"
#include "app/Settings.h"
#include "testsupport/TestFolder.h"
#include "gui/Gui.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <string>

namespace {

// Returns the variable's value, or an empty string when it is unset or empty, so expectations
// built from it match a missing variable as "".
std::wstring env(const wchar_t* name) {
    wchar_t buffer[1024] = {};
    DWORD n = GetEnvironmentVariableW(name, buffer, 1024);
    return n ? std::wstring(buffer, n) : std::wstring();
}

class SettingsFile : public ::testing::Test {
protected:
    // The program folder is set before the lists and preset values are created, matching the start
    // state that FixtureTable rebuilds for each of its cases.
    void SetUp() override {
        SetProgramFolder(folder.path());
        CreateProcessLists();
        PresetProcessValues();
    }
    void TearDown() override { SetProgramFolder(L""); }

    // The bytes go to disk as given, so each case controls its byte-order mark, encoding and line
    // ends exactly.
    void readFrom(const std::string& bytes) {
        folder.write(L"Velquin.ini", bytes);
        ReadSettings();
    }

    TestFolder folder;
};

// Expected for EditorExternalPS1 whenever a file exists, with or without the group; with no file
// at all the editor path moves to the SysWOW64 folder.
const std::wstring IseSystem32 = L"C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell_ise.exe";
const std::wstring SapGuiDefault = L"C:\\Program Files (x86)\\SAP\\FrontEnd\\SAPgui";

// The three columns are the values after reading a file without the ProgramConfiguration group
// (680 x 760, font 11, empty sapfewse), a file whose group has no keys (800 x 800, font 12, the
// sapfewse default folder), and no readable file (as the second, plus host paths, X 10, code page
// 1252, risk level 1).
TEST_F(SettingsFile, TheThreeDefaultColumns) {
    // File without the group: the presets (680 x 760, notes font 11).
    readFrom("[tools]\r\nEditor=%windir%\\notepad.exe\r\n");
    ASSERT_EQ(CurrentSettings.ToolList.size(), 1u);
    EXPECT_EQ(CurrentSettings.ToolList[0].Name, L"Editor");
    // The %windir% in a tool command is expanded while reading, so the expectation is built from
    // the live environment.
    EXPECT_EQ(CurrentSettings.ToolList[0].Command, env(L"windir") + L"\\notepad.exe");
    EXPECT_EQ(CurrentSettings.WindowPosWidth, 680);
    EXPECT_EQ(CurrentSettings.WindowPosHeight, 760);
    EXPECT_EQ(CurrentSettings.NotesFontSize, 11);
    EXPECT_EQ(CurrentSettings.sapfewse, L"");
    EXPECT_EQ(CurrentSettings.PowerShell, L"");
    EXPECT_EQ(CurrentSettings.EditorExternalPS1, IseSystem32);

    // Group present, keys missing.
    PresetProcessValues();
    readFrom("[ProgramConfiguration]\n");
    EXPECT_EQ(CurrentSettings.WindowPosWidth, 800);
    EXPECT_EQ(CurrentSettings.WindowPosHeight, 800);
    EXPECT_EQ(CurrentSettings.NotesFontSize, 12);
    EXPECT_EQ(CurrentSettings.sapfewse, SapGuiDefault);
    // PowerShell stays empty even with the group present, because host paths come from the
    // SCRIPTINGENGINES group, which this file lacks.
    EXPECT_EQ(CurrentSettings.PowerShell, L"");
    EXPECT_EQ(CurrentSettings.EditorExternalPS1, IseSystem32);
    EXPECT_EQ(CurrentSettings.EditorFont, L"Consolas");
    EXPECT_EQ(CurrentSettings.NotesFont, L"Calibri");
    EXPECT_TRUE(CurrentSettings.ToolList.empty());

    // No file at all.
    PresetProcessValues();
    // path() is joined to the file name without a separator, so it ends in one.
    DeleteFileW((folder.path() + L"Velquin.ini").c_str());
    ReadSettings();
    EXPECT_EQ(CurrentSettings.PowerShell, L"C:\\Windows\\SysWOW64\\WindowsPowerShell\\v1.0\\powershell.exe");
    EXPECT_EQ(CurrentSettings.EditorExternalPS1, L"C:\\Windows\\SysWOW64\\WindowsPowerShell\\v1.0\\powershell_ise.exe");
    EXPECT_EQ(CurrentSettings.WindowPosWidth, 800);
    EXPECT_EQ(CurrentSettings.WindowPosHeight, 800);
    EXPECT_EQ(CurrentSettings.WindowPosX, 10);
    EXPECT_EQ(CurrentSettings.NotesFontSize, 12);
    EXPECT_EQ(CurrentSettings.sapfewse, SapGuiDefault);
    EXPECT_EQ(CurrentSettings.CodePage, 1252);
    EXPECT_EQ(CurrentSettings.AMSIAcceptedRiskLevel, 1);

    // A folder named like the file cannot be opened as one: no-file values.
    PresetProcessValues();
    // The name exists but names a folder, so reading fails as it does with no file and the no-file
    // column applies.
    folder.makeFolder(L"Velquin.ini");
    ReadSettings();
    EXPECT_EQ(CurrentSettings.NotesFontSize, 12);
    EXPECT_EQ(CurrentSettings.PowerShell, L"C:\\Windows\\SysWOW64\\WindowsPowerShell\\v1.0\\powershell.exe");
}

// One fixture per line of the table: the file, then what must hold after reading it.
TEST_F(SettingsFile, FixtureTable) {
    // One row: a label for SCOPED_TRACE, the file's exact bytes, and a check run against
    // CurrentSettings after reading.
    const struct Case {
        const char* name;
        std::string file;
        std::function<void()> check;
    } cases[] = {
        {"empty value is not the default", "[PROGRAMCONFIGURATION]\nEditorExternalPY=\nEditorExternalWSH = \t\n",
         [] {
             // An explicit empty value, even one of only spaces and a tab, stays empty instead of
             // taking the default; only a key that is absent, like EditorExternalCS, gets
             // notepad.exe.
             EXPECT_EQ(CurrentSettings.EditorExternalPY, L"");
             EXPECT_EQ(CurrentSettings.EditorExternalWSH, L"");
             EXPECT_EQ(CurrentSettings.EditorExternalCS, L"notepad.exe");
         }},
        {"integers",
         "[ProgramConfiguration]\nWindowPosSave=yes\nCodePage=abc\nWindowPosX= -25px\nWindowPosY=\t+7\n"
         "WindowPosWidth=99999999999999\nWindowPosHeight=-99999999999999\nNotesFontSize=\n",
         [] {
             // Non-numeric text ("yes", "abc", empty) gives 0, leading whitespace and a sign are
             // accepted, text after the digits is dropped (" -25px" gives -25), and out-of-range
             // numbers clamp to INT_MAX or INT_MIN.
             EXPECT_EQ(CurrentSettings.WindowPosSave, 0);
             EXPECT_EQ(CurrentSettings.CodePage, 0);
             EXPECT_EQ(CurrentSettings.WindowPosX, -25);
             EXPECT_EQ(CurrentSettings.WindowPosY, 7);
             EXPECT_EQ(CurrentSettings.WindowPosWidth, INT_MAX);
             EXPECT_EQ(CurrentSettings.WindowPosHeight, INT_MIN);
             EXPECT_EQ(CurrentSettings.NotesFontSize, 0);
         }},
        {"last occurrence decides, a missing key gets its default again",
         "[PROGRAMCONFIGURATION]\nWindowPosX=50\nWindowPosY=60\n[tools]\nA=a.exe\n[programconfiguration]\nWindowPosX="
         "70\n"
         "[Tools]\nB=b.exe\n",
         [] {
             // Both group headings match without regard to case; the later group sets X to 70, and
             // since it has no WindowPosY, Y goes back to the default 10 rather than keeping 60.
             // Tool groups add up instead: A and B are both kept, in file order.
             EXPECT_EQ(CurrentSettings.WindowPosX, 70);
             EXPECT_EQ(CurrentSettings.WindowPosY, 10);
             ASSERT_EQ(CurrentSettings.ToolList.size(), 2u);
             EXPECT_EQ(CurrentSettings.ToolList[0].Name, L"A");
             EXPECT_EQ(CurrentSettings.ToolList[1].Name, L"B");
         }},
        {"comments, blanks and keys before any group",
         "WindowPosX=99\n  \t\n[ProgramConfiguration]\n;WindowPosY=5\n   WindowPosY = 33 \t\nwindowposwidth=1000\n",
         [] {
             // A key before any group heading is ignored, so X keeps 10; the line starting with
             // ';' is a comment; whitespace around key and value is trimmed, and key names match
             // without regard to case.
             EXPECT_EQ(CurrentSettings.WindowPosX, 10);
             EXPECT_EQ(CurrentSettings.WindowPosY, 33);
             EXPECT_EQ(CurrentSettings.WindowPosWidth, 1000);
         }},
        {"other groups are ignored",
         "[OTHER]\nWindowPosX=5\n[SCRIPTINGENGINES]\nPython=py.exe\nAMSIAcceptedRiskLevel=3\n",
         [] {
             // Known key names in an unknown group are ignored; SCRIPTINGENGINES supplies Python
             // and the risk level, and PowerShell stays empty since that key is absent.
             EXPECT_EQ(CurrentSettings.WindowPosX, 10);
             EXPECT_EQ(CurrentSettings.Python, L"py.exe");
             EXPECT_EQ(CurrentSettings.AMSIAcceptedRiskLevel, 3);
             EXPECT_EQ(CurrentSettings.PowerShell, L"");
         }},
        {"CR line ends, unterminated group, key without a value", "[TOOLS\rCalc\r  Paint = mspaint.exe = x \r",
         [] {
             // A lone CR ends a line, "[TOOLS" without its closing bracket still opens the tools
             // group, a line with no '=' gives a tool with an empty command, and only the first
             // '=' splits, so "mspaint.exe = x" keeps its inner '='.
             ASSERT_EQ(CurrentSettings.ToolList.size(), 2u);
             EXPECT_EQ(CurrentSettings.ToolList[0].Name, L"Calc");
             EXPECT_EQ(CurrentSettings.ToolList[0].Command, L"");
             EXPECT_EQ(CurrentSettings.ToolList[1].Name, L"Paint");
             EXPECT_EQ(CurrentSettings.ToolList[1].Command, L"mspaint.exe = x");
         }},
        {"UTF-8 after a byte-order mark",
         "\xEF\xBB\xBF[TOOLS]\n\xC3\x9C"
         "bersicht=a \xE2\x82\xAC.exe\n",
         [] {
             // After the byte-order mark, multibyte sequences are decoded into the wide name and
             // command.
             ASSERT_EQ(CurrentSettings.ToolList.size(), 1u);
             EXPECT_EQ(CurrentSettings.ToolList[0].Name, L"\u00DCbersicht");
             EXPECT_EQ(CurrentSettings.ToolList[0].Command, L"a \u20AC.exe");
         }},
        {"8-bit text without a byte-order mark", std::string("[TOOLS]\n\xDC") + "bersicht=x\n",
         [] {
             // Without a byte-order mark the bytes are decoded with the active code page, so the
             // expected character is converted the same way here and the test holds under any
             // system code page.
             ASSERT_EQ(CurrentSettings.ToolList.size(), 1u);
             wchar_t expected[2] = {};
             MultiByteToWideChar(CP_ACP, 0, "\xDC", 1, expected, 1);
             EXPECT_EQ(CurrentSettings.ToolList[0].Name, std::wstring(expected) + L"bersicht");
         }},
        {"font settings", "[PROGRAMCONFIGURATION]\nEditorFont=Lucida Console\nEditorFontSize=14\nNotesFont=Arial\n",
         [] {
             EXPECT_EQ(CurrentSettings.EditorFont, L"Lucida Console");
             EXPECT_EQ(CurrentSettings.EditorFontSize, 14);
             EXPECT_EQ(CurrentSettings.NotesFont, L"Arial");
             // Not given in the file, so the group-present default of 12 applies.
             EXPECT_EQ(CurrentSettings.NotesFontSize, 12);
         }},
    };
    // Rebuilding the lists and presets for each row keeps tools and values of the previous row out
    // of the next one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CreateProcessLists();
        PresetProcessValues();
        readFrom(c.file);
        c.check();
    }
}

// Reading must carry on past zero bytes, invalid UTF-8 and a very long value, so that later lines
// and groups still take effect.
TEST_F(SettingsFile, BadInputIsReadAsFarAsItGoes) {
    // Binary junk with zero bytes, invalid UTF-8 after a byte-order mark, a value of 10,000 characters.
    std::string junk;
    // Fills 4096 repeatable bytes of junk; the first one (i = 0) is a zero byte.
    for (int i = 0; i < 4096; ++i) junk.push_back(static_cast<char>((i * 7919) & 0xFF));
    std::string longValue(10000, 'v');
    readFrom("\xEF\xBB\xBF" + junk + "\n[TOOLS]\nBad\xFF\xFE=\xC3(\n\nLong=" + longValue + "\n" + junk +
             "\n[ProgramConfiguration]\nWindowPosX=42\n");
    EXPECT_EQ(CurrentSettings.WindowPosX, 42);
    bool foundLong = false;
    for (const ToolEntry& t : CurrentSettings.ToolList)
        if (t.Name == L"Long") foundLong = t.Command == std::wstring(10000, L'v');
    EXPECT_TRUE(foundLong);

    // A large file (several megabytes) is read to its end.
    std::string big = "[TOOLS]\n";
    std::string line = "Key=value of a line in a large settings file\n";
    while (big.size() < 6 * 1024 * 1024) big += line;
    big += "[ProgramConfiguration]\nWindowPosY=43\n";
    // Clears the tools of the first read so the count reflects this file alone.
    CreateProcessLists();
    readFrom(big);
    EXPECT_EQ(CurrentSettings.WindowPosY, 43);
    EXPECT_GT(CurrentSettings.ToolList.size(), 100000u);
}

// What a playback or command started now is handed: each language's host and
// editor from the setting its row names, and the values of the whole run.
TEST_F(SettingsFile, ScriptSettingsComeFromTheSettingsEachLanguageNames) {
    // Host executables come from SCRIPTINGENGINES and editors from PROGRAMCONFIGURATION; the test
    // checks each language takes the right one of each.
    readFrom("[SCRIPTINGENGINES]\nPowerShell=ps.exe\nPowerShellCore=pwsh.exe\nAutoIt=au3.exe\nPython=py.exe\n"
             "JShell=jsh.exe\nAMSIAcceptedRiskLevel=7\n[PROGRAMCONFIGURATION]\nEditorExternalPS1=ed-ps1\n"
             "EditorExternalCorePS1=ed-core\nEditorExternalCS=ed-cs\nEditorExternalVB=ed-vb\nEditorExternalWSH=ed-wsh\n"
             "EditorExternalAU3=ed-au3\nEditorExternalPY=ed-py\nEditorExternalJSH=ed-jsh\nCodePage=1250\n");
    const ScriptSettings s = CurrentScriptSettings();
    using L = ScriptLanguage;
    // The .NET, VBScript and JScript rows have no host key and expect an empty host; both C#
    // variants share the CS editor, and VBScript and JScript share the WSH editor.
    const struct {
        L language;
        const wchar_t *host, *editor;
    } cases[] = {
        {L::PowerShellWindows, L"ps.exe", L"ed-ps1"},
        {L::PowerShellCore, L"pwsh.exe", L"ed-core"},
        {L::CSharpFramework, L"", L"ed-cs"},
        {L::CSharp, L"", L"ed-cs"},
        {L::VbNet, L"", L"ed-vb"},
        {L::VbScript, L"", L"ed-wsh"},
        {L::JScript, L"", L"ed-wsh"},
        {L::AutoIt, L"au3.exe", L"ed-au3"},
        {L::Python, L"py.exe", L"ed-py"},
        {L::JShell, L"jsh.exe", L"ed-jsh"},
    };
    for (const auto& c : cases) {
        // The tooltip only labels a failing row.
        SCOPED_TRACE(LanguageOf(c.language).tooltip);
        EXPECT_EQ(s.Host(c.language), c.host);
        EXPECT_EQ(s.Editor(c.language), c.editor);
    }
    EXPECT_EQ(s.codePage, 1250u);
    EXPECT_EQ(s.amsiAcceptedRiskLevel, 7);
    // The AMSI DLL path is not read from the file; it must equal the global AmsiDllPath.
    EXPECT_EQ(s.amsiDllPath, AmsiDllPath);
    EXPECT_EQ(s.programFolder, folder.path());
    // SettingText finds a text setting by key name without regard to case and returns a pointer
    // into the settings, or nullptr for a name that is not a text setting, like the integer
    // CodePage.
    ASSERT_NE(SettingText(CurrentSettings, L"editorexternalpy"), nullptr);
    EXPECT_EQ(*SettingText(CurrentSettings, L"editorexternalpy"), L"ed-py");
    EXPECT_EQ(SettingText(CurrentSettings, L"CodePage"), nullptr); // not a text setting
}

// Only a fixed set of names is replaced: %PROGRAMFILES% takes the value of programw6432, %TEMP%
// and the unterminated %unknown stay as written, and java_home's own %WINDIR% is replaced too,
// because a later step searches the inserted text.
TEST(PathVariables, ReplacedWithoutRegardToCase) {
    SetEnvironmentVariableW(L"java_home", L"%WINDIR%\\java");
    SetEnvironmentVariableW(L"programw6432", L"C:\\Program Files");
    SetEnvironmentVariableW(L"public", L"C:\\Users\\Public");
    const std::wstring windir = env(L"windir"), profile = env(L"userprofile"), x86 = env(L"programfiles(x86)"),
                       root = env(L"systemroot");
    const struct {
        const wchar_t* in;
        std::wstring out;
    } cases[] = {
        {L"%WinDir%\\notepad.exe", windir + L"\\notepad.exe"},
        {L"%PROGRAMFILES%\\SAP", L"C:\\Program Files\\SAP"},
        {L"%programfiles(x86)%\\SAP", x86 + L"\\SAP"},
        {L"%userprofile%;%USERPROFILE%", profile + L";" + profile},
        {L"%java_home%\\bin", windir + L"\\java\\bin"}, // inserted text is searched by the later steps
        {L"%SystemRoot%|%public%", root + L"|C:\\Users\\Public"},
        {L"%TEMP%\\x %unknown", L"%TEMP%\\x %unknown"},
        {L"", L""},
    };
    for (const auto& c : cases) EXPECT_EQ(ExpandPathVariables(c.in), c.out) << c.in;

    // On a 32-bit system there is no 64-bit program files folder.
    SetEnvironmentVariableW(L"programw6432", nullptr);
    // A known name whose variable is unset is replaced by nothing rather than left as written, so
    // only the rest of the path remains.
    EXPECT_EQ(ExpandPathVariables(L"%ProgramFiles%\\SAP"), L"\\SAP");
    SetEnvironmentVariableW(L"java_home", nullptr);
    EXPECT_EQ(ExpandPathVariables(L"%java_home%\\bin"), L"\\bin");
}

// Very many references, and values that bring in references of the later
// steps, come out whole; each step goes through the value once.
TEST(PathVariables, ManyReferencesInOneValue) {
    // The environment is process-wide, so the originals are saved here and restored at the end for
    // the tests that follow.
    const std::wstring windir = env(L"windir"), profile = env(L"userprofile"), javaHome = env(L"java_home");
    SetEnvironmentVariableW(L"windir", L"C:\\windows");
    SetEnvironmentVariableW(L"userprofile", L"%JAVA_HOME%%java_home%");
    SetEnvironmentVariableW(L"java_home", L"%windir%");
    std::wstring value, expected;
    // At 9 characters per reference the value is 14,400,000 characters long, and the two spellings
    // check that matching ignores case.
    for (int i = 0; i < 1600000; ++i) {
        value += i % 2 ? L"%WinDir%\\" : L"%windir%;";
        expected += i % 2 ? L"C:\\windows\\" : L"C:\\windows;";
    }
    EXPECT_EQ(ExpandPathVariables(value), expected);
    // Each reference of the first step gives two of the second, each of those one of the fourth.
    value.clear();
    expected.clear();
    for (int i = 0; i < 800000; ++i) {
        value += L"%userprofile%|";
        expected += L"C:\\windowsC:\\windows|";
    }
    EXPECT_EQ(ExpandPathVariables(value), expected);
    // A percent sign without a reference on every other position.
    value.assign(1000000, L'%');
    EXPECT_EQ(ExpandPathVariables(value), value);
    SetEnvironmentVariableW(L"windir", windir.c_str());
    // env returns an empty string for an unset variable, so an empty saved value is restored by
    // removing the variable.
    SetEnvironmentVariableW(L"userprofile", profile.empty() ? nullptr : profile.c_str());
    SetEnvironmentVariableW(L"java_home", javaHome.empty() ? nullptr : javaHome.c_str());
}

// The file name is appended with exactly one backslash whether or not the folder ends in one, and
// an empty folder gives an empty path; SapGuiFolder derives the folder, with its trailing
// backslash, from the global path.
TEST(SapGuiPaths, TypeLibraryPathAndFolder) {
    EXPECT_EQ(SapGuiTypeLibraryPathFrom(L"C:\\SAPgui"), L"C:\\SAPgui\\sapfewse.ocx");
    EXPECT_EQ(SapGuiTypeLibraryPathFrom(L"C:\\SAPgui\\"), L"C:\\SAPgui\\sapfewse.ocx");
    EXPECT_EQ(SapGuiTypeLibraryPathFrom(L""), L"");
    SapGuiTypeLibraryPath = L"C:\\SAPgui\\sapfewse.ocx";
    EXPECT_EQ(SapGuiFolder(), L"C:\\SAPgui\\");
    SapGuiTypeLibraryPath = L"";
    EXPECT_EQ(SapGuiFolder(), L"");
}

TEST(WindowPositionText, RewriteKeepsEverythingElse) {
    const std::wstring in = L"; my settings\r\n\r\n   [SCRIPTINGENGINES]\r\nPython=py.exe\r\n"
                            L"[programconfiguration]\r\n;size\r\nWindowPosWidth=1\r\nCodePage=850\r\nwindowposx=3\r\n"
                            L"  [TOOLS]\r\nCalc\r\n";
    // The rewrite starts with a CRLF, drops blank lines and indentation, writes every entry as
    // "key = value" and a comment as "; text", updates existing keys in place with their own
    // spelling, and appends the missing keys (Y, then Height) at the end of the group; values it
    // does not set, like CodePage, are kept.
    EXPECT_EQ(RewriteWindowPosition(in, 100, 50, 900, 700),
              L"\r\n; my settings\r\n[SCRIPTINGENGINES]\r\nPython = py.exe\r\n[programconfiguration]\r\n; size\r\n"
              L"WindowPosWidth = 900\r\nCodePage = 850\r\nwindowposx = 100\r\nWindowPosY = 50\r\n"
              L"WindowPosHeight = 700\r\n[TOOLS]\r\nCalc = \r\n");
}

TEST(WindowPositionText, GroupAddedAtTheEnd) {
    // With no ProgramConfiguration group, one is appended at the end with X, Y, Width and Height
    // in that order; LF input comes out as CRLF, and negative and zero values are written as
    // given.
    EXPECT_EQ(RewriteWindowPosition(L"[TOOLS]\nA=a.exe", -5, 0, 10, 20),
              L"\r\n[TOOLS]\r\nA = a.exe\r\n[ProgramConfiguration]\r\nWindowPosX = -5\r\nWindowPosY = 0\r\n"
              L"WindowPosWidth = 10\r\nWindowPosHeight = 20\r\n");
}

TEST(WindowPositionText, TheGroupThatIsReadIsTheOneWritten) {
    // Reading takes the last occurrence, so writing into the first would be undone at the next start.
    std::wstring out = RewriteWindowPosition(
        L"[ProgramConfiguration]\nWindowPosX=1\n[ProgramConfiguration]\nCodePage=1\n", 100, 50, 900, 700);
    // The first group's WindowPosX=1 is left untouched; all four keys go into the second, last
    // group.
    EXPECT_EQ(out, L"\r\n[ProgramConfiguration]\r\nWindowPosX = 1\r\n[ProgramConfiguration]\r\nCodePage = 1\r\n"
                   L"WindowPosX = 100\r\nWindowPosY = 50\r\nWindowPosWidth = 900\r\nWindowPosHeight = 700\r\n");
    // ParseSettingsText applies the reading rules to text in memory, confirming the written values
    // are the ones read back.
    CurrentSettings = ParseSettingsText(out);
    EXPECT_EQ(CurrentSettings.WindowPosX, 100);
    EXPECT_EQ(CurrentSettings.WindowPosHeight, 700);
}

// Opens a real window at 100, 50 with 900 x 700 and turns saving on in memory; GUI initialisation
// happens once for the whole suite.
class WindowPositionSave : public SettingsFile {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(gui::Initialise(GetModuleHandleW(nullptr))); }
    void SetUp() override {
        SettingsFile::SetUp();
        window = gui::OpenWindow(0, 100, 50, 900, 700, L"Position test");
        ASSERT_NE(window, nullptr);
        ShowWindow(window, SW_SHOWNORMAL);
        CurrentSettings.WindowPosSave = 1;
    }
    void TearDown() override {
        gui::CloseWindow(0);
        SettingsFile::TearDown();
    }
    // Presets are restored before reading, so the values checked come only from the file just
    // saved.
    void saveAndReadBack() {
        SaveWindowPosition();
        PresetProcessValues();
        ReadSettings();
    }
    HWND window = nullptr;
};

// The file is written as UTF-8 with a byte-order mark even though it was read as 8-bit text, so
// the expected name is converted through the active code page and then to UTF-8.
TEST_F(WindowPositionSave, WritesUtf8WithTheUsersLinesKept) {
    folder.write(L"Velquin.ini", "; comment\r\n[TOOLS]\r\nEdit=\xE9"
                                 "dit.exe\r\n[ProgramConfiguration]\r\nWindowPosSave=1\r\n");
    SaveWindowPosition();
    std::string bytes = folder.read(L"Velquin.ini");
    wchar_t e[2] = {};
    MultiByteToWideChar(CP_ACP, 0, "\xE9", 1, e, 1);
    EXPECT_EQ(bytes, "\xEF\xBB\xBF\r\n; comment\r\n[TOOLS]\r\nEdit = " + Utf8(e) +
                         "dit.exe\r\n[ProgramConfiguration]\r\nWindowPosSave = 1\r\nWindowPosX = 100\r\n"
                         "WindowPosY = 50\r\nWindowPosWidth = 900\r\nWindowPosHeight = 700\r\n");
    // The save must leave no temporary file next to the settings file.
    EXPECT_FALSE(folder.exists(L"Velquin.ini.tmp"));
}

// The saved place is the restored one, not the maximised or minimised one; SW_RESTORE before each
// pass makes the second pass start from a normal window.
TEST_F(WindowPositionSave, MaximisedOrMinimisedWindowWritesItsRestoredPlace) {
    folder.write(L"Velquin.ini", "[ProgramConfiguration]\r\nWindowPosSave=1\r\n");
    for (int show : {SW_MAXIMIZE, SW_MINIMIZE}) {
        SCOPED_TRACE(show);
        ShowWindow(window, SW_RESTORE);
        ShowWindow(window, show);
        saveAndReadBack();
        EXPECT_EQ(CurrentSettings.WindowPosX, 100);
        EXPECT_EQ(CurrentSettings.WindowPosY, 50);
        EXPECT_EQ(CurrentSettings.WindowPosWidth, 900);
        EXPECT_EQ(CurrentSettings.WindowPosHeight, 700);
    }
}

// A window opened at the end of the integers has its right and bottom edges beyond them:
// the system shows no inner area, and may report less than none. The file gets no
// negative size: what is shown is nothing.
TEST_F(WindowPositionSave, NoNegativeSizeFromAWindowBeyondTheIntegers) {
    folder.write(L"Velquin.ini", "[ProgramConfiguration]\r\nWindowPosSave=1\r\n");
    gui::CloseWindow(0);
    window = gui::OpenWindow(0, INT_MAX, INT_MAX, 900, 700, L"Position test");
    ASSERT_NE(window, nullptr);
    ShowWindow(window, SW_SHOWNORMAL);
    RECT inner{};
    GetClientRect(window, &inner);
    // Without an empty or negative inner area the test would prove nothing, so this is asserted
    // first.
    ASSERT_TRUE(inner.right <= 0 || inner.bottom <= 0) << inner.right << "x" << inner.bottom;
    saveAndReadBack();
    EXPECT_EQ(CurrentSettings.WindowPosWidth, std::max<LONG>(inner.right, 0));
    EXPECT_EQ(CurrentSettings.WindowPosHeight, std::max<LONG>(inner.bottom, 0));
}

// A read-only settings file is the user's choice: the write-back leaves it as it is.
TEST_F(WindowPositionSave, ReadOnlyFileIsLeftAlone) {
    const std::string original = "[ProgramConfiguration]\r\nWindowPosSave=1\r\nWindowPosX=1\r\n";
    const std::wstring path = folder.write(L"Velquin.ini", original);
    ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
    SaveWindowPosition();
    EXPECT_NE(GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
    // Clearing the attribute lets the second save below write the file.
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(folder.read(L"Velquin.ini"), original);
    // Writable again: written.
    saveAndReadBack();
    EXPECT_EQ(CurrentSettings.WindowPosX, 100);
}

// With no settings file, saving creates none; with WindowPosSave 0 in memory, an existing file is
// left byte for byte, even though the window is not at the stored X of 1.
TEST_F(WindowPositionSave, NothingWrittenWithoutFileOrWithoutTheSetting) {
    SaveWindowPosition();
    EXPECT_FALSE(folder.exists(L"Velquin.ini"));

    const std::string original = "[ProgramConfiguration]\nWindowPosX=1\n";
    folder.write(L"Velquin.ini", original);
    CurrentSettings.WindowPosSave = 0;
    SaveWindowPosition();
    EXPECT_EQ(folder.read(L"Velquin.ini"), original);
}

} // namespace
