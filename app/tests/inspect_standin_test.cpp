// Session lookup, information box, id export, comparison and state dump
// against the SAP GUI stand-in in its own process, through the real pages.
#include "app/Ids.h"
#include "app/AnalyzerPage.h"
#include "app/ComparatorPages.h"
#include "app/ObjectPopup.h"
#include "app/SapGuiReport.h"
#include "common/Clipboard.h"
#include "gui/Gui.h"
#include "sapgui/Inspect.h"
#include "sapgui/SapGui.h"
#include "app/tests/AnalyzerHarness.h"
#include "app/tests/EventLoopRun.h"
#include "testsupport/FileDialogs.h"
#include "testsupport/BoundedThread.h"
#include "testsupport/StandInWait.h"
#include "testsupport/TestSupport.h"
#include "standin/sapgui/StandInClient.h"

#include "testsupport/TestFiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using sapgui_standin::StandInClient;

namespace {

using test_support::BoxWatcher;
using test_support::ComInit;
using test_support::DispatchQueuedEvents;
using test_support::Narrow;
using test_support::WaitForNoObjects;

const std::wstring kWnd0 = L"/app/con[0]/ses[0]/wnd[0]";
const std::wstring kWnd1 = L"/app/con[0]/ses[1]/wnd[0]";
const std::wstring kInfoTitle = L"Information about SAP GUI session";

std::wstring ClipboardText() { return GetClipboardText(nullptr); }

std::wstring Join(const std::vector<std::wstring>& lines) {
    std::wstring text;
    for (size_t i = 0; i < lines.size(); ++i) text += (i ? L"\r\n" : L"") + lines[i];
    return text;
}

void BuildWindow() {
    HWND w = analyzer_test::OpenAnalyzerWindow(760, 640);
    ASSERT_TRUE(w);
    BuildComparatorPage();
    BuildDumpStatePage();
    ShowWindow(w, SW_SHOWNORMAL);
    UpdateWindow(w);
}

// A click of a button, handled through the program's event loop.
void Click(int control) {
    SendMessageW(gui::ControlHandle(control), BM_CLICK, 0, 0);
    DispatchQueuedEvents();
}

// A command of the window popup menu, handled through the program's event loop.
void Command(int command) {
    gui::PostEvent(gui::Event{gui::EventMenu, command, 0, WIN_MAIN});
    DispatchQueuedEvents();
}

int IndexOf(const std::wstring& id) {
    for (size_t i = 0; i < ObjectList.size(); ++i)
        if (ObjectList[i].Id == id) return static_cast<int>(i);
    return -1;
}

int ItemOf(int control, const std::wstring& prefix) {
    for (int i = 0; i < gui::CountItems(control); ++i)
        if (gui::GetItemText(control, i).compare(0, prefix.size(), prefix) == 0) return i;
    return -1;
}

// The save dialog's answer for the id export, and what it was offered.
std::wstring savePath;
std::wstring offeredName;
std::wstring AnswerSave(const std::wstring& name) {
    offeredName = name;
    return savePath;
}
std::wstring openPath;
std::wstring AnswerOpen() { return openPath; }

class Inspect : public ::testing::Test {
protected:
    static void SetUpTestSuite() { BuildWindow(); }
    void SetUp() override {
        IdsDialogs.save = AnswerSave;
        IdsDialogs.open = AnswerOpen;
        offeredName = L"<not asked>";
    }
    void TearDown() override {
        if (client.Running()) {
            auto s = WaitForNoObjects(client);
            EXPECT_EQ(0, s.liveObjects);
            EXPECT_EQ(0, s.outstandingRefs);
        }
        EXPECT_EQ(0, AutoCom_LiveObjectCount());
    }
    void StartAndScan(const std::wstring& fixture, const std::wstring& roots = L"") {
        ASSERT_TRUE(client.Start(fixture, roots)) << Narrow(client.LastError());
        RefreshHierarchyView();
        ASSERT_FALSE(ObjectList.empty());
    }
    ComInit com;
    StandInClient client;
};

TEST_F(Inspect, LookupsOnEveryThreadWithoutFallBack) {
    ASSERT_TRUE(client.Start(L"main.xml")) << Narrow(client.LastError());
    struct Case {
        const wchar_t* path;
        bool session;
        uint8_t nwbc;
        const wchar_t* index;
    } cases[] = {
        {L"/app/con[0]", false, 0, L"0"},       {L"/app/con[0]/ses[1]", true, 0, L"1"},
        {L"/APP/CON[0]/SES[0]", true, 0, L"0"}, {L"/App/Con[0]", false, 0, L"0"},
        {L"/app/con[1]", false, 0, L""},        {L"/app/con[0]/ses[2]", true, 0, L""},
        {L"/app/con[0]", false, 1, L""},        {L"/app/con[0]/ses[1]", true, 1, L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.path));
        EXPECT_EQ(c.index, c.session ? GetSessionIndex(c.path, c.nwbc) : GetConnectionIndex(c.path, c.nwbc));
    }
    // A worker thread binds its own root. Its answer is its own: a lookup that
    // does not end is left running.
    auto fromWorker = std::make_shared<std::wstring>(L"<none>");
    test_support::BoundedThread worker(
        [fromWorker] { *fromWorker = GetSessionIndex(SessionPathOf(kWnd1 + L" = NPL(2)"), 0); });
    if (!worker.Joined("the session lookup on a worker thread")) return;
    EXPECT_EQ(L"1", *fromWorker);
    EXPECT_EQ(L"NPL_SAPLSUU5_50", GetScreenKey(kWnd1, 0));
    EXPECT_EQ(L"", GetScreenKey(kWnd1, 1));

