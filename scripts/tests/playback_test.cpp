// The playback worker against the stand-in script host and Wine's own script
// hosts: playback files, command lines, boxes, bad input, and Stop at every
// moment of a run.
#include "PlaybackKit.h"

#include <gmock/gmock.h>

using namespace playback_test;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// "Grüße € x": in UTF-8 and in the ANSI code page 1252 of the test prefix.
const wchar_t* const Text = L"Gr\u00fc\u00dfe \u20ac x";
const std::string TextUtf8 = "\xEF\xBB\xBFGr\xC3\xBC\xC3\x9F"
                             "e \xE2\x82\xAC x";
const std::string TextAnsi = "Gr\xFC\xDF"
                             "e \x80 x";

class PlaybackTest : public ::testing::Test {
protected:
    TestFolder root;
    std::wstring program, temp, cwd, hostLog;
    std::shared_ptr<FakePage> page = std::make_shared<FakePage>();
    wchar_t savedFolder[MAX_PATH] = L"";
    ScriptSettings settings;

    void SetUp() override {
        program = root.makeFolder(L"program") + L"\\";
        temp = root.makeFolder(L"temp") + L"\\";
        cwd = root.makeFolder(L"cwd");
        settings.programFolder = program;
        settings.codePage = 1252;
        hostLog = root.path() + L"host.log";
        SetEnvironmentVariableW(L"VELQUIN_HOST_LOG", hostLog.c_str());
        SetEnvironmentVariableW(L"VELQUIN_HOST_HOLD", nullptr);
        SetSettingHosts(settings, HostExe());
        GetCurrentDirectoryW(MAX_PATH, savedFolder);
        SetCurrentDirectoryW(cwd.c_str());
        page->setField(temp);
        page->editor = Utf8(Text);
    }

    void TearDown() override {
        StopScriptProcess();
        SetCurrentDirectoryW(savedFolder);
    }

    // One whole run: started, and ended by itself.
    void Run() {
        ASSERT_TRUE(StartRunScriptThread(page, settings));
        ASSERT_TRUE(WaitForWorkerEnd());
    }

    std::vector<HostRun> hostRuns() { return ReadHostLog(hostLog); }

    std::string readFile(const std::wstring& path) {
        std::string bytes;
        HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) return "(missing)";
        char buffer[65536];
        DWORD got = 0;
        while (ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got) bytes.append(buffer, got);
        CloseHandle(h);
        return bytes;
    }

    // A command file in the program folder that starts the stand-in host with
    // its own path and the playback file.
    void writeCommandFile(const wchar_t* name, const std::wstring& playbackFile) {
        root.write(L"program\\" + std::wstring(name),
                   Utf8(L"@\"" + HostExe() + L"\" \"%~f0\" \"" + playbackFile + L"\"\r\n"));
    }

    // The worker's "Important hint" box: its text, after checking its look, answered with OK.
    std::wstring answerHint() {
        auto worker = RunThread();
        HWND box = WaitForBox(worker->ThreadId(), L"Important hint");
        if (!box) return L"(no box)";
        BoxLook look = LookAt(box);
        EXPECT_TRUE(look.ok);
        EXPECT_FALSE(look.yes || look.no || look.cancel || look.icon);
        // Shown by the worker, owned by no window.
        EXPECT_EQ(GetWindowThreadProcessId(box, nullptr), worker->ThreadId());
        EXPECT_EQ(GetWindow(box, GW_OWNER), nullptr);
        std::wstring text = BoxText(box);
        ClickBox(box, IDOK);
        return text;
    }
};

// ---- Temporary script folder -------------------------------------------------------

TEST_F(PlaybackTest, TempFolderFromTheFieldOrTheProgramFolder) {
    const std::wstring bare = temp.substr(0, temp.size() - 1);
    const std::wstring file = root.write(L"a file", "x");
    struct Case {
        std::wstring field, folder, normalised;
    } cases[] = {
        {temp, temp, temp},         {L"  " + bare + L"  ", temp, bare + L"\\"},
        {bare, temp, bare + L"\\"}, {L"", program, L""},
        {L"   ", program, L"   "},  {L" " + root.path() + L"missing ", program, L" " + root.path() + L"missing "},
        {file, program, file},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(L"field [" + c.field + L"]"));
        EXPECT_EQ(TempFolder(c.field, program), c.folder);
        EXPECT_EQ(NormaliseTempFolder(c.field), c.normalised);
    }
}

