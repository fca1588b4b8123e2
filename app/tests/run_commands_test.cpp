// The Recorder page's run commands on the real window: playback by button and
// by F5 against the stand-in script host, stop, recording with the stand-in
// recorder program, "Copy as XML" and the statement templates.
#include "app/EventLoop.h"
#include "app/Globals.h"
#include "app/Ids.h"
#include "app/MainProgram.h"
#include "app/MainWindow.h"
#include "app/PlaybackCommands.h"
#include "app/RecorderPage.h"
#include "app/tests/PageTest.h"
#include "testsupport/BoundedThread.h"
#include "testsupport/StandInLogs.h"
#include "testsupport/TestFolder.h"
#include "gui/Gui.h"
#include "app/ObjectPopup.h"
#include "app/Settings.h"
#include "scripts/ScriptWorkers.h"
#include "scripts/tests/PlaybackKit.h"
#include "standin/sapgui/StandInClient.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <Scintilla.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

using playback_test::ReadHostLog;
using playback_test::WindowsPath;

namespace {

using namespace page_test;
using test_support::Pump;

int hints = 0;
void countHint() { ++hints; }

// Pumps messages until `condition` holds; false after a guard time (a hang).
bool pumpUntil(const std::function<bool()>& condition) { return test_support::PumpUntil(condition, 3000); }

LRESULT editor(UINT message, WPARAM wp = 0, LPARAM lp = 0) { return Editor(IDC_RECORDER_EDITOR, message, wp, lp); }
std::string editorText() { return EditorText(IDC_RECORDER_EDITOR); }

bool enabled(int control) { return IsWindowEnabled(gui::ControlHandle(control)) != FALSE; }
bool readOnly() { return editor(SCI_GETREADONLY) != 0; }

struct Controls {
    bool playbackEnabled, playbackPressed, recordEnabled, recordPressed, sessionEnabled, infoEnabled, editorReadOnly;
    bool operator==(const Controls& o) const {
        return playbackEnabled == o.playbackEnabled && playbackPressed == o.playbackPressed &&
               recordEnabled == o.recordEnabled && recordPressed == o.recordPressed &&
               sessionEnabled == o.sessionEnabled && infoEnabled == o.infoEnabled && editorReadOnly == o.editorReadOnly;
    }
};
std::ostream& operator<<(std::ostream& os, const Controls& c) {
    return os << "127 " << c.playbackEnabled << "/" << c.playbackPressed << " 129 " << c.recordEnabled << "/"
              << c.recordPressed << " 131 " << c.sessionEnabled << " 179 " << c.infoEnabled << " 132 ro "
              << c.editorReadOnly;
}
Controls controls() {
    return {enabled(IDC_PLAYBACK_BUTTON),
            gui::GetState(IDC_PLAYBACK_BUTTON) == 1,
            enabled(IDC_RECORD_BUTTON),
            gui::GetState(IDC_RECORD_BUTTON) == 1,
            enabled(IDC_SESSION_COMBO),
            enabled(IDC_ADDITIONAL_INFO_BUTTON),
            readOnly()};
}
const Controls Idle{true, false, true, false, true, true, false};

class RunCommands : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(gui::Initialise(GetModuleHandleW(nullptr))); }

    void SetUp() override {
        SetProgramFolder(folder.path());
        CreateProcessLists();
        PresetProcessValues();
        // No antimalware library: a prefix may hold one the process cannot load,
        // and the scan's question would wait for an answer.
        AmsiDllPath = folder.path() + L"amsi.dll";
        hints = 0;
        ShowSessionHint = countHint;
        ASSERT_TRUE(
            CopyFileW(WindowsPath(RECORDER_STANDIN_EXE).c_str(), (folder.path() + L"Recorder.exe").c_str(), FALSE));
        hold = CreateEventW(nullptr, TRUE, FALSE, holdName.c_str());
        SetEnvironmentVariableW(L"VELQUIN_HOST_LOG", hostLog.c_str());
        SetEnvironmentVariableW(L"VELQUIN_HOST_HOLD", holdName.c_str());
        ASSERT_EQ(BuildMainWindow(), 1);
        CurrentSettings.PowerShell = playback_test::HostExe(); // the host setting, as the settings file would give it
        gui::SetText(IDC_TEMP_PATH_FIELD, folder.path());
        gui::SetState(IDC_ADD_STANDARD_CODE_CHECK, 0); // the script as the editor holds it
        showPage(L"Recorder");
        editor(SCI_SETTEXT, 0, reinterpret_cast<LPARAM>("Write-Host 1"));
        gui::Event e;
        while (gui::PollEvent(e)) {
        }
    }

    void TearDown() override {
        SetEvent(hold);
        StopScriptProcess();
        if (gui::WindowHandle(WIN_MAIN)) CloseMainWindow();
        Pump();
        gui::Event e;
        while (gui::PollEvent(e)) {
        }
        ShowSessionHint = SessionHintBox;
        SetEnvironmentVariableW(L"VELQUIN_HOST_HOLD", nullptr);
        SetEnvironmentVariableW(L"VELQUIN_HOST_LOG", nullptr);
        CloseHandle(hold);
        SetProgramFolder(L"");
    }

    void showPage(const std::wstring& title) {
        for (int i = 0; i < gui::CountPanelPages(IDC_PANEL); ++i)
            if (gui::PanelPageTitle(IDC_PANEL, i) == title) gui::SetState(IDC_PANEL, i);
        Pump();
    }

    void sessions(std::initializer_list<const wchar_t*> items) {
        gui::ClearItems(IDC_SESSION_COMBO);
        int at = 0;
        gui::AddItem(IDC_SESSION_COMBO, at++, L"");
        for (const wchar_t* item : items) gui::AddItem(IDC_SESSION_COMBO, at++, item);
        gui::SetState(IDC_SESSION_COMBO, -1);
    }

    // A click on a toggle as the button itself takes it (BM_CLICK presses it
    // and sends its notification), then the event through the real loop.
    void clickAndRun(int number) {
        SendMessageW(gui::ControlHandle(number), BM_CLICK, 0, 0);
        gui::Event e{};
        ASSERT_TRUE(pumpUntil([&] { return gui::PollEvent(e); }));
        ASSERT_EQ(e.number, number);
        RunLoop({e});
    }

    std::vector<playback_test::HostRun> hostRuns() { return ReadHostLog(hostLog); }
    bool hostStarted(size_t runs) {
        auto r = hostRuns();
        return r.size() == runs && r.back().started;
    }
    std::string recorderLog() { return test_support::StandInLog(folder, L"Recorder.log"); }

    TestFolder folder;
    const std::wstring hostLog = folder.path() + L"host.log";
    const std::wstring holdName = L"VelquinRunCommandsHold" + std::to_wstring(GetCurrentProcessId());
    HANDLE hold = nullptr;
};

