// The hook of window 0 on the real window: the resize layout read back from the
// controls, recorded text sent as copy-data messages from another thread, and the
// clean-up of the system close command.
#include "app/Globals.h"
#include "app/Ids.h"
#include "app/MainProgram.h"
#include "app/MainWindow.h"
#include "app/MainWindowCallback.h"
#include "app/RecorderPage.h"
#include "app/Settings.h"
#include "testsupport/StandInLogs.h"
#include "testsupport/TestFolder.h"
#include "testsupport/TestSupport.h"
#include "testsupport/WindowTest.h"
#include "gui/Gui.h"
#include "scripts/Recording.h"
#include "scripts/ScriptWorkers.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <Scintilla.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Thin wrapper over test_support::Pump; nearly every step below follows a window change with it,
// so pending messages are handled before anything is measured.
void pump() { test_support::Pump(); }

// Checks the condition between pumps, up to rounds times; the waits for another process pass 3000
// rather than the default 1000.
bool pumpUntil(const std::function<bool()>& condition, int rounds = 1000) {
    return test_support::PumpUntil(condition, rounds);
}

// A control's rectangle in its parent's coordinates, read from the window itself.
RECT placeOf(int control) {
    HWND h = gui::ControlHandle(control);
    RECT r{};
    GetWindowRect(h, &r);
    // GetWindowRect gives screen coordinates; mapping from the screen (nullptr) to the parent
    // treats the RECT as two POINTs, its top-left and bottom-right, so both corners come out
    // relative to the parent's client area.
    MapWindowPoints(nullptr, GetParent(h), reinterpret_cast<POINT*>(&r), 2);
    return r;
}
// Each helper reads the window afresh, so values taken before a resize stay snapshots and later
// calls see the new layout.
int xOf(int c) { return placeOf(c).left; }
int yOf(int c) { return placeOf(c).top; }
int widthOf(int c) {
    RECT r = placeOf(c);
    return r.right - r.left;
}
int heightOf(int c) {
    RECT r = placeOf(c);
    return r.bottom - r.top;
}

// Gives window 0 this inner size as a user's drag would, and lets the layout run.
void resizeInner(int width, int height) {
    HWND w = gui::WindowHandle(WIN_MAIN);
    RECT frame{0, 0, width, height};
    // Turns the wanted client size into the outer frame size from the window's own style, menu and
    // extended style, so the inner size comes out exactly as asked; the odd-size test checks this
    // with 833.
    AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongW(w, GWL_STYLE)), GetMenu(w) != nullptr,
                       static_cast<DWORD>(GetWindowLongW(w, GWL_EXSTYLE)));
    // Only the size changes: position and z-order are left as they are.
    SetWindowPos(w, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top, SWP_NOMOVE | SWP_NOZORDER);
    pump();
}

HWND editorHandle() { return gui::ControlHandle(IDC_RECORDER_EDITOR); }
// The handle is looked up on every call, so the helper follows whichever recorder editor the
// current window has.
LRESULT editor(UINT message, WPARAM wp = 0, LPARAM lp = 0) { return SendMessageW(editorHandle(), message, wp, lp); }

std::string editorText() {
    const auto n = editor(SCI_GETLENGTH);
    // SCI_GETTEXT counts the terminating zero in its length, so n + 1 bytes are given and the zero
    // is cut off afterwards; for "abc", n is 3, the buffer is 4 and the result is 3 bytes long. An
    // empty editor gives a one-byte buffer and an empty string.
    std::string s(static_cast<size_t>(n) + 1, '\0');
    editor(SCI_GETTEXT, static_cast<WPARAM>(n + 1), reinterpret_cast<LPARAM>(s.data()));
    s.resize(static_cast<size_t>(n));
    return s;
}

// One WM_COPYDATA to send. tag goes into dwData; cbData is the length the message claims, which a
// test may set apart from bytes.size(); nullData sends a null lpData while keeping cbData.
struct CopyData {
    ULONG_PTR tag = 0x200BF;
    std::string bytes;
    DWORD cbData = 0;
    bool nullData = false;
};

// A well-formed message with the tag the hook takes as text, claiming exactly the byte count with
// no terminator counted.
CopyData text(const std::string& bytes) { return {0x200BF, bytes, static_cast<DWORD>(bytes.size()), false}; }