// The field is corrected only when it names a folder; the file lands in the folder it names.
TEST_F(PlaybackTest, FieldWithBlanksIsNormalisedAndMissingFolderLeftAlone) {
    const std::wstring bare = temp.substr(0, temp.size() - 1);
    page->setField(L"  " + bare + L" ");
    Run();
    EXPECT_THAT(page->calls(), ElementsAre(L"block", L"field " + bare + L"\\", L"restore"));
    EXPECT_EQ(readFile(temp + L"Velquin_RunScript.ps1"), TextUtf8);

    auto missing = std::make_shared<FakePage>();
    missing->editor = Utf8(Text);
    missing->setField(L" " + root.path() + L"missing");
    page = missing;
    Run();
    EXPECT_THAT(page->calls(), ElementsAre(L"block", L"restore"));
    EXPECT_EQ(page->TempFolderField(), L" " + root.path() + L"missing");
    EXPECT_EQ(readFile(program + L"Velquin_RunScript.ps1"), TextUtf8);
}

// ---- Every language through its host ----------------------------------------------

TEST_F(PlaybackTest, EveryLanguageWritesItsFileAndStartsItsHost) {
    ASSERT_EQ(GetACP(), 1252u) << "the expected 8-bit bytes are those of code page 1252";
    struct Case {
        ScriptLanguage language;
        const wchar_t* file;
        const std::string& bytes;
        const wchar_t* commandFile; // .NET: the command file that runs the host
    } cases[] = {
        {ScriptLanguage::PowerShellWindows, L"Velquin_RunScript.ps1", TextUtf8, nullptr},
        {ScriptLanguage::PowerShellCore, L"Velquin_RunScript.ps1", TextUtf8, nullptr},
        {ScriptLanguage::CSharpFramework, L"Velquin_RunScript.cs", TextUtf8, L"Velquin.cs2exe.cmd"},
        {ScriptLanguage::CSharp, L"Velquin_RunScript.cs", TextUtf8, L"Velquin.cs2exe.net.cmd"},
        {ScriptLanguage::VbNet, L"Velquin_RunScript.vb", TextUtf8, L"Velquin.vb2exe.cmd"},
        {ScriptLanguage::AutoIt, L"Velquin_RunScript.au3", TextUtf8, nullptr},
        {ScriptLanguage::Python, L"Velquin_RunScript.py", TextUtf8, nullptr},
        {ScriptLanguage::JShell, L"Velquin_RunScript.jsh", TextAnsi, nullptr},
    };
    // Each language has its own host program, so a mix-up shows.
    const std::wstring hosts[] = {L"ps", L"pscore", L"autoit", L"python", L"jshell"};
    for (const auto& h : hosts) CopyFileW(HostExe().c_str(), (root.path() + h + L".exe").c_str(), FALSE);
    HostOf(settings, ScriptLanguage::PowerShellWindows) = root.path() + L"ps.exe";
    HostOf(settings, ScriptLanguage::PowerShellCore) = root.path() + L"pscore.exe";
    HostOf(settings, ScriptLanguage::AutoIt) = root.path() + L"autoit.exe";
    HostOf(settings, ScriptLanguage::Python) = root.path() + L"python.exe";
    HostOf(settings, ScriptLanguage::JShell) = root.path() + L"jshell.exe";
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.file));
        DeleteFileW(hostLog.c_str());
        const std::wstring file = temp + c.file;
        DeleteFileW(file.c_str());
        if (c.commandFile) writeCommandFile(c.commandFile, file);
        page = std::make_shared<FakePage>();
        page->editor = Utf8(Text);
        page->language = c.language;
        page->setField(temp);
        Run();
        EXPECT_THAT(page->calls(), ElementsAre(L"block", L"restore"));
        EXPECT_EQ(readFile(file), c.bytes);
        auto runs = hostRuns();
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0].file, Utf8(file));
        EXPECT_EQ(runs[0].bytes, c.bytes);
        EXPECT_EQ(runs[0].folder, Utf8(cwd)); // the host has no folder of its own
        EXPECT_TRUE(runs[0].ended);
        const std::wstring q = L"\"";
        switch (c.language) {
        case ScriptLanguage::PowerShellWindows:
        case ScriptLanguage::PowerShellCore:
            EXPECT_EQ(runs[0].commandLine, Utf8(q + HostOf(settings, c.language) + q +
                                                L" -NoProfile -ExecutionPolicy RemoteSigned -File " + q + file + q));
            break;
        case ScriptLanguage::AutoIt:
            EXPECT_EQ(runs[0].commandLine, Utf8(q + HostOf(settings, c.language) + q + L" " + q + file + q));
            break;
        case ScriptLanguage::Python:
            EXPECT_EQ(runs[0].commandLine, Utf8(q + HostOf(settings, c.language) + q + L" " + q + file + q));
            break;
        case ScriptLanguage::JShell:
            EXPECT_EQ(runs[0].commandLine, Utf8(q + HostOf(settings, c.language) + q + L" " + q + file + q));
            break;
        default:
            // Started through the command file of the program folder, which gets no argument.
            EXPECT_THAT(runs[0].commandLine, HasSubstr(Utf8(program + c.commandFile)));
        }
    }
}