TEST_F(RunCommands, PlaybackByButtonBlocksTheControlsUntilTheHostEnds) {
    sessions({L"/app/con[0]/ses[0]/wnd[0] = A(1)"});
    clickAndRun(IDC_PLAYBACK_BUTTON);
    EXPECT_EQ(hints, 0);
    // The single session was chosen for the run, without check 200.
    EXPECT_EQ(gui::GetState(IDC_SESSION_COMBO), 1);
    EXPECT_EQ(gui::GetState(IDC_ADD_STANDARD_CODE_CHECK), 0);
    ASSERT_TRUE(pumpUntil([&] { return hostStarted(1); }));
    EXPECT_EQ(controls(), (Controls{false, true, false, false, false, true, true}));
    EXPECT_TRUE(ScriptWorkerAlive());
    auto run = hostRuns().back();
    EXPECT_EQ(run.bytes, "\xEF\xBB\xBFWrite-Host 1"); // PowerShell files carry the UTF-8 mark
    EXPECT_NE(run.commandLine.find("Velquin_RunScript.ps1"), std::string::npos) << run.commandLine;

    // No second worker while one runs: neither by button nor by F5 nor by record.
    gui::DisableControl(IDC_PLAYBACK_BUTTON, false);
    clickAndRun(IDC_PLAYBACK_BUTTON);
    EXPECT_EQ(gui::GetState(IDC_PLAYBACK_BUTTON), 0);
    RunLoop({Command(IDM_PLAYBACK)});
    gui::DisableControl(IDC_RECORD_BUTTON, false);
    clickAndRun(IDC_RECORD_BUTTON);
    EXPECT_EQ(gui::GetState(IDC_RECORD_BUTTON), 0);
    EXPECT_EQ(recorderLog(), "");

    SetEvent(hold);
    ASSERT_TRUE(pumpUntil([&] { return !ScriptWorkerAlive(); }));
    EXPECT_EQ(controls(), Idle);
    EXPECT_EQ(hostRuns().size(), 1u);
}