    // A connection closed after the scan: nothing found, no box.
    ASSERT_TRUE(client.CloseSession(L"/app/con[0]/ses[1]"));
    EXPECT_EQ(L"", GetSessionIndex(L"/app/con[0]/ses[1]", 0));
    EXPECT_EQ(L"0", GetSessionIndex(L"/app/con[0]/ses[0]", 0));
}

TEST_F(Inspect, LookupsWithoutConnections) {
    ASSERT_TRUE(client.Start(L"empty.xml")) << Narrow(client.LastError());
    EXPECT_EQ(L"", GetConnectionIndex(L"/app/con[0]", 0));
    EXPECT_EQ(L"", GetSessionIndex(L"/app/con[0]/ses[0]", 0));
    EXPECT_EQ(L"", GetScreenKey(kWnd0, 0));
}

TEST_F(Inspect, InformationBoxAndClipboardFromThePopup) {
    StartAndScan(L"main.xml");
    PutClipboardText(L"before");
    SetCurrentRecordIndex(IndexOf(kWnd1));
    const std::wstring text =
        L"SystemName: NPL\r\nSession: 2\r\nClient: 001\r\nUser: DEVELOPER\r\nLanguage: EN\r\nProgram: SAPLSUU5\r\n"
        L"ScreenNumber: 50\r\nTransaction: SU01\r\nLowSpeedConnection: 0\r\n"
        L"ApplicationServer: npl-app01_NPL_00\r\nSystemNumber: 0\r\n";
    {
        BoxWatcher boxes(kInfoTitle);
        Command(IDM_GET_INFORMATION);
        ASSERT_EQ(1u, boxes.Texts().size());
        EXPECT_EQ(text + L"\r\nThis information is also available in the clipboard now.", boxes.Texts()[0]);
    }
    EXPECT_EQ(L"Information about SAP GUI session\r\n" + text, ClipboardText());

    // Not a window record: nothing. A closed session: nothing either.
    PutClipboardText(L"before");
    BoxWatcher boxes(kInfoTitle);
    SetCurrentRecordIndex(IndexOf(kWnd0 + L"/usr"));
    Command(IDM_GET_INFORMATION);
    ASSERT_TRUE(client.CloseSession(L"/app/con[0]/ses[1]"));
    SetCurrentRecordIndex(IndexOf(kWnd1));
    Command(IDM_GET_INFORMATION);
    // The commands ran to their end inside the loop: a box would have been seen.
    EXPECT_TRUE(boxes.Texts().empty());
    EXPECT_EQ(L"before", ClipboardText());
}