// Sends the messages from a thread of their own, as the recorder program's sends
// arrive, while this thread answers them.
void sendFromAnotherThread(const std::vector<CopyData>& messages) {
    HWND target = gui::WindowHandle(WIN_MAIN);
    std::atomic<bool> done{false};
    // The lambda captures messages, target and done by reference; they outlive it because join
    // comes before the function returns.
    std::thread sender([&] {
        for (const CopyData& m : messages) {
            // lpData is a non-const pointer in COPYDATASTRUCT, hence the const_cast.
            COPYDATASTRUCT cds{m.tag, m.cbData, m.nullData ? nullptr : const_cast<char*>(m.bytes.data())};
            // A cross-thread SendMessageW blocks this sender until the window's thread has
            // answered, so the messages arrive one at a time, in vector order.
            SendMessageW(target, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
        }
        // Set only after the last send has been answered, which ends the pumping loop below.
        done = true;
    });
    // Sent messages are answered while this thread waits in the message loop.
    // The sender waits for nothing but those answers: only a handler that does
    // not return holds it, and that holds this thread inside pump(), where no
    // bound of this loop would be looked at.
    while (!done) {
        // With no handles, this sleeps up to 10 ms or until input arrives; QS_ALLINPUT includes
        // sent messages, so an incoming send wakes it at once instead of waiting for the timeout.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        pump();
    }
    sender.join();
}

class Hook : public ::testing::Test {
protected:
    // The gui layer is initialised once for the whole suite, not once per test.
    static void SetUpTestSuite() { ASSERT_TRUE(gui::Initialise(GetModuleHandleW(nullptr))); }

    void SetUp() override {
        // Each test gets a fresh TestFolder as the program folder. The window tests that build
        // more than once redo the next two calls before each build.
        SetProgramFolder(folder.path());
        CreateProcessLists();
        PresetProcessValues();
    }

    void TearDown() override {
        // The recording is stopped before the window closes, and it must come first because
        // CloseMainWindow is only called while the window still exists.
        stopRecording();
        if (gui::WindowHandle(WIN_MAIN)) CloseMainWindow();
        pump();
        gui::Event e;
        // Drains events left by the closing window so the next test does not poll them.
        while (gui::PollEvent(e)) {
        }
        SetProgramFolder(L"");
    }

    void build(bool recorder = true, const std::string& ini = "") {
        // Only the file's presence matters here: when Recorder.exe is missing, the recorder page's
        // controls are not created.
        if (recorder) folder.write(L"Recorder.exe", "MZ");
        // Written before the build so the window opens with these settings.
        if (!ini.empty()) folder.write(L"Velquin.ini", ini);
        ASSERT_EQ(BuildMainWindow(), 1);
        pump();
        // Events raised while building are drained so later PollEvent loops see only what the test
        // itself causes.
        gui::Event e;
        while (gui::PollEvent(e)) {
        }
    }

    // A recording worker that runs until stopped, as while the recorder program
    // records, with the controls showing it.
    void startRecording() {
        // The worker polls StopRequested every 10 ms. Registering it with SetRecorderThread is
        // what makes a recording count as running, and the copy-data tests show text is taken only
        // while one does.
        recording = ScriptWorker::Start([](ScriptWorker& w) {
            while (!w.StopRequested()) Sleep(10);
        });
        ASSERT_TRUE(recording);
        SetRecorderThread(recording);
        ShowRecordingStarted();
    }
    void stopRecording() {
        // A no-op without a recording, so TearDown can call it unconditionally.
        if (!recording) return;
        // The worker is stopped before its registration is cleared and the controls are told the
        // recording ended.
        recording->Stop();
        SetRecorderThread(nullptr);
        recording.reset();
        ShowRecordingEnded();
    }

    // The panel's size is the base of every expected layout number below.
    int GW() { return widthOf(IDC_PANEL); }
    int GH() { return heightOf(IDC_PANEL); }

    TestFolder folder;
    std::shared_ptr<ScriptWorker> recording;
};

// ---- Resize -------------------------------------------------------------------

TEST_F(Hook, WiderWindowGrowsTreeAndFieldsAndMovesTheRightHandControls) {
    // The window starts at 700x700 so that the later 900-pixel width adds exactly 200 to the
    // panel.
    build();
    resizeInner(700, 700);
    const int full[] = {IDC_OBJECT_TREE, IDC_ID_FIELD,     IDC_TEXT_FIELD,    IDC_TYPE_FIELD,
                        IDC_NAME_FIELD,  IDC_HANDLE_FIELD, IDC_TOOLTIP_FIELD, IDC_DEFAULT_TOOLTIP_FIELD};
    std::vector<int> before;
    for (int c : full) before.push_back(widthOf(c));
    const int iconNameWidth = widthOf(IDC_ICON_NAME_FIELD), keyWidth = widthOf(IDC_KEY_FIELD),
              keyLabelX = xOf(IDC_KEY_LABEL), keyX = xOf(IDC_KEY_FIELD), copyIdX = xOf(IDC_COPY_ID_BUTTON);

    resizeInner(900, 700);
    // Full-width controls take all 200 extra pixels; the icon-name and key fields share them, 100
    // each.
    for (size_t i = 0; i < std::size(full); ++i) EXPECT_EQ(widthOf(full[i]), before[i] + 200) << full[i];
    EXPECT_EQ(widthOf(IDC_ICON_NAME_FIELD), iconNameWidth + 100);
    EXPECT_EQ(widthOf(IDC_KEY_FIELD), keyWidth + 100);
    // The key label and field move right by half the growth, and the copy-ID button at the right
    // edge by all of it.
    EXPECT_EQ(xOf(IDC_KEY_LABEL), keyLabelX + 100);
    EXPECT_EQ(xOf(IDC_KEY_FIELD), keyX + 100);
    EXPECT_EQ(xOf(IDC_COPY_ID_BUTTON), copyIdX + 200);

    // The shown page stays shown, the others hidden, and a tab switch still shows its page.
    auto visiblePages = [] {
        std::vector<std::wstring> titles;
        for (HWND p = GetWindow(gui::ControlHandle(IDC_PANEL), GW_CHILD); p; p = GetWindow(p, GW_HWNDNEXT)) {
            wchar_t title[64] = {};
            GetWindowTextW(p, title, 64);
            if (IsWindowVisible(p)) titles.push_back(title);
        }
        return titles;
    };
    EXPECT_EQ(visiblePages(), std::vector<std::wstring>{L"Analyzer"});
    EXPECT_TRUE(IsWindowVisible(gui::ControlHandle(IDC_OBJECT_TREE)));
    // Unlike TabCtrl_SetCurSel, this goes through the tab control's selection-change
    // notifications, so the program's own page switching runs.
    TabCtrl_SetCurFocus(gui::ControlHandle(IDC_PANEL), 1);
    pump();
    EXPECT_EQ(visiblePages(), std::vector<std::wstring>{L"Recorder"});
}

TEST_F(Hook, EveryRowOfTheLayoutFollowsThePanel) {
    build();
    // At 833x677 the panel is 823x598, and gw / 2 is 411, dropping the remainder; the key label is
    // then expected at 421.
    resizeInner(833, 677); // odd sizes: halves drop the remainder
    const int ww = gui::WindowInnerWidth(WIN_MAIN), wh = gui::WindowInnerHeight(WIN_MAIN);
    ASSERT_EQ(ww, 833);
    EXPECT_EQ(GW(), ww - 10);
    // The panel is 10 narrower and 79 lower than the inner area, placed at (5, 29).
    EXPECT_EQ(GH(), wh - 79);
    EXPECT_EQ(xOf(IDC_PANEL), 5);
    EXPECT_EQ(yOf(IDC_PANEL), 29);
    const int gw = GW(), gh = GH(), sw = widthOf(IDC_SETTINGS_SCROLL_AREA);
    // A cell holding K is not checked.
    constexpr int K = gui::Ignore;
    struct Row {
        int control, x, y, w, h;
    };
    // Each row gives x, y, width and height relative to the control's parent. With gh 598, the ID
    // label is expected at y 281 and the ID field at 279; the session info bar gets min(823 - 107,
    // 485) = 485.
    const Row rows[] = {
        {IDC_SESSION_INFO_BAR, K, K, std::min(gw - 107, 485), K},
        {IDC_SCAN_PROGRESS, K, K, gw - 15, K},
        {IDC_OBJECT_TREE, K, K, gw - 15, gh - 376},
        {IDC_ID_LABEL, K, gh - 317, K, K},
        {IDC_ID_FIELD, K, gh - 319, gw - 130, K},
        {IDC_COPY_ID_BUTTON, gw - 35, gh - 320, K, K},
        {IDC_TEXT_LABEL, K, gh - 285, K, K},
        {IDC_TEXT_FIELD, K, gh - 287, gw - 105, K},
        {IDC_TYPE_LABEL, K, gh - 253, K, K},
        {IDC_TYPE_FIELD, K, gh - 255, gw - 105, K},
        {IDC_NAME_LABEL, K, gh - 221, K, K},
        {IDC_NAME_FIELD, K, gh - 223, gw - 105, K},
        {IDC_SCREEN_LEFT_LABEL, K, gh - 189, K, K},
        {IDC_SCREEN_TOP_LABEL, K, gh - 189, K, K},
        {IDC_HANDLE_LABEL, K, gh - 189, K, K},
        {IDC_SCREEN_LEFT_FIELD, K, gh - 191, K, K},
        {IDC_SCREEN_TOP_FIELD, K, gh - 191, K, K},
        {IDC_HANDLE_FIELD, K, gh - 191, gw - 480, K},
        {IDC_LEFT_LABEL, K, gh - 162, K, K},
        {IDC_TOP_LABEL, K, gh - 162, K, K},
        {IDC_LEFT_FIELD, K, gh - 164, K, K},
        {IDC_TOP_FIELD, K, gh - 164, K, K},
        {IDC_CHANGEABLE_CHECK, K, gh - 164, K, K},
        {IDC_HEIGHT_LABEL, K, gh - 135, K, K},
        {IDC_WIDTH_LABEL, K, gh - 135, K, K},
        {IDC_HEIGHT_FIELD, K, gh - 137, K, K},
        {IDC_WIDTH_FIELD, K, gh - 137, K, K},
        {IDC_CONTAINER_TYPE_CHECK, K, gh - 137, K, K},
        {IDC_TOOLTIP_LABEL, K, gh - 108, K, K},
        {IDC_TOOLTIP_FIELD, K, gh - 110, gw - 105, K},
        {IDC_DEFAULT_TOOLTIP_LABEL, K, gh - 81, K, K},
        {IDC_DEFAULT_TOOLTIP_FIELD, K, gh - 83, gw - 105, K},
        {IDC_ICON_NAME_LABEL, K, gh - 54, K, K},
        {IDC_ICON_NAME_FIELD, K, gh - 56, gw / 2 - 105, K},
        {IDC_KEY_LABEL, gw / 2 + 10, gh - 54, K, K},
        {IDC_KEY_FIELD, gw / 2 + 95, gh - 56, gw / 2 - 105, K},
        {IDC_REC_SNIPPET_COMBO, K, K, std::min(gw - xOf(IDC_REC_SNIPPET_COMBO) - 10, 300), K},
        {IDC_SESSION_COMBO, K, K, std::min(gw - xOf(IDC_SESSION_COMBO) - 10, 350), K},
        {IDC_RECORDER_EDITOR, K, K, gw - 15, gh - 111},
        {IDC_COMPARE_SOURCE_COMBO, K, K, gw - 99, K},
        {IDC_COMPARE_IDS_FILE_BUTTON, gw - 36, K, K, K},
        {IDC_COMPARE_TARGET_COMBO, K, K, gw - 75, K},
        {IDC_COMPARE_PROGRESS, K, K, gw - 17, K},
        {IDC_COMPARE_RESULT_EDITOR, K, K, gw - 17, gh - 135},
        {IDC_DUMP_SESSION_COMBO, K, K, gw - 184, K},
        {IDC_DUMP_ID_FIELD, K, K, gw - 209, K},
        {IDC_PASTE_ID_BUTTON, gw - 37, K, K, K},
        {IDC_INNER_OBJECT_FIELD, K, K, gw - 184, K},
        {IDC_DUMP_RESULT_EDITOR, K, K, gw - 17, gh - 165},
        {IDC_SETTINGS_SCROLL_AREA, K, K, gw - 15, gh - 70},
        {IDC_PROGRAM_FRAME, K, K, sw - 34, K},
        {IDC_POWERSHELL_FRAME, K, K, sw - 34, K},
        {IDC_CSHARP_FRAME, K, K, sw - 34, K},
        {IDC_PYTHON_FRAME, K, K, sw - 34, K},
        {IDC_JSHELL_FRAME, K, K, sw - 34, K},
        {IDC_SAPGUI_SETTINGS_FRAME, K, K, sw - 34, K},
        {IDC_VBSCRIPT_FRAME, K, K, sw - 34, K},
        {IDC_TEMP_PATH_FIELD, K, K, sw - 74, K},
        {IDC_TEMP_PATH_BROWSE_BUTTON, sw - 60, K, K, K},
        {IDC_RECORDER_PROGRESS, K, K, gw - 15, K},
        {IDC_COMPOSER_EDITOR, K, K, gw - 15, gh - 101},
        {IDC_NOTES_EDITOR, K, K, gw - 17, gh - 69},
    };
    for (const Row& r : rows) {
        // A missing control stops the test here, since reading a missing control's place would
        // give meaningless numbers.
        ASSERT_TRUE(gui::ControlExists(r.control)) << r.control;
        const int expected[] = {r.x, r.y, r.w, r.h};
        const int actual[] = {xOf(r.control), yOf(r.control), widthOf(r.control), heightOf(r.control)};
        for (int i = 0; i < 4; ++i) {
            if (expected[i] == K) continue;
            // Cells 0 to 3 are x, y, width and height.
            EXPECT_EQ(actual[i], expected[i]) << "control " << r.control << " cell " << i;
        }
    }
    // Cells that say "kept" keep the creation place.
    EXPECT_EQ(xOf(IDC_OBJECT_TREE), 5);
    EXPECT_EQ(yOf(IDC_OBJECT_TREE), 49);
    EXPECT_EQ(xOf(IDC_ID_FIELD), 95);
    EXPECT_EQ(heightOf(IDC_ID_FIELD), 24);
    // The scroll area's scrollable part is GW-36 wide from the first resize on, 774 high.
    HWND inner = GetWindow(gui::ControlHandle(IDC_SETTINGS_SCROLL_AREA), GW_CHILD);
    RECT innerRect{};
    GetClientRect(inner, &innerRect);
    EXPECT_EQ(innerRect.right, gw - 36);
    EXPECT_EQ(innerRect.bottom, 774);
    // SIF_RANGE asks only for nMin and nMax. A maximum of gw - 37 over a range starting at 0 spans
    // gw - 36 units, the width of the scrollable part.
    SCROLLINFO si{sizeof si, SIF_RANGE};
    GetScrollInfo(gui::ControlHandle(IDC_SETTINGS_SCROLL_AREA), SB_HORZ, &si);
    EXPECT_EQ(si.nMax, gw - 37);
}

TEST_F(Hook, SessionInfoBarFollowsThePanelUpTo485) {
    build();
    // The width is min(gw - 107, 485). At 500 that gives 393; 592 is the first panel width that
    // reaches the cap, and 591 falls one pixel short.
    const struct { int gw, width; } cases[] = {{700, 485}, {500, 393}, {592, 485}, {591, 484}};
    for (const auto& c : cases) {
        // 10 is added because the panel is 10 narrower than the inner area.
        resizeInner(c.gw + 10, 600);
        ASSERT_EQ(GW(), c.gw);
        EXPECT_EQ(widthOf(IDC_SESSION_INFO_BAR), c.width) << c.gw;
    }
}

TEST_F(Hook, MaximisingANarrowWindowGivesTheChoosersTheirCaps) {
    // WindowPosWidth is read as the inner width: 500 gives a panel of 490.
    build(true, "[ProgramConfiguration]\r\nWindowPosWidth=500\r\nWindowPosHeight=500\r\n");
    ASSERT_EQ(GW(), 490);
    ASSERT_LT(widthOf(IDC_REC_SNIPPET_COMBO), 300);
    ASSERT_LT(widthOf(IDC_SESSION_COMBO), 350);
    ShowWindow(gui::WindowHandle(WIN_MAIN), SW_MAXIMIZE);
    // The maximised size arrives through messages, so the test pumps until the panel has grown
    // before it checks the caps.
    ASSERT_TRUE(pumpUntil([&] { return GW() > 765; }));
    EXPECT_EQ(widthOf(IDC_REC_SNIPPET_COMBO), 300);
    EXPECT_EQ(widthOf(IDC_SESSION_COMBO), 350);
    EXPECT_EQ(widthOf(IDC_RECORDER_EDITOR), GW() - 15);
    ShowWindow(gui::WindowHandle(WIN_MAIN), SW_RESTORE);
    ASSERT_TRUE(pumpUntil([&] { return GW() == 490; }));
    // Minimised and restored: the layout of the restored size, nothing shrunk to nothing.
    ShowWindow(gui::WindowHandle(WIN_MAIN), SW_MINIMIZE);
    pump();
    ShowWindow(gui::WindowHandle(WIN_MAIN), SW_RESTORE);
    ASSERT_TRUE(pumpUntil([&] { return !IsIconic(gui::WindowHandle(WIN_MAIN)); }));
    EXPECT_EQ(GW(), 490);
    EXPECT_EQ(widthOf(IDC_RECORDER_EDITOR), 475);
    EXPECT_EQ(widthOf(IDC_OBJECT_TREE), 475);
}

TEST_F(Hook, WithoutRecorderPageTheOtherPagesStillFollow) {
    // Without Recorder.exe the recorder page is not built, so the resize must not depend on its
    // controls.
    build(false);
    ASSERT_FALSE(gui::ControlExists(IDC_RECORDER_EDITOR));
    ASSERT_FALSE(gui::ControlExists(IDC_REC_SNIPPET_COMBO));
    resizeInner(760, 640);
    // With an inner width of 760 the panel is 750: the tree and the settings area take gw - 15 =
    // 735, and the compare result editor takes gw - 17 = 733.
    EXPECT_EQ(GW(), 750);
    EXPECT_EQ(widthOf(IDC_OBJECT_TREE), 735);
    EXPECT_EQ(widthOf(IDC_COMPARE_RESULT_EDITOR), 733);
    EXPECT_EQ(widthOf(IDC_SETTINGS_SCROLL_AREA), 735);
    // Recorded text has nowhere to go: nothing changes and nothing breaks.
    startRecording();
    // A recording runs but there is no editor to take the text; the test checks only that the
    // window is still there.
    sendFromAnotherThread({text("lost")});
    EXPECT_TRUE(IsWindow(gui::WindowHandle(WIN_MAIN)));
}

// ---- Recorded text ---------------------------------------------------------------

TEST_F(Hook, RecordedTextsAreAppendedInArrivalOrderAndOneUndoTakesTheLast) {
    build();
    startRecording();
    editor(SCI_SETTEXT, 0, reinterpret_cast<LPARAM>("typed\r\n"));
    // Emptying the undo buffer makes the typed text impossible to undo, so each undo below takes
    // back only appended text.
    editor(SCI_EMPTYUNDOBUFFER);
    // Two messages, so two undo steps: the second one, "second\r\nthird", carries a line break but
    // still goes as a single step.
    sendFromAnotherThread({text("first line\r\n"), text("second\r\nthird")});
    EXPECT_EQ(editorText(), "typed\r\nfirst line\r\nsecond\r\nthird");
    // The caret on the last line, which is in view.
    const auto caretLine = editor(SCI_LINEFROMPOSITION, static_cast<WPARAM>(editor(SCI_GETCURRENTPOS)));
    EXPECT_EQ(caretLine, editor(SCI_GETLINECOUNT) - 1);
    const auto first = editor(SCI_GETFIRSTVISIBLELINE);
    EXPECT_TRUE(caretLine >= first && caretLine < first + editor(SCI_LINESONSCREEN));

    editor(SCI_UNDO);
    EXPECT_EQ(editorText(), "typed\r\nfirst line\r\n");
    editor(SCI_UNDO);
    EXPECT_EQ(editorText(), "typed\r\n");

    // What is typed after an append is an undo step of its own.
    editor(SCI_REDO);
    editor(SCI_DOCUMENTEND);
    editor(SCI_REPLACESEL, 0, reinterpret_cast<LPARAM>("x"));
    EXPECT_EQ(editorText(), "typed\r\nfirst line\r\nx");
    editor(SCI_UNDO);
    EXPECT_EQ(editorText(), "typed\r\nfirst line\r\n");
}

std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    // Each byte becomes two uppercase digits, high nibble first; for example "\r\n" becomes
    // "0D0A". Iterating as unsigned char keeps bytes at 0x80 and above from sign-extending.
    for (unsigned char b : bytes) out += {digits[b >> 4], digits[b & 15]};
    return out;
}