TEST_F(RunCommands, PlaybackByF5OnlyOnTheRecorderPage) {
    sessions({L"/app/con[0]/ses[0]/wnd[0] = A(1)"});
    showPage(L"Analyzer");
    RunLoop({Command(IDM_PLAYBACK)});
    EXPECT_FALSE(ScriptWorkerAlive());
    EXPECT_EQ(gui::GetState(IDC_SESSION_COMBO), -1);

    showPage(L"Recorder");
    RunLoop({Command(IDM_PLAYBACK)});
    ASSERT_TRUE(pumpUntil([&] { return hostStarted(1); }));
    // The key does not press the toggle.
    EXPECT_EQ(controls(), (Controls{false, false, false, false, false, true, true}));
    SetEvent(hold);
    ASSERT_TRUE(pumpUntil([&] { return !ScriptWorkerAlive(); }));
    EXPECT_EQ(controls(), Idle);
}

TEST_F(RunCommands, NoSessionShowsTheHintUnlessRunningWithoutSessionIsSet) {
    struct Case {
        const char* name;
        std::vector<const wchar_t*> items;
        bool withoutSession;
        bool starts;
    };
    const Case cases[] = {
        {"no scan", {}, false, false},
        {"two sessions", {L"/app/con[0]/ses[0]/wnd[0] = A(1)", L"/app/con[0]/ses[1]/wnd[0] = B(1)"}, false, false},
        {"two sessions, without session allowed",
         {L"/app/con[0]/ses[0]/wnd[0] = A(1)", L"/app/con[0]/ses[1]/wnd[0] = B(1)"},
         true,
         true},
    };
    size_t runs = 0;
    for (const Case& c : cases) {
        gui::ClearItems(IDC_SESSION_COMBO);
        int at = 0;
        gui::AddItem(IDC_SESSION_COMBO, at++, L"");
        for (const wchar_t* item : c.items) gui::AddItem(IDC_SESSION_COMBO, at++, item);
        gui::SetState(IDC_RUN_WITHOUT_SESSION_CHECK, c.withoutSession ? 1 : 0);
        hints = 0;
        clickAndRun(IDC_PLAYBACK_BUTTON);
        EXPECT_EQ(hints, c.starts ? 0 : 1) << c.name;
        if (c.starts) {
            ASSERT_TRUE(pumpUntil([&] { return hostStarted(runs + 1); })) << c.name;
            ++runs;
            SetEvent(hold);
            ASSERT_TRUE(pumpUntil([&] { return !ScriptWorkerAlive(); })) << c.name;
            ResetEvent(hold);
        } else {
            EXPECT_FALSE(ScriptWorkerAlive()) << c.name;
            EXPECT_EQ(gui::GetState(IDC_PLAYBACK_BUTTON), 0) << c.name;
        }
        // Recording never runs without a session.
        hints = 0;
        clickAndRun(IDC_RECORD_BUTTON);
        EXPECT_EQ(hints, 1) << c.name;
        EXPECT_EQ(gui::GetState(IDC_RECORD_BUTTON), 0) << c.name;
        EXPECT_FALSE(ScriptWorkerAlive()) << c.name;
    }
    EXPECT_EQ(hostRuns().size(), runs);
    EXPECT_EQ(recorderLog(), "");
}

TEST_F(RunCommands, StopDuringPlaybackRestoresTheControlsAndTheHostRunsOn) {
    sessions({L"/app/con[0]/ses[0]/wnd[0] = A(1)"});
    clickAndRun(IDC_PLAYBACK_BUTTON);
    ASSERT_TRUE(pumpUntil([&] { return hostStarted(1); }));
    clickAndRun(IDC_STOP_BUTTON);
    EXPECT_FALSE(ScriptWorkerAlive());
    EXPECT_EQ(controls(), Idle);
    EXPECT_FALSE(hostRuns().back().ended); // the host is not ended by the stop
    SetEvent(hold);
    ASSERT_TRUE(pumpUntil([&] { return hostRuns().back().ended; }));
    EXPECT_EQ(controls(), Idle);
}