TEST_F(Inspect, ExportedIdsCompareBackAsScreenA) {
    StartAndScan(L"main.xml");
    const int window = IndexOf(kWnd0);
    ASSERT_GE(window, 0);
    std::wstring expected;
    for (const auto& r : ObjectList)
        if (r.Id.compare(0, kWnd0.size() + 5, kWnd0 + L"/usr/") == 0) expected += r.Id + L"\r\n";

    // Clipboard, all: the window first.
    SetCurrentRecordIndex(window);
    Command(IDM_EXPORT_ALL_TO_CLIPBOARD);
    EXPECT_EQ(0u, ClipboardText().find(kWnd0 + L"\r\n" + kWnd0 + L"/mbar\r\n"));

    // File, user area: the screen key proposed, the file in list order.
    savePath = TempPath(L"inspect_export.txt");
    DeleteFileW(savePath.c_str());
    SetCurrentRecordIndex(window);
    Command(IDM_EXPORT_USER_AREA_TO_FILE);
    EXPECT_EQ(L"NPL_SAPLSUU5_50.txt", offeredName);
    EXPECT_EQ(Narrow(expected), ReadBytes(savePath));

    // A cancelled dialog writes nothing.
    const std::wstring cancelled = savePath;
    savePath = L"   ";
    SetCurrentRecordIndex(window);
    Command(IDM_EXPORT_ALL_TO_FILE);
    EXPECT_EQ(Narrow(expected), ReadBytes(cancelled));

    // The file chosen with "..." becomes screen A and matches its own screen.
    openPath = cancelled;
    Click(IDC_COMPARE_IDS_FILE_BUTTON);
    EXPECT_EQ(cancelled, gui::GetText(IDC_COMPARE_SOURCE_COMBO));
    gui::SetState(IDC_COMPARE_TARGET_COMBO, ItemOf(IDC_COMPARE_TARGET_COMBO, kWnd0));
    Click(IDC_COMPARE_BUTTON);
    EXPECT_EQ(L"INSPECT_EXPORT.TXT  >  NPL(1) SAPLSUU5 50\r\nNo differences detected",
              gui::GetText(IDC_COMPARE_RESULT_EDITOR));
    // Against the second session only the missing check box counts: ids alone.
    gui::SetState(IDC_COMPARE_TARGET_COMBO, ItemOf(IDC_COMPARE_TARGET_COMBO, kWnd1));
    Click(IDC_COMPARE_BUTTON);
    EXPECT_EQ(L"INSPECT_EXPORT.TXT  >  NPL(2) SAPLSUU5 50\r\nMissing or different:  " + kWnd0 +
                  L"/usr/chkFLAG_TECHNICAL",
              gui::GetText(IDC_COMPARE_RESULT_EDITOR));
    DeleteFileW(cancelled.c_str());
}