// The stand-in recorder program beside the program sends what a test asks of it,
// from its own process, to the window its parameter string names.
TEST_F(Hook, TextsFromTheRecorderProgramArriveAsSent) {
    // The expected UTF-8 bytes assume conversion from code page 1252, so any other ANSI code page
    // skips the test.
    if (GetACP() != 1252) GTEST_SKIP() << "the umlaut bytes below are Windows-1252";
    ASSERT_TRUE(CopyFileW(WindowsPath(RECORDER_STANDIN_EXE).c_str(), (folder.path() + L"Recorder.exe").c_str(), FALSE));
    build(false);
    ASSERT_TRUE(gui::ControlExists(IDC_RECORDER_EDITOR));
    startRecording();
    folder.write(L"Recorder.steps", "send " + hex("Sub Main\r\n") + "\n" + "send " + hex("  K\xE4se = \"\xF6\"\r\n") +
                                        "\n" + "sendtag 200BE " + hex("other tag\r\n") + "\n" + "empty\n" + "short 3 " +
                                        hex("abcdef") + "\n" + "pad 65536 " + hex("\r\npadded\r\n") + "\n" + "send " +
                                        hex(std::string("cut\0off", 7)) + "\n" + "repeat 500 " + hex("r") + "\n" +
                                        "send " + hex("\r\nEnd Sub") + "\n");
    const std::wstring exe = folder.path() + L"Recorder.exe";
    // The window handle is passed as a decimal number after hWin:; the other fields fill out the
    // command line.
    std::wstring commandLine = L"\"" + exe + L"\" hWin:" + std::to_wstring(HandleToLong(gui::WindowHandle(WIN_MAIN))) +
                               L" ConnID:0 SessID:0 FileType:VBS AddInfo:0 NWBC:0";
    STARTUPINFOW si{sizeof si};
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(
        CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    // The child's sends block until this thread answers them, so the test pumps while waiting; a
    // plain wait would stop both processes.
    EXPECT_TRUE(pumpUntil([&] { return WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0; }, 3000));
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    // Each umlaut byte arrives in the editor as two UTF-8 bytes.
    EXPECT_EQ(editorText(), "Sub Main\r\n  K\xC3\xA4se = \"\xC3\xB6\"\r\nabc\r\npadded\r\ncut" + std::string(500, 'r') +
                                "\r\nEnd Sub");
    editor(SCI_UNDO);
    // One undo removes only the last send, "\r\nEnd Sub", leaving text that ends with the repeated
    // "r".
    EXPECT_EQ(editorText().substr(editorText().size() - 3), "rrr");
}

// Any process can send copy-data messages to window 0: the text is taken only
// while a recording runs, whose recorder program is the one that sends it.
TEST_F(Hook, RecordedTextIsTakenOnlyWhileARecordingRuns) {
    build();
    editor(SCI_SETTEXT, 0, reinterpret_cast<LPARAM>("typed"));
    // Before a recording, the text is dropped.
    sendFromAnotherThread({text(" before")});
    EXPECT_EQ(editorText(), "typed");
    startRecording();
    sendFromAnotherThread({text(" during")});
    EXPECT_EQ(editorText(), "typed during");
    // The worker's message of the end, from anyone else, ends nothing.
    SendMessageW(gui::WindowHandle(WIN_MAIN), RecordingEndedMessage, 0, 0);
    EXPECT_TRUE(RecordingShown());
    EXPECT_FALSE(IsWindowEnabled(gui::ControlHandle(IDC_RECORD_BUTTON)));
    sendFromAnotherThread({text(" still")});
    EXPECT_EQ(editorText(), "typed during still");
    stopRecording();
    // After the stop, the text is dropped again.
    sendFromAnotherThread({text(" after")});
    EXPECT_EQ(editorText(), "typed during still");

    // From another process too: the stand-in recorder program started by hand.
    ASSERT_TRUE(CopyFileW(WindowsPath(RECORDER_STANDIN_EXE).c_str(), (folder.path() + L"Recorder.exe").c_str(), FALSE));
    folder.write(L"Recorder.steps", "send " + hex(" intruder") + "\n");
    const std::wstring exe = folder.path() + L"Recorder.exe";
    std::wstring commandLine = L"\"" + exe + L"\" hWin:" + std::to_wstring(HandleToLong(gui::WindowHandle(WIN_MAIN)));
    STARTUPINFOW si{sizeof si};
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(
        CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    EXPECT_TRUE(pumpUntil([&] { return WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0; }, 3000));
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    const std::string log = test_support::StandInLog(folder, L"Recorder.log");
    // The log confirms it did send, so the unchanged editor shows the text was refused rather than
    // never sent.
    EXPECT_NE(log.find("sent"), std::string::npos) << log;
    EXPECT_EQ(editorText(), "typed during still");
}

TEST_F(Hook, RecordedTextIsReadInTheSystemCodePage) {
    // Converted from code page 1252 to UTF-8, a single byte can widen to two or three bytes, as
    // the last one here does.
    if (GetACP() != 1252) GTEST_SKIP() << "the umlaut bytes below are Windows-1252";
    build();
    startRecording();
    sendFromAnotherThread({text("K\xE4se \xF6l \xFC\xDF \x80\r\n")});
    EXPECT_EQ(editorText(), "K\xC3\xA4se \xC3\xB6l \xC3\xBC\xC3\x9F \xE2\x82\xAC\r\n");
}

TEST_F(Hook, ReadsOnlyWhatTheMessageCarries) {
    build();
    startRecording();
    // 64 KiB of which only the first three bytes are not zero.
    std::string big(65536, '\0');
    big.replace(0, 3, "far");
    struct Case {
        const char* name;
        CopyData message;
        std::string appended;
    };
    // The cases show that a different tag or tag 0 appends nothing, that a zero length or null
    // data appends nothing, that cbData limits the read, and that a zero byte ends the text early.
    const std::vector<Case> cases = {
        {"plain", text("plain"), "plain"},
        {"other tag", {0x200BE, "other", 5, false}, ""},
        {"tag zero", {0, "zero", 4, false}, ""},
        {"zero length", {0x200BF, "abc", 0, false}, ""},
        {"no data", {0x200BF, "", 5, true}, ""},
        {"cbData shorter", {0x200BF, "abcdef", 3, false}, "abc"},
        {"zero byte inside", {0x200BF, std::string("ab\0cd", 5), 5, false}, "ab"},
        {"length far beyond the text", {0x200BF, big, static_cast<DWORD>(big.size()), false}, "far"},
    };
    for (const auto& c : cases) {
        // The editor is cleared before each case so the expected string is its whole text.
        editor(SCI_CLEARALL);
        sendFromAnotherThread({c.message});
        EXPECT_EQ(editorText(), c.appended) << c.name;
    }
}

TEST_F(Hook, TextWithoutZeroByteEndingAtAnUnreadablePageIsReadToItsEnd) {
    build();
    startRecording();
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    const DWORD page = info.dwPageSize;
    // Two pages; the second is made inaccessible below, so any read past the first page faults.
    char* block = static_cast<char*>(VirtualAlloc(nullptr, 2 * page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    ASSERT_NE(block, nullptr);
    DWORD old = 0;
    ASSERT_TRUE(VirtualProtect(block + page, page, PAGE_NOACCESS, &old));
    // The 5 bytes end exactly at the page boundary with no terminator after them, so reading a
    // sixth byte would fault.
    char* textStart = block + page - 5;
    memcpy(textStart, "edge!", 5);
    COPYDATASTRUCT cds{0x200BF, 5, textStart};
    // Called directly first, then through the message, so a fault in either path shows up on its
    // own.
    EXPECT_EQ(RecordedTextOf(&cds), std::optional<std::string>("edge!"));
    SendMessageW(gui::WindowHandle(WIN_MAIN), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
    EXPECT_EQ(editorText(), "edge!");
    // With MEM_RELEASE the size must be 0, and the whole reservation is freed.
    VirtualFree(block, 0, MEM_RELEASE);
}

TEST_F(Hook, OneMegabyteAndABurstOfTenThousandArriveWhole) {
    build();
    startRecording();
    std::string megabyte;
    // Lines are added until the text reaches 1 MiB, so the last line may take it slightly past.
    for (int i = 0; megabyte.size() < 1024 * 1024; ++i) megabyte += "line " + std::to_string(i) + "\r\n";
    sendFromAnotherThread({text(megabyte)});
    EXPECT_EQ(static_cast<size_t>(editor(SCI_GETLENGTH)), megabyte.size());
    EXPECT_EQ(editorText(), megabyte);

    editor(SCI_CLEARALL);
    std::vector<CopyData> burst;
    std::string expected;
    for (int i = 0; i < 10000; ++i) {
        burst.push_back(text("piece " + std::to_string(i) + "\n"));
        expected += burst.back().bytes;
    }
    // 10,000 separate sends, each answered before the next, must arrive in order and complete.
    sendFromAnotherThread(burst);
    EXPECT_EQ(editorText(), expected);
    // Still answering.
    DWORD_PTR answer = 0;
    // A nonzero result means the window answered WM_NULL within 5 seconds, so its thread is not
    // stuck after the burst.
    EXPECT_NE(SendMessageTimeoutW(gui::WindowHandle(WIN_MAIN), WM_NULL, 0, 0, SMTO_NORMAL, 5000, &answer), 0);
}

TEST_F(Hook, ReadOnlyEditorDuringAPlaybackStillTakesTheText) {
    build();
    startRecording();
    // The editor is made read-only, which the test name ties to a playback; the text must still go
    // in and the flag must stay set.
    editor(SCI_SETREADONLY, 1);
    sendFromAnotherThread({text("arrived")});
    EXPECT_EQ(editorText(), "arrived");
    EXPECT_EQ(editor(SCI_GETREADONLY), 1);
}

// ---- Close ----------------------------------------------------------------------------

TEST_F(Hook, SystemCloseDeletesTemporaryFilesInBothFoldersAndAnOpenOneIsSkipped) {
    build();
    TestFolder other;
    const std::wstring names[] = {
        L"Velquin_RunScript.vbs", L"Velquin_RunScript.ps1", L"Velquin_EditScript.py", L"Velquin_RunScript", L"keep.txt",
        L"Velquin_RunScriptX.vbs"};
    for (const auto& n : names) {
        folder.write(n, "x");
        other.write(n, "x");
    }
    folder.makeFolder(L"Velquin_EditScript.dir");
    // Opened without FILE_SHARE_DELETE, so deleting this file fails while the handle is open and
    // the cleanup has to pass over it.
    HANDLE held = CreateFileW((folder.path() + L"Velquin_RunScript.ps1").c_str(), GENERIC_READ, FILE_SHARE_READ,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    gui::SetState(IDC_DELETE_TEMP_FILES_CHECK, 1);
    std::wstring typed = other.path();
    // pop_back drops the trailing backslash; with the blanks around it, the cleanup must trim the
    // path and add the separator itself.
    typed.pop_back(); // no trailing backslash, blanks around
    gui::SetText(IDC_TEMP_PATH_FIELD, L"  " + typed + L"  ");

    // A close command with the system's low bits set is still the close.
    SendMessageW(gui::WindowHandle(WIN_MAIN), WM_SYSCOMMAND, SC_CLOSE | 0x2, 0);
    gui::Event e{};
    // Waits until the window reports a close event; the held file is closed only after that, so
    // its deletion is attempted while it is still open.
    EXPECT_TRUE(pumpUntil([&] { return gui::PollEvent(e) && e.kind == gui::EventClose; }));
    CloseHandle(held);

    EXPECT_FALSE(folder.exists(L"Velquin_RunScript.vbs"));
    EXPECT_TRUE(folder.exists(L"Velquin_RunScript.ps1")); // open: skipped
    EXPECT_FALSE(folder.exists(L"Velquin_EditScript.py"));
    EXPECT_FALSE(folder.exists(L"Velquin_RunScript"));
    EXPECT_TRUE(folder.exists(L"keep.txt"));
    EXPECT_TRUE(folder.exists(L"Velquin_RunScriptX.vbs"));
    EXPECT_TRUE(folder.exists(L"Velquin_EditScript.dir"));
    EXPECT_FALSE(other.exists(L"Velquin_RunScript.vbs"));
    EXPECT_FALSE(other.exists(L"Velquin_RunScript.ps1"));
    EXPECT_FALSE(other.exists(L"Velquin_EditScript.py"));
    EXPECT_TRUE(other.exists(L"keep.txt"));
    EXPECT_TRUE(other.exists(L"Velquin_RunScriptX.vbs"));
}

TEST_F(Hook, SystemCloseStopsTheWorkersAndTheRecorderProgram) {
    ASSERT_TRUE(CopyFileW(WindowsPath(RECORDER_STANDIN_EXE).c_str(), (folder.path() + L"Recorder.exe").c_str(), FALSE));
    folder.write(L"Recorder.steps", "hold\n");
    build(false);
    const std::wstring exe = folder.path() + L"Recorder.exe";
    std::wstring commandLine = L"\"" + exe + L"\" hWin:0";
    STARTUPINFOW si{sizeof si};
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(
        CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    CloseHandle(pi.hThread);
    // RecorderProgram takes the process handle, and the close is expected to release it and end
    // the process.
    ASSERT_TRUE(RecorderProgram.Hold(pi.hProcess));
    HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // This worker waits on an event that is never set, so only a stop request can end it.
    auto playback = ScriptWorker::Start([never](ScriptWorker& w) { w.WaitFor(never); });
    const HANDLE program = pi.hProcess;
    auto recording = ScriptWorker::Start([program](ScriptWorker& w) { w.WaitFor(program); });
    ASSERT_TRUE(playback && recording);
    SetRunThread(playback);
    SetRecorderThread(recording);
    ASSERT_TRUE(ScriptWorkerAlive());

    // The system close is sent synchronously, so both workers must be gone by the time the call
    // returns.
    SendMessageW(gui::WindowHandle(WIN_MAIN), WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_FALSE(playback->Alive());
    EXPECT_FALSE(recording->Alive());
    EXPECT_FALSE(RecorderProgram.Held());
    // Ending the process may take time, so it gets up to 30 seconds.
    EXPECT_TRUE(test_support::EndedWithin(pi.hProcess, 30000)) << "the recorder program was left running";
    // The registrations are cleared before the handles are closed.
    SetRunThread(nullptr);
    SetRecorderThread(nullptr);
    CloseHandle(pi.hProcess);
    CloseHandle(never);
}

TEST_F(Hook, WithoutCheck222OrWithAnEmptyFieldOnlyTheProgramFolderIsCleaned) {
    build();
    TestFolder other;
    other.write(L"Velquin_RunScript.vbs", "x");
    const struct {
        int check;
        bool typed;
    } cases[] = {{0, true}, {1, false}};
    for (const auto& c : cases) {
        // The program-folder file is written again on each round because the previous round
        // deletes it.
        folder.write(L"Velquin_RunScript.vbs", "x");
        gui::SetState(IDC_DELETE_TEMP_FILES_CHECK, c.check);
        gui::SetText(IDC_TEMP_PATH_FIELD, c.typed ? other.path() : L"   ");
        CloseCleanup();
        EXPECT_FALSE(folder.exists(L"Velquin_RunScript.vbs"));
        EXPECT_TRUE(other.exists(L"Velquin_RunScript.vbs"));
    }
}

TEST_F(Hook, OtherSystemCommandsCleanNothing) {
    build();
    folder.write(L"Velquin_RunScript.vbs", "x");
    // Minimise and restore are system commands too, but they must leave the temporary files in
    // place.
    SendMessageW(gui::WindowHandle(WIN_MAIN), WM_SYSCOMMAND, SC_MINIMIZE, 0);
    SendMessageW(gui::WindowHandle(WIN_MAIN), WM_SYSCOMMAND, SC_RESTORE, 0);
    pump();
    EXPECT_TRUE(folder.exists(L"Velquin_RunScript.vbs"));
}

// A position saved on a screen that is no longer there opens the window on the
// nearest screen, as near to the saved place as it fits; a window that shows in
// part stays where it was saved.
TEST_F(Hook, WindowSavedOffEveryScreenOpensOnTheNearestOne) {
    MONITORINFO mi{};
    mi.cbSize = sizeof mi;
    // The expected edges are those of the primary monitor's work area, the one that contains (0,
    // 0).
    ASSERT_TRUE(GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &mi));
    const RECT work = mi.rcWork;
    enum Edge { Left, Right, Top, Bottom, Kept };
    const struct {
        int x, y;
        Edge edge;
    } cases[] = {
        {100000, 40, Right}, {-100000, 40, Left}, {40, 100000, Bottom}, {40, -100000, Top},
        {-5000, -5000, Top}, {-300, 40, Kept},    {60, 50, Kept},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        // Each case builds a new window, so the process lists are set up again first, as SetUp
        // does.
        CreateProcessLists();
        PresetProcessValues();
        build(true, "[ProgramConfiguration]\r\nWindowPosX=" + std::to_string(c.x) +
                        "\r\nWindowPosY=" + std::to_string(c.y) + "\r\nWindowPosWidth=600\r\nWindowPosHeight=400\r\n");
        HWND w = gui::WindowHandle(WIN_MAIN);
        RECT r{};
        GetWindowRect(w, &r);
        // MONITOR_DEFAULTTONULL gives null when the rectangle touches no monitor, so this fails
        // for a window left off every screen.
        EXPECT_NE(MonitorFromRect(&r, MONITOR_DEFAULTTONULL), nullptr);
        EXPECT_TRUE(IsWindowVisible(w));
        EXPECT_EQ(gui::WindowInnerWidth(WIN_MAIN), 600); // moved, not resized
        switch (c.edge) {
        case Right:
            EXPECT_EQ(r.right, work.right);
            EXPECT_EQ(r.top, 40);
            break;
        case Left:
            EXPECT_EQ(r.left, work.left);
            EXPECT_EQ(r.top, 40);
            break;
        case Bottom:
            EXPECT_EQ(r.bottom, work.bottom);
            EXPECT_EQ(r.left, 40);
            break;
        case Top:
            EXPECT_EQ(r.top, work.top);
            break;
        case Kept:
            EXPECT_EQ(r.left, c.x);
            EXPECT_EQ(r.top, c.y);
            break;
        }
        // The window is closed at the end of each case so the next build starts fresh.
        CloseMainWindow();
        pump();
    }
}

TEST_F(Hook, PositionIsWrittenOnlyIntoATextSettingsFile) {
    const std::string plain = "[ProgramConfiguration]\r\nWindowPosSave=1\r\n";
    build(true, plain);
    ASSERT_EQ(CurrentSettings.WindowPosSave, 1);
    // A UTF-16 little-endian mark followed by each ASCII character and a zero byte.
    std::string utf16("\xFF\xFE", 2);
    for (char ch : plain) utf16 += std::string(1, ch) + std::string(1, '\0');
    const struct {
        const char* name;
        std::string bytes;
        bool rewritten;
    } cases[] = {
        {"UTF-16", utf16, false},
        {"UTF-16 big-endian mark", std::string("\xFE\xFF\0[", 4), false},
        {"UTF-32", std::string("\xFF\xFE\0\0[\0\0\0", 8), false},
        {"zero byte", std::string("[ProgramConfiguration]\r\nA=\0\r\n", 28), false},
        {"8-bit text", plain, true},
    };
    for (const auto& c : cases) {
        folder.write(L"Velquin.ini", c.bytes);
        CloseCleanup();
        const std::string after = folder.read(L"Velquin.ini");
        if (c.rewritten) {
            // The rewritten file starts with the UTF-8 byte order mark and contains the saved
            // width.
            EXPECT_EQ(after.compare(0, 3, "\xEF\xBB\xBF"), 0) << c.name;
            EXPECT_NE(after.find("WindowPosWidth = "), std::string::npos) << c.name;
        } else {
            EXPECT_EQ(after, c.bytes) << c.name;
        }
    }
    // With saving turned off, even plain 8-bit text stays unchanged.
    CurrentSettings.WindowPosSave = 0;
    folder.write(L"Velquin.ini", plain);
    CloseCleanup();
    EXPECT_EQ(folder.read(L"Velquin.ini"), plain);
}

} // namespace