TEST_F(RunCommands, RecordingStartsTheRecorderAndStopTerminatesIt) {
    folder.write(L"Recorder.steps", "send 61\r\nhold\r\n");
    sessions({L"/app/con[0]/ses[0]/wnd[0] = A(1)"});
    gui::SetState(IDC_LANG_VBSCRIPT_BUTTON, 1);
    gui::SetState(IDC_LANG_POWERSHELL_BUTTON, 0);
    gui::SetState(IDC_ADDITIONAL_INFO_BUTTON, 1);
    clickAndRun(IDC_RECORD_BUTTON);
    EXPECT_EQ(hints, 0);
    ASSERT_TRUE(pumpUntil([&] { return recorderLog().find("holding") != std::string::npos; })) << recorderLog();
    EXPECT_TRUE(ScriptWorkerAlive());
    EXPECT_EQ(controls(), (Controls{false, false, false, true, false, false, false}));
    // No SAP GUI answers for the indices: they stay empty.
    const std::string expected = "args:hWin:" + std::to_string(HandleToLong(gui::WindowHandle(WIN_MAIN))) +
                                 " ConnID: SessID: FileType:VBS AddInfo:1 NWBC:0";
    EXPECT_NE(recorderLog().find(expected), std::string::npos) << recorderLog();

    // Playback does not start beside a recording.
    gui::DisableControl(IDC_PLAYBACK_BUTTON, false);
    clickAndRun(IDC_PLAYBACK_BUTTON);
    EXPECT_EQ(gui::GetState(IDC_PLAYBACK_BUTTON), 0);
    EXPECT_TRUE(hostRuns().empty());

    clickAndRun(IDC_STOP_BUTTON);
    EXPECT_FALSE(ScriptWorkerAlive());
    EXPECT_FALSE(RecorderProgram.Held());
    EXPECT_EQ(recorderLog().find("\r\nend\r\n"), std::string::npos); // terminated, not ended by its steps
    gui::SetState(IDC_ADDITIONAL_INFO_BUTTON, 0);
    EXPECT_EQ(controls(), Idle);
}

TEST_F(RunCommands, RecordingThatEndsByItselfRestoresTheControls) {
    folder.write(L"Recorder.steps", "exit 0\r\n");
    sessions({L"/app/con[0]/ses[0]/wnd[0] = A(1)"});
    clickAndRun(IDC_RECORD_BUTTON);
    ASSERT_TRUE(pumpUntil([&] { return !ScriptWorkerAlive(); }));
    EXPECT_NE(recorderLog().find("args:"), std::string::npos);
    EXPECT_EQ(controls(), Idle);
}

std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char b : bytes) out += {digits[b >> 4], digits[b & 15]};
    return out;
}

// What the controls show of a recording: 127, 129, 131 and 179 disabled and 129 pressed.
bool recordingShown() {
    return !enabled(IDC_PLAYBACK_BUTTON) && !enabled(IDC_RECORD_BUTTON) && gui::GetState(IDC_RECORD_BUTTON) == 1 &&
           !enabled(IDC_SESSION_COMBO) && !enabled(IDC_ADDITIONAL_INFO_BUTTON);
}

// Watches the copy-data messages of window 0 and counts those that put text
// into editor 132 while the controls did not show a recording. When armed, it
// sends one more text itself at the first moment the controls show idle again,
// as any process may.
class RecordedTextWatch {
public:
    RecordedTextWatch() {
        SetWindowSubclass(gui::WindowHandle(WIN_MAIN), watchWindow, 1, reinterpret_cast<DWORD_PTR>(this));
        for (int control : RunControls)
            SetWindowSubclass(gui::ControlHandle(control), watchControl, 1, reinterpret_cast<DWORD_PTR>(this));
    }
    ~RecordedTextWatch() {
        RemoveWindowSubclass(gui::WindowHandle(WIN_MAIN), watchWindow, 1);
        for (int control : RunControls) RemoveWindowSubclass(gui::ControlHandle(control), watchControl, 1);
    }
    RecordedTextWatch(const RecordedTextWatch&) = delete;
    RecordedTextWatch& operator=(const RecordedTextWatch&) = delete;

    void arm(const std::string& text) {
        late = text;
        armed = true;
        lateSent = false;
    }

    int outsideRecording = 0;
    bool lateSent = false;

private:
    static constexpr int RunControls[] = {IDC_PLAYBACK_BUTTON, IDC_RECORD_BUTTON, IDC_SESSION_COMBO,
                                          IDC_ADDITIONAL_INFO_BUTTON};