TEST_F(Inspect, ComparatorPageComparesTwoSessions) {
    StartAndScan(L"main.xml");
    EXPECT_EQ(1, gui::GetState(IDC_COMPARE_USER_CHECK));
    gui::SetState(IDC_COMPARE_SOURCE_COMBO, ItemOf(IDC_COMPARE_SOURCE_COMBO, kWnd0));
    gui::SetState(IDC_COMPARE_TARGET_COMBO, ItemOf(IDC_COMPARE_TARGET_COMBO, kWnd1));
    Click(IDC_COMPARE_BUTTON);
    const std::wstring forward = L"NPL(1) SAPLSUU5 50  >  NPL(2) SAPLSUU5 50\r\nMissing or different:  " + kWnd0 +
                                 L"/usr/ctxtSUID_ST_BNAME-BNAME\r\nMissing or different:  " + kWnd0 +
                                 L"/usr/chkFLAG_TECHNICAL";
    EXPECT_EQ(forward, gui::GetText(IDC_COMPARE_RESULT_EDITOR));

    gui::SetState(IDC_COMPARE_BOTH_DIRECTIONS_CHECK, 1);
    Click(IDC_COMPARE_BUTTON);
    EXPECT_EQ(forward + L"\r\n\r\nNPL(2) SAPLSUU5 50  >  NPL(1) SAPLSUU5 50\r\nMissing or different:  " + kWnd1 +
                  L"/usr/ctxtSUID_ST_BNAME-BNAME",
              gui::GetText(IDC_COMPARE_RESULT_EDITOR));
    gui::SetState(IDC_COMPARE_BOTH_DIRECTIONS_CHECK, 0);

    // User area off: the differing fields are not compared.
    gui::SetState(IDC_COMPARE_USER_CHECK, 0);
    Click(IDC_COMPARE_BUTTON);
    EXPECT_EQ(L"NPL(1) SAPLSUU5 50  >  NPL(2) SAPLSUU5 50\r\nNo differences detected",
              gui::GetText(IDC_COMPARE_RESULT_EDITOR));
    gui::SetState(IDC_COMPARE_USER_CHECK, 1);

    // The same screen on both sides: a hint, the output stays.
    {
        BoxWatcher hints(L"Hint");
        gui::SetState(IDC_COMPARE_TARGET_COMBO, ItemOf(IDC_COMPARE_TARGET_COMBO, kWnd0));
        gui::SetState(IDC_COMPARE_SOURCE_COMBO, ItemOf(IDC_COMPARE_SOURCE_COMBO, kWnd0));
        Click(IDC_COMPARE_BUTTON);
        EXPECT_EQ(std::vector<std::wstring>{L"Choose different screens"}, hints.Texts());
        EXPECT_EQ(L"NPL(1) SAPLSUU5 50  >  NPL(2) SAPLSUU5 50\r\nNo differences detected",
                  gui::GetText(IDC_COMPARE_RESULT_EDITOR));
    }
    // Neither a screen nor a file: nothing written.
    gui::SetText(IDC_COMPARE_SOURCE_COMBO, L"C:\\no such folder\\ids.txt");
    Click(IDC_COMPARE_BUTTON);
    EXPECT_EQ(L"", gui::GetText(IDC_COMPARE_RESULT_EDITOR));
    // A scan empties a typed path.
    RefreshHierarchyView();
    EXPECT_EQ(L"", gui::GetText(IDC_COMPARE_SOURCE_COMBO));
}