TEST_F(PlaybackTest, PowerShellParametersInTheirOrder) {
    const std::wstring file = temp + L"Velquin_RunScript.ps1";
    const std::wstring head = L"\"" + HostExe() + L"\" -NoProfile -ExecutionPolicy RemoteSigned ";
    struct Case {
        bool minimised, staysOpen;
        std::wstring middle;
    } cases[] = {
        {false, false, L""},
        {true, false, L"-WindowStyle Minimized "},
        {false, true, L"-NoExit "},
        {true, true, L"-WindowStyle Minimized -NoExit "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.middle));
        DeleteFileW(hostLog.c_str());
        page = std::make_shared<FakePage>();
        page->editor = Utf8(Text);
        page->setField(temp);
        page->minimised = c.minimised;
        page->staysOpen = c.staysOpen;
        page->cscript = true; // no bearing on PowerShell
        Run();
        auto runs = hostRuns();
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0].commandLine, Utf8(head + c.middle + L"-File \"" + file + L"\""));
    }
}

// The Windows Script Host by the full path of the system folder, never by a bare name.
TEST_F(PlaybackTest, ScriptHostsByFullSystemPath) {
    const std::wstring system = ScriptHostFolder();
    ASSERT_FALSE(system.empty());
    EXPECT_EQ(system.back(), L'\\');
    EXPECT_TRUE(GetFileAttributesW((system + L"wscript.exe").c_str()) != INVALID_FILE_ATTRIBUTES);
    HostOptions wscript, cscript;
    cscript.cscript = true;
    for (ScriptLanguage l : {ScriptLanguage::VbScript, ScriptLanguage::JScript}) {
        EXPECT_EQ(HostCommandLine(l, L"C:\\t\\f", wscript, settings), L"\"" + system + L"WScript.exe\" \"C:\\t\\f\"");
        EXPECT_EQ(HostCommandLine(l, L"C:\\t\\f", cscript, settings), L"\"" + system + L"CScript.exe\" \"C:\\t\\f\"");
    }
    // A WScript.exe beside the program or in the current folder is not the one that runs.
    CopyFileW(HostExe().c_str(), (program + L"WScript.exe").c_str(), FALSE);
    CopyFileW(HostExe().c_str(), (cwd + L"\\WScript.exe").c_str(), FALSE);
    page->language = ScriptLanguage::VbScript;
    page->editor = Utf8(L"x = 1\r\n");
    Run();
    EXPECT_TRUE(hostRuns().empty());
    EXPECT_THAT(page->calls(), ElementsAre(L"block", L"restore"));
}