    static LRESULT CALLBACK watchWindow(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR self) {
        if (msg != WM_COPYDATA) return DefSubclassProc(hwnd, msg, wp, lp);
        const bool shown = recordingShown();
        const auto before = editor(SCI_GETLENGTH);
        const LRESULT result = DefSubclassProc(hwnd, msg, wp, lp);
        if (editor(SCI_GETLENGTH) != before && !shown) ++reinterpret_cast<RecordedTextWatch*>(self)->outsideRecording;
        return result;
    }

    static LRESULT CALLBACK watchControl(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR self) {
        const LRESULT result = DefSubclassProc(hwnd, msg, wp, lp);
        auto* watch = reinterpret_cast<RecordedTextWatch*>(self);
        if ((msg == WM_ENABLE || msg == BM_SETCHECK) && watch->armed && controls() == Idle) {
            watch->armed = false;
            COPYDATASTRUCT cds{0x200BF, static_cast<DWORD>(watch->late.size()), watch->late.data()};
            SendMessageW(gui::WindowHandle(WIN_MAIN), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
            watch->lateSent = true;
        }
        return result;
    }

    std::string late;
    bool armed = false;
};

// Recorded text goes into editor 132 only while the controls show a recording:
// not what the recorder program sends from another thread as it ends, when it
// comes after the end, and not what comes the moment the controls show idle.
TEST_F(RunCommands, RecordedTextOnlyWhileTheControlsShowTheRecording) {
    sessions({L"/app/con[0]/ses[0]/wnd[0] = A(1)"});
    RecordedTextWatch watch;
    for (int run = 0; run < 20 && !HasFailure(); ++run) {
        const std::string n = std::to_string(run);
        folder.write(L"Recorder.steps", "send " + hex("sent" + n) + "\r\nleave " + hex(" left" + n) + "\r\n");
        editor(SCI_SETTEXT, 0, reinterpret_cast<LPARAM>(""));
        watch.arm(" late" + n);
        clickAndRun(IDC_RECORD_BUTTON);
        ASSERT_TRUE(pumpUntil([] { return !ScriptWorkerAlive(); })) << run;
        Pump();
        EXPECT_TRUE(watch.lateSent) << run;
        EXPECT_EQ(watch.outsideRecording, 0) << run;
        const std::string text = editorText();
        EXPECT_TRUE(text == "sent" + n || text == "sent" + n + " left" + n) << run << ": " << text;
        EXPECT_EQ(controls(), Idle) << run;
    }
}

// Paints of the main window, and whether one came while a stop waited.
std::atomic<bool> stopping{false}, paintedWhileStopping{false};
WNDPROC mainWindowProc = nullptr;
LRESULT CALLBACK watchPaints(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_PAINT && stopping) paintedWhileStopping = true;
    return CallWindowProcW(mainWindowProc, hwnd, msg, wp, lp);
}

// A stop while the recording worker waits for a SAP GUI that answers slowly
// waits for the worker to leave; the window keeps painting meanwhile, and the
// stop ends with the worker gone and the controls restored.
TEST_F(RunCommands, StopWhileSapGuiAnswersSlowlyKeepsTheWindowPainting) {
    sapgui_standin::StandInClient sapGui;
    ASSERT_TRUE(sapGui.Start(L"main.xml", L"SAPGUI"))
        << std::string(sapGui.LastError().begin(), sapGui.LastError().end());
    ASSERT_EQ(sapGui.Command(L"delay 250"), L"ok");
    folder.write(L"Recorder.steps", "hold\r\n");
    sessions({L"/app/con[0]/ses[0]/wnd[0] = NPL(1)"});
    clickAndRun(IDC_RECORD_BUTTON);
    // The worker looks up the connection and session indices, one slow call after the other.
    ASSERT_TRUE(pumpUntil([&] { return sapGui.GetStats().calls > 0; }));
    ASSERT_TRUE(ScriptWorkerAlive());

    HWND window = gui::WindowHandle(WIN_MAIN);
    mainWindowProc =
        reinterpret_cast<WNDPROC>(SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(watchPaints)));
    Pump();
    paintedWhileStopping = false;
    // The painter's own event and window handle: a stop that does not answer
    // its message leaves it waiting after the case.
    HANDLE waiting = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    test_support::BoundedThread painter([window, waiting] {
        WaitForSingleObject(waiting, INFINITE); // set just below, before the stop
        CloseHandle(waiting);
        // The main thread answers this only inside the stop's wait; the window is
        // then invalidated while the stop still waits for SAP GUI.
        SendMessageW(window, WM_NULL, 0, 0);
        InvalidateRect(window, nullptr, FALSE);
    });
    stopping = true;
    SetEvent(waiting);
    StopScript(); // the stop button's command
    stopping = false;
    painter.Joined("the painter, whose message only the stop's wait answers,");
    SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(mainWindowProc));

    EXPECT_TRUE(paintedWhileStopping);
    EXPECT_FALSE(ScriptWorkerAlive()); // the stop waited for the worker's end
    EXPECT_EQ(recorderLog(), "");      // the stopped worker started no recorder program
    EXPECT_EQ(controls(), Idle);
    EXPECT_TRUE(sapGui.Stop());
}