TEST_F(Inspect, DumpStatePageDumpsNestedGroups) {
    StartAndScan(L"main.xml");
    gui::SetState(IDC_DUMP_SESSION_COMBO, ItemOf(IDC_DUMP_SESSION_COMBO, kWnd0));
    gui::SetText(IDC_DUMP_RESULT_EDITOR, L"stale");
    gui::SetText(IDC_DUMP_ID_FIELD, L"");
    Click(IDC_DUMP_BUTTON);
    EXPECT_EQ(L"stale", gui::GetText(IDC_DUMP_RESULT_EDITOR)); // no id: nothing, not even clearing

    PutClipboardText(L"/usr/chkFLAG_LOCKED");
    Click(IDC_PASTE_ID_BUTTON);
    EXPECT_EQ(L"/usr/chkFLAG_LOCKED", gui::GetText(IDC_DUMP_ID_FIELD));
    gui::SetText(IDC_INNER_OBJECT_FIELD, L"it's $0027 \\x");
    Click(IDC_DUMP_BUTTON);
    const std::wstring id = kWnd0 + L"/usr/chkFLAG_LOCKED";
    EXPECT_EQ(Join({L"GPR",
                    L"  InnerObject",
                    L"  it's $0027 \\x",
                    L"",
                    L"GPR",
                    L"  Id",
                    L"  " + id,
                    L"",
                    L"GPR",
                    L"  Type",
                    L"  GuiCheckBox",
                    L"",
                    L"GP",
                    L"  Name",
                    L"  chkFLAG_LOCKED",
                    L"",
                    L"GP",
                    L"  Text",
                    L"  Locked",
                    L"",
                    L"GP",
                    L"  Changeable",
                    L"  True",
                    L"",
                    L"MR",
                    L"  Children.Count",
                    L"  0",
                    L"",
                    L"M",
                    L"  Visualize",
                    L"  True"}),
              gui::GetText(IDC_DUMP_RESULT_EDITOR));

    // A full id of the chosen window is used as it is; an empty inner object
    // sends DumpState('').
    gui::SetState(IDC_DUMP_SESSION_COMBO, ItemOf(IDC_DUMP_SESSION_COMBO, kWnd1));
    gui::SetText(IDC_DUMP_ID_FIELD, kWnd1 + L"/usr/chkFLAG_LOCKED");
    gui::SetText(IDC_INNER_OBJECT_FIELD, L"");
    Click(IDC_DUMP_BUTTON);
    EXPECT_EQ(0u, gui::GetText(IDC_DUMP_RESULT_EDITOR).find(L"GPR\r\n  Id\r\n  " + kWnd1 + L"/usr/chkFLAG_LOCKED\r\n"));
    // A full id of another window is appended to the chosen window's id: not found.
    gui::SetText(IDC_DUMP_ID_FIELD, id);
    Click(IDC_DUMP_BUTTON);
    EXPECT_EQ(L"", gui::GetText(IDC_DUMP_RESULT_EDITOR));
    gui::SetState(IDC_DUMP_SESSION_COMBO, ItemOf(IDC_DUMP_SESSION_COMBO, kWnd0));

    // Without the leading slash nothing is found; a vanished object neither.
    gui::SetText(IDC_DUMP_ID_FIELD, L"usr/chkFLAG_LOCKED");
    Click(IDC_DUMP_BUTTON);
    EXPECT_EQ(L"", gui::GetText(IDC_DUMP_RESULT_EDITOR));
    ASSERT_TRUE(client.RemoveElement(id));
    gui::SetText(IDC_DUMP_ID_FIELD, L"/usr/chkFLAG_LOCKED");
    Click(IDC_DUMP_BUTTON);
    EXPECT_EQ(L"", gui::GetText(IDC_DUMP_RESULT_EDITOR));

    // An empty clipboard empties the id field.
    if (OpenClipboard(nullptr)) {
        EmptyClipboard();
        CloseClipboard();
    }
    Click(IDC_PASTE_ID_BUTTON);
    EXPECT_EQ(L"", gui::GetText(IDC_DUMP_ID_FIELD));
}

TEST_F(Inspect, IdWithQuoteDollarAndBackslashReachesSapGui) {
    StartAndScan(L"special.xml");
    const std::wstring id = kWnd0 + L"/usr/txtIT'S$0027\\X";
    ASSERT_GE(IndexOf(id), 0);
    DumpWriter out;
    ASSERT_TRUE(DumpObjectState(kWnd0 + L" = NPL(1)", id, L"o'k", out));
    ASSERT_GE(out.Lines().size(), 7u);
    EXPECT_EQ(L"  o'k", out.Lines()[2]);
    EXPECT_EQ(L"  " + id, out.Lines()[6]);
    // The NWBC marker picks the other root, which is not running.
    DumpWriter none;
    EXPECT_FALSE(DumpObjectState(kWnd0 + L" = NPL(1) (NWBC)", id, L"", none));
    EXPECT_TRUE(none.Lines().empty());
}