// VBScript and JScript really run by Wine's WScript.exe and CScript.exe, from an
// 8-bit file in the ANSI code page.
TEST_F(PlaybackTest, WindowsScriptHostRunsVbScriptAndJScript) {
    ASSERT_EQ(GetACP(), 1252u);
    const std::wstring out = root.path() + L"out.txt";
    std::wstring jsOut;
    for (wchar_t c : out) jsOut += c == L'\\' ? std::wstring(L"\\\\") : std::wstring(1, c);
    struct Case {
        ScriptLanguage language;
        bool cscript;
        std::wstring script, file, host;
    } cases[] = {
        {ScriptLanguage::VbScript, false,
         L"Set f = CreateObject(\"Scripting.FileSystemObject\").CreateTextFile(\"" + out +
             L"\", True)\r\nf.Write \"Gr\u00fc\u00dfe|\" & WScript.FullName\r\nf.Close\r\n",
         L"Velquin_RunScript.vbs", L"wscript.exe"},
        {ScriptLanguage::VbScript, true,
         L"Set f = CreateObject(\"Scripting.FileSystemObject\").CreateTextFile(\"" + out +
             L"\", True)\r\nf.Write \"Gr\u00fc\u00dfe|\" & WScript.FullName\r\nf.Close\r\n",
         L"Velquin_RunScript.vbs", L"cscript.exe"},
        {ScriptLanguage::JScript, false,
         L"var f = new ActiveXObject(\"Scripting.FileSystemObject\").CreateTextFile(\"" + jsOut +
             L"\", true);\r\nf.Write(\"Gr\u00fc\u00dfe|\" + WScript.FullName);\r\nf.Close();\r\n",
         L"Velquin_RunScript.js", L"wscript.exe"},
        {ScriptLanguage::JScript, true,
         L"var f = new ActiveXObject(\"Scripting.FileSystemObject\").CreateTextFile(\"" + jsOut +
             L"\", true);\r\nf.Write(\"Gr\u00fc\u00dfe|\" + WScript.FullName);\r\nf.Close();\r\n",
         L"Velquin_RunScript.js", L"cscript.exe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.file + L" " + c.host));
        DeleteFileW(out.c_str());
        page = std::make_shared<FakePage>();
        page->language = c.language;
        page->cscript = c.cscript;
        page->editor = Utf8(c.script);
        page->setField(temp);
        Run();
        EXPECT_THAT(page->calls(), ElementsAre(L"block", L"restore"));
        // The file: 8-bit, no byte-order mark.
        const std::string bytes = readFile(temp + c.file);
        EXPECT_NE(bytes.substr(0, 3), "\xEF\xBB\xBF");
        EXPECT_NE(bytes.find("Gr\xFC\xDF"
                             "e|"),
                  std::string::npos);
        // What the script wrote: the umlauts came through, and the right host ran it.
        std::string result = readFile(out);
        EXPECT_EQ(result.substr(0, 6), "Gr\xFC\xDF"
                                       "e|");
        for (auto& ch : result) ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
        EXPECT_THAT(result, HasSubstr(Narrow(c.host)));
    }
}

TEST_F(PlaybackTest, StandardCodeIsAddedWhenChecked) {
    page->standardCode = true;
    Run();
    EXPECT_EQ(readFile(temp + L"Velquin_RunScript.ps1"), "\xEF\xBB\xBFHEADER\r\n" + TextUtf8.substr(3) + "\r\nFOOTER");
    EXPECT_EQ(hostRuns().size(), 1u);
}

// ---- Early ends --------------------------------------------------------------------

TEST_F(PlaybackTest, EmptyEditorOrNoLanguageOnlyRestores) {
    page->editor = Utf8(L"");
    Run();
    EXPECT_THAT(page->calls(), ElementsAre(L"restore"));
    page = std::make_shared<FakePage>();
    page->editor = Utf8(Text);
    page->language = std::nullopt;
    page->setField(temp);
    Run();
    EXPECT_THAT(page->calls(), ElementsAre(L"restore"));
    EXPECT_FALSE(root.exists(L"temp\\Velquin_RunScript.ps1"));
    EXPECT_TRUE(hostRuns().empty());
}

// ---- Bad input -------------------------------------------------------------------

// Settings that name nothing, a folder or a missing program, and a missing command file.
TEST_F(PlaybackTest, HostThatCannotStartShowsItsBoxAndKeepsTheFile) {
    struct Case {
        ScriptLanguage language;
        std::wstring setting;
        const wchar_t* file;
    } cases[] = {
        {ScriptLanguage::PowerShellWindows, L"", L"Velquin_RunScript.ps1"},
        {ScriptLanguage::PowerShellCore, L"   ", L"Velquin_RunScript.ps1"},
        {ScriptLanguage::Python, root.path() + L"temp", L"Velquin_RunScript.py"},
        {ScriptLanguage::AutoIt, root.path() + L"missing.exe", L"Velquin_RunScript.au3"},
        {ScriptLanguage::CSharp, L"(command file missing)", L"Velquin_RunScript.cs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.setting));
        SetSettingHosts(settings, c.setting);
        page = std::make_shared<FakePage>();
        page->editor = Utf8(Text);
        page->language = c.language;
        page->setField(temp);
        ASSERT_TRUE(StartRunScriptThread(page, settings));
        EXPECT_EQ(answerHint(), L"Can not execute program");
        ASSERT_TRUE(WaitForWorkerEnd());
        EXPECT_THAT(page->calls(), ElementsAre(L"block", L"restore"));
        EXPECT_EQ(readFile(temp + c.file), TextUtf8);
    }
    EXPECT_TRUE(hostRuns().empty());
}

// A file that cannot be created (locked by another program, or read-only): the
// box, no host, and the earlier file left as it was.
TEST_F(PlaybackTest, FileThatCannotBeWrittenShowsItsBoxAndStartsNoHost) {
    HANDLE lock = CreateFileW((temp + L"Velquin_RunScript.ps1").c_str(), GENERIC_READ, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(StartRunScriptThread(page, settings));
    EXPECT_EQ(answerHint(), L"Can not create file");
    ASSERT_TRUE(WaitForWorkerEnd());
    CloseHandle(lock);
    EXPECT_THAT(page->calls(), ElementsAre(L"block", L"restore"));

    page = std::make_shared<FakePage>();
    page->editor = Utf8(Text);
    page->setField(temp);
    ASSERT_TRUE(SetFileAttributesW((temp + L"Velquin_RunScript.ps1").c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(StartRunScriptThread(page, settings));
    EXPECT_EQ(answerHint(), L"Can not create file");
    ASSERT_TRUE(WaitForWorkerEnd());
    SetFileAttributesW((temp + L"Velquin_RunScript.ps1").c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_THAT(page->calls(), ElementsAre(L"block", L"restore"));
    EXPECT_EQ(readFile(temp + L"Velquin_RunScript.ps1"), ""); // the earlier file as it was
    EXPECT_TRUE(hostRuns().empty());
}

TEST_F(PlaybackTest, FiftyMegabyteScriptReachesTheHostWhole) {
    std::wstring big;
    big.reserve(50u << 20);
    const std::wstring line = L"# \u00e4 line of a large script ........................................\r\n";
    while (big.size() + line.size() <= (50u << 20)) big += line;
    page->editor = Utf8(big);
    Run();
    EXPECT_THAT(page->calls(), ElementsAre(L"block", L"restore"));
    const std::string bytes = readFile(temp + L"Velquin_RunScript.ps1");
    EXPECT_EQ(bytes.size(), 3 + big.size() + big.size() / line.size()); // "ä" takes two bytes
    auto runs = hostRuns();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].size, bytes.size());
    EXPECT_EQ(runs[0].hash, Fnv(bytes));
}

// Characters the ANSI code page lacks become "?" in a VBScript file; no look-alikes.
TEST_F(PlaybackTest, VbScriptTextOutsideTheCodePageBecomesQuestionMarks) {
    ASSERT_EQ(GetACP(), 1252u);
    page->language = ScriptLanguage::VbScript;
    page->cscript = true;
    page->editor = Utf8(L"s = \"\u00e9\u0100\u4e2d\u0141\"\r\n"); // é kept; Ā, 中 and Ł are not in 1252
    Run();
    EXPECT_EQ(readFile(temp + L"Velquin_RunScript.vbs"), "s = \"\xE9???\"\r\n");
}

// ---- Stop ---------------------------------------------------------------------------

// Stop while the host runs: the worker ends at once without touching the page, the
// host runs on, and a new playback writes the file anew meanwhile.
TEST_F(PlaybackTest, StopDuringARunLeavesTheHostRunning) {
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, L"VelquinPlaybackTestRelease");
    SetEnvironmentVariableW(L"VELQUIN_HOST_HOLD", L"VelquinPlaybackTestRelease");
    ASSERT_TRUE(StartRunScriptThread(page, settings));
    ASSERT_TRUE(WaitUntil([&] {
        auto r = hostRuns();
        return !r.empty() && r[0].started;
    }));
    EXPECT_TRUE(ScriptWorkerAlive()); // no second worker may start now
    const unsigned long firstHost = hostRuns()[0].pid;

    StopScriptProcess();
    EXPECT_FALSE(RunThread()->Alive());
    EXPECT_FALSE(ScriptWorkerAlive());
    EXPECT_THAT(page->calls(), ElementsAre(L"block"));
    EXPECT_TRUE(ProcessRuns(firstHost));

    auto second = std::make_shared<FakePage>();
    second->editor = Utf8(L"second");
    second->setField(temp);
    page = second;
    ASSERT_TRUE(StartRunScriptThread(page, settings));
    ASSERT_TRUE(WaitUntil([&] {
        auto r = hostRuns();
        return r.size() == 2 && r[1].started;
    }));
    EXPECT_EQ(readFile(temp + L"Velquin_RunScript.ps1"), "\xEF\xBB\xBFsecond");
    EXPECT_EQ(hostRuns()[1].bytes, "\xEF\xBB\xBFsecond");

    SetEvent(release);
    ASSERT_TRUE(WaitForWorkerEnd());
    EXPECT_THAT(page->calls(), ElementsAre(L"block", L"restore"));
    ASSERT_TRUE(WaitUntil([&] {
        auto r = hostRuns();
        return r.size() == 2 && r[0].ended && r[1].ended;
    })) << readFile(hostLog);
    EXPECT_TRUE(hostRuns()[0].released) << readFile(hostLog);
    CloseHandle(release);
}

// Stop while the worker shows its box: the box closes, the worker leaves without restoring.
TEST_F(PlaybackTest, StopClosesTheWorkersBox) {
    HostOf(settings, ScriptLanguage::PowerShellWindows) = L"";
    ASSERT_TRUE(StartRunScriptThread(page, settings));
    auto worker = RunThread();
    HWND box = WaitForBox(worker->ThreadId(), L"Important hint");
    ASSERT_NE(box, nullptr);
    StopScriptProcess();
    EXPECT_FALSE(worker->Alive());
    EXPECT_FALSE(IsWindow(box));
    EXPECT_THAT(page->calls(), ElementsAre(L"block"));
}

// A stop that comes before the worker shows its box still ends it.
TEST_F(PlaybackTest, StopRequestedBeforeTheBoxEndsTheWorker) {
    auto worker = ScriptWorker::Start([](ScriptWorker& self) {
        while (!self.StopRequested()) Sleep(1);
        self.ShowBox(L"never seen", L"Important hint", MB_OK);
    });
    ASSERT_TRUE(worker);
    EXPECT_TRUE(worker->Stop());
    std::atomic<int> answer{-1};
    std::atomic<bool> asked{false};
    // And one whose stop arrives while the box is being made.
    auto racing = ScriptWorker::Start([&](ScriptWorker& self) {
        asked = true;
        answer = self.ShowBox(L"closed by stop", L"Important hint", MB_YESNO);
    });
    ASSERT_TRUE(racing);
    ASSERT_TRUE(WaitUntil([&] { return asked.load(); }));
    EXPECT_TRUE(racing->Stop());
    EXPECT_EQ(answer.load(), 0);
}

TEST_F(PlaybackTest, StopWithNothingRunningChangesNothing) {
    StopScriptProcess();
    EXPECT_FALSE(ScriptWorkerAlive());
    Run(); // a later playback still runs
    EXPECT_THAT(page->calls(), ElementsAre(L"block", L"restore"));
    StopScriptProcess();
    EXPECT_THAT(page->calls(), ElementsAre(L"block", L"restore"));
}

// ---- The recorder program and the recording worker -------------------------------------------

// Starts the stand-in host held open; its process handle.
HANDLE StartHeldHost(const std::wstring& holdName) {
    SetEnvironmentVariableW(L"VELQUIN_HOST_HOLD", holdName.c_str());
    std::wstring line = L"\"" + HostExe() + L"\" recorder";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return nullptr;
    CloseHandle(pi.hThread);
    return pi.hProcess;
}

// Stop terminates and releases the recorder program held (also with no worker), and
// ends the recording worker waiting on its own handle, which stays usable.
TEST_F(PlaybackTest, StopEndsTheRecorderProgramAndTheRecordingWorker) {
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, L"VelquinRecorderRelease");
    HANDLE first = StartHeldHost(L"VelquinRecorderRelease");
    HANDLE second = StartHeldHost(L"VelquinRecorderRelease");
    ASSERT_TRUE(first && second);
    // A new program replaces the old one, which is released but not ended.
    EXPECT_TRUE(RecorderProgram.Hold(first));
    EXPECT_TRUE(RecorderProgram.Hold(second));
    EXPECT_TRUE(RecorderProgram.Held());

    std::atomic<bool> waited{false}, endStep{false};
    auto recording = ScriptWorker::Start([&](ScriptWorker& self) {
        bool ended = self.WaitFor(second);
        waited = true;
        if (!self.StopRequested() && ended) endStep = true;
    });
    ASSERT_TRUE(recording);
    SetRecorderThread(recording);
    EXPECT_TRUE(ScriptWorkerAlive());

    StopScriptProcess();
    EXPECT_FALSE(recording->Alive());
    EXPECT_TRUE(waited.load());
    EXPECT_FALSE(endStep.load()); // an ended worker runs none of its remaining steps
    EXPECT_FALSE(RecorderProgram.Held());
    EXPECT_EQ(WaitForSingleObject(second, 60000), WAIT_OBJECT_0); // terminated
    EXPECT_EQ(WaitForSingleObject(first, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_FALSE(RecorderProgram.TerminateAndRelease()); // nothing held any more
    SetEvent(release);
    EXPECT_EQ(WaitForSingleObject(first, 60000), WAIT_OBJECT_0);
    CloseHandle(first);
    CloseHandle(second);
    CloseHandle(release);
    SetRecorderThread(nullptr);
}

// ---- The stand-in host's log ------------------------------------------------------------

// Hosts released by one event at one moment all append to one log: no line may be lost.
TEST_F(PlaybackTest, HostsEndingTogetherLogEveryLine) {
    const wchar_t* const hold = L"VelquinHostLogRelease";
    const size_t count = 16;
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, hold);
    ASSERT_NE(release, nullptr);
    std::vector<HANDLE> hosts;
    for (size_t i = 0; i < count; ++i)
        if (HANDLE host = StartHeldHost(hold)) hosts.push_back(host);
    EXPECT_EQ(hosts.size(), count);
    // Released once every host has come to its hold.
    const bool allWait = WaitUntil([&] {
        size_t started = 0;
        for (const HostRun& r : hostRuns()) started += r.started;
        return started == hosts.size();
    });
    SetEvent(release);
    for (HANDLE host : hosts) {
        EXPECT_EQ(WaitForSingleObject(host, 60000), WAIT_OBJECT_0);
        CloseHandle(host);
    }
    CloseHandle(release);
    const std::string log = readFile(hostLog);
    ASSERT_TRUE(allWait) << log;
    const auto runs = hostRuns();
    EXPECT_EQ(runs.size(), hosts.size()) << log;
    for (const HostRun& r : runs) {
        SCOPED_TRACE(r.pid);
        EXPECT_EQ(r.file, "recorder");
        EXPECT_TRUE(r.started && r.released && r.ended) << log;
    }
}

} // namespace