TEST_F(RunCommands, CopyAsXmlEscapesInOrderAndLeavesAClipboardWithoutText) {
    editor(SCI_SETTEXT, 0, reinterpret_cast<LPARAM>("x a<\"b\"> & 'c' y"));
    editor(SCI_SETSEL, 2, 14);
    RunLoop({Command(IDM_EDITOR_COPY_AS_XML)});
    EXPECT_EQ(GetClipboardText(), L"a&lt;&quot;b&quot;&gt; &amp; &apos;c&apos;");

    // Nothing selected: the clipboard's own text is escaped in place.
    editor(SCI_SETEMPTYSELECTION, 0);
    ASSERT_TRUE(PutClipboardText(L"&lt;"));
    RunLoop({Command(IDM_EDITOR_COPY_AS_XML)});
    EXPECT_EQ(GetClipboardText(), L"&amp;lt;");

    // A clipboard holding no text keeps what it holds.
    ASSERT_TRUE(OpenClipboard(gui::WindowHandle(WIN_MAIN)));
    EmptyClipboard();
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, 4);
    ASSERT_NE(SetClipboardData(CF_DIB + 100, memory), nullptr);
    CloseClipboard();
    RunLoop({Command(IDM_EDITOR_COPY_AS_XML)});
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_UNICODETEXT));
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_DIB + 100));
}

TEST_F(RunCommands, StatementTemplatesOnlyForPowerShellOnTheRecorderPage) {
    const std::string findById =
        "$ID = Invoke-Method -object $session -methodName \"findById\" -methodParameter @(\"Params\");\r\n";
    struct Case {
        int command;
        std::string second;
    };
    const Case cases[] = {
        {IDM_STATEMENT_TEMPLATE_S, "Set-Property -object $ID -propertyName \"Name\" -propertyValue @(\"Val\");"},
        {IDM_STATEMENT_TEMPLATE_G,
         "$Var = Get-Property -object $ID -propertyName \"Name\" -propertyParameter @(\"Params\");"},
        {IDM_STATEMENT_TEMPLATE_I, "Invoke-Method -object $ID -methodName \"Name\" -methodParameter @(\"Params\");"},
    };
    for (int toggle : {IDC_LANG_POWERSHELL_BUTTON, IDC_LANG_POWERSHELL_CORE_BUTTON}) {
        ApplyLanguageChoice(toggle);
        for (const Case& c : cases) {
            editor(SCI_SETTEXT, 0, reinterpret_cast<LPARAM>("AB\r\nCD"));
            editor(SCI_SETSEL, 1, 5); // a selection is collapsed to its caret, not replaced
            RunLoop({Command(c.command)});
            EXPECT_EQ(editorText(), "AB\r\nC" + findById + c.second + "D") << c.command;
            EXPECT_EQ(editor(SCI_GETCURRENTPOS), 5) << c.command;
            EXPECT_EQ(editor(SCI_GETSELECTIONEMPTY), 1) << c.command;
        }
    }
    // Another language, or another page: nothing.
    editor(SCI_SETTEXT, 0, reinterpret_cast<LPARAM>("AB"));
    ApplyLanguageChoice(IDC_LANG_PYTHON_BUTTON);
    RunLoop({Command(IDM_STATEMENT_TEMPLATE_G)});
    ApplyLanguageChoice(IDC_LANG_POWERSHELL_BUTTON);
    showPage(L"Analyzer");
    RunLoop({Command(IDM_STATEMENT_TEMPLATE_G)});
    EXPECT_EQ(editorText(), "AB");
}

} // namespace