TEST_F(Inspect, SapGuiGoneBetweenScanAndCommand) {
    StartAndScan(L"main.xml");
    ASSERT_TRUE(client.Stop());
    BoxWatcher boxes(kInfoTitle);
    SetCurrentRecordIndex(IndexOf(kWnd0));
    Command(IDM_GET_INFORMATION);
    EXPECT_EQ(L"", GetConnectionIndex(L"/app/con[0]", 0));
    // The export still works from the list; the proposal lacks the key.
    savePath = TempPath(L"inspect_gone.txt");
    SetCurrentRecordIndex(IndexOf(kWnd0));
    Command(IDM_EXPORT_USER_AREA_TO_FILE);
    EXPECT_EQ(L".txt", offeredName);
    EXPECT_EQ(0u, ReadBytes(savePath).find(Narrow(kWnd0 + L"/usr/")));
    DeleteFileW(savePath.c_str());
    // The dump finds nothing and shows nothing.
    gui::SetState(IDC_DUMP_SESSION_COMBO, ItemOf(IDC_DUMP_SESSION_COMBO, kWnd0));
    gui::SetText(IDC_DUMP_ID_FIELD, L"/usr");
    Click(IDC_DUMP_BUTTON);
    EXPECT_EQ(L"", gui::GetText(IDC_DUMP_RESULT_EDITOR));
    // The comparison reads the last scan only.
    gui::SetState(IDC_COMPARE_SOURCE_COMBO, ItemOf(IDC_COMPARE_SOURCE_COMBO, kWnd0));
    gui::SetState(IDC_COMPARE_TARGET_COMBO, ItemOf(IDC_COMPARE_TARGET_COMBO, kWnd1));
    Click(IDC_COMPARE_BUTTON);
    EXPECT_EQ(0u, gui::GetText(IDC_COMPARE_RESULT_EDITOR).find(L"NPL(1) SAPLSUU5 50  >  NPL(2) SAPLSUU5 50\r\n"));
    EXPECT_TRUE(boxes.Texts().empty());
}

// The real save dialog: the proposal stands in its name field, and choosing an
// existing file asks before replacing it; answering No keeps the file.
TEST_F(Inspect, SaveDialogProposesKeyAndAsksBeforeReplacing) {
    const std::wstring existing = TempPath(L"inspect_keep.txt");
    HANDLE f = CreateFileW(existing.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, f);
    CloseHandle(f);
    test_support::FileDialogAnswer answer(L"Save IDs", existing, IDNO);
    std::wstring chosen = SaveIdsDialog(L"NPL_SAPLSUU5_50.txt");
    answer.finish();
    EXPECT_EQ(L"NPL_SAPLSUU5_50.txt", answer.proposal_);
    EXPECT_FALSE(answer.question_.empty());
    EXPECT_EQ(L"", chosen);
    EXPECT_EQ("", ReadBytes(existing));
    DeleteFileW(existing.c_str());
}

TEST_F(Inspect, RaiseRestoresAMinimisedWindow) {
    HWND other = CreateWindowW(L"STATIC", L"SAP GUI window", WS_OVERLAPPEDWINDOW, 10, 10, 200, 100, nullptr, nullptr,
                               nullptr, nullptr);
    ASSERT_TRUE(other);
    ShowWindow(other, SW_MINIMIZE);
    ASSERT_TRUE(IsIconic(other));
    ObjectList.clear();
    ScriptingObject w;
    w.Num = 1;
    w.Id = kWnd0;
    w.TypeAsNumber = 21;
    w.Handle = static_cast<int32_t>(reinterpret_cast<intptr_t>(other));
    ObjectList.push_back(w);
    SetCurrentRecordIndex(0);
    Command(IDM_WINDOW_IN_FOREGROUND);
    EXPECT_FALSE(IsIconic(other));
    EXPECT_TRUE(IsWindowVisible(other));
    // Not a main window: nothing happens.
    ShowWindow(other, SW_MINIMIZE);
    ObjectList[0].TypeAsNumber = 22;
    Command(IDM_WINDOW_IN_FOREGROUND);
    EXPECT_TRUE(IsIconic(other));
    DestroyWindow(other);
    ObjectList.clear();
}

} // namespace
