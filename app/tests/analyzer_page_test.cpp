// The realistic fixture scanned into the Analyzer page, and identify mode
// following the real cursor over it.
#include "app/Ids.h"
#include "AnalyzerHarness.h"

using namespace analyzer_test;
using sapgui_standin::StandInClient;
using test_support::DispatchQueuedEvents;

namespace {

// The window of session 0; identify mode reports this record's index as the current record
// whichever object of that window was selected.
const std::wstring kWindow0 = L"/app/con[0]/ses[0]/wnd[0]";
// A text field that sits at the same path and the same place under the windows of both sessions.
// The doubled backslash is one literal backslash in the id.
const std::wstring kLastName =
    L"/app/con[0]/ses[0]/wnd[0]/usr/tabsTABSTRIP/tabpSU01\\TAB1/ssubMAINAREA:SAPLSUU5:0101/txtSUID_ADDR-NAME_LAST";
// A toolbar button; the test expects its tooltip "Display (F7)" and a handle field of "0".
const std::wstring kDisplay = L"/app/con[0]/ses[0]/wnd[0]/tbar[1]/btn[8]";

// Linear search over ObjectList that returns the first record whose id matches, or -1. The index
// is also the tree item's index, because the tree holds one item per record in the same order.
int IndexOf(const std::wstring& id) {
    for (size_t i = 0; i < ObjectList.size(); ++i)
        if (ObjectList[i].Id == id) return static_cast<int>(i);
    return -1;
}

// The screen point in the middle of the record's rectangle, with halves rounded down: left 380 and
// width 101 give x 430. The worker reads the real cursor, so tests move it here with SetCursorPos.
POINT CenterOf(const std::wstring& id) {
    const ScriptingObject& r = ObjectList[IndexOf(id)];
    return POINT{r.ScreenLeft + r.Width / 2, r.ScreenTop + r.Height / 2};
}

// BM_CLICK is sent rather than posted, so the button has changed its pressed state when this
// returns. Callers run DispatchQueuedEvents or Pump afterwards so the program reacts to the click.
void ClickToggle() { SendMessageW(gui::ControlHandle(IDC_IDENTIFY_BUTTON), BM_CLICK, 0, 0); }

class AnalyzerPage : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        com = new ComInit;
        BuildTestWindow();
        client = new StandInClient;
        ASSERT_TRUE(client->Start(L"main.xml")) << Narrow(client->LastError());
        RefreshHierarchyView();
    }
    static void TearDownTestSuite() {
        EndIdentifyMode(true);
        delete client;
        delete com;
    }
    void TearDown() override {
        EndIdentifyMode(true);
        auto stats = WaitForNoObjects(*client);
        EXPECT_EQ(0, stats.liveObjects);
        EXPECT_EQ(0, stats.outstandingRefs);
        EXPECT_EQ(0, AutoCom_LiveObjectCount());
    }
    // Waits for the worker to show and flash `id`.
    bool Follows(const std::wstring& id) {
        int index = IndexOf(id);
        bool shown =
            Pump(5000, [&] { return gui::GetState(IDC_OBJECT_TREE) == index && gui::GetText(IDC_ID_FIELD) == id; });
        bool flashed = Pump(3000, [&] {
            for (auto& h : client->Highlighted())
                if (h == id) return true;
            return false;
        });
        return shown && flashed;
    }
    // These are static because the suite setup creates them once for all tests and its teardown
    // deletes them.
    static ComInit* com;
    static StandInClient* client;
};
ComInit* AnalyzerPage::com = nullptr;
StandInClient* AnalyzerPage::client = nullptr;

TEST_F(AnalyzerPage, TheRealisticFixtureRecordForRecord) {
    // The expected records are built from the same fixture model (root 0) and compared with the
    // list the suite setup scanned.
    auto model = LoadModel(StandInClient::FixturePath(L"main.xml"));
    ASSERT_TRUE(model);
    std::vector<ScriptingObject> expected;
    AppendRoot(expected, *model, 0);
    ExpectList(expected, ObjectList);
    EXPECT_GT(ObjectList.size(), 100u);
    // Two sessions of one connection, one window each.
    std::vector<std::wstring> sessions, screens;
    // The dump chooser lists one entry per session window. The compare chooser lists the same
    // entries with program and screen number appended.
    for (int i = 0; i < gui::CountItems(IDC_DUMP_SESSION_COMBO); ++i)
        sessions.push_back(gui::GetItemText(IDC_DUMP_SESSION_COMBO, i));
    for (int i = 0; i < gui::CountItems(IDC_COMPARE_SOURCE_COMBO); ++i)
        screens.push_back(gui::GetItemText(IDC_COMPARE_SOURCE_COMBO, i));
    EXPECT_EQ((std::vector<std::wstring>{L"/app/con[0]/ses[0]/wnd[0] = NPL(1)", L"/app/con[0]/ses[1]/wnd[0] = NPL(2)"}),
              sessions);
    EXPECT_EQ((std::vector<std::wstring>{L"/app/con[0]/ses[0]/wnd[0] = NPL(1) SAPLSUU5 50",
                                         L"/app/con[0]/ses[1]/wnd[0] = NPL(2) SAPLSUU5 50"}),
              screens);
    // The recorder chooser has an empty first item before the two sessions, which makes three
    // items.
    EXPECT_EQ(3, gui::CountItems(IDC_SESSION_COMBO));
    EXPECT_EQ(2, gui::CountItems(IDC_COMPARE_TARGET_COMBO));
    // Item 0 is the window with its full id at sublevel 0; the items below it show only their last
    // path segment, here "mbar".
    EXPECT_EQ(kWindow0, gui::GetItemText(IDC_OBJECT_TREE, 0));
    EXPECT_EQ(0, gui::ItemSublevel(IDC_OBJECT_TREE, 0));
    EXPECT_EQ(L"mbar", gui::GetItemText(IDC_OBJECT_TREE, 1));
    // The progress bar is back at 0 once the scan has finished.
    EXPECT_EQ(0, gui::GetState(IDC_SCAN_PROGRESS));
    EXPECT_EQ(L"Version 7700.3", gui::GetStatusBarText(IDC_STATUSBAR, 1));
}

TEST_F(AnalyzerPage, IdentifyFollowsTheCursorToTheInnermostObjectAndStopsAfterTheToggle) {
    // Without a selected item the toggle does not stay pressed.
    gui::ClearItems(IDC_OBJECT_TREE);
    // The tree is rebuilt after clearing, so no item is selected when the toggle is clicked.
    RefreshHierarchyView();
    ClickToggle();
    DispatchQueuedEvents();
    EXPECT_EQ(0, gui::GetState(IDC_IDENTIFY_BUTTON));
    EXPECT_FALSE(IdentifyWorkerRunning());

    // Any object of session 0's window selected: the worker follows that window.
    gui::SetState(IDC_OBJECT_TREE, IndexOf(L"/app/con[0]/ses[0]/wnd[0]/usr"));
    // The selection event must reach the program before the toggle, because the toggle follows the
    // window of the selected record.
    DispatchQueuedEvents();
    POINT p = CenterOf(kLastName);
    ASSERT_TRUE(SetCursorPos(p.x, p.y));
    ClickToggle();
    DispatchQueuedEvents();
    EXPECT_EQ(1, gui::GetState(IDC_IDENTIFY_BUTTON));
    EXPECT_TRUE(IdentifyWorkerRunning());
    // Selecting usr still makes the window the current record: identify mode works per window.
    EXPECT_EQ(IndexOf(kWindow0), CurrentRecordIndex());
    // Session 1's window has the same field at the same place and comes later
    // in the list: it must not win.
    EXPECT_TRUE(Follows(kLastName));
    EXPECT_EQ(L"Miller", gui::GetText(IDC_TEXT_FIELD));
    // The field shows the record's ScreenLeft as decimal text.
    EXPECT_EQ(std::to_wstring(ObjectList[IndexOf(kLastName)].ScreenLeft), gui::GetText(IDC_SCREEN_LEFT_FIELD));
    EXPECT_EQ(IndexOf(kWindow0), CurrentRecordIndex());

    p = CenterOf(kDisplay);
    ASSERT_TRUE(SetCursorPos(p.x, p.y));
    EXPECT_TRUE(Follows(kDisplay));
    EXPECT_EQ(L"Display (F7)", gui::GetText(IDC_TOOLTIP_FIELD));
    EXPECT_EQ(L"0", gui::GetText(IDC_HANDLE_FIELD)); // decimal only

    // Outside the window the last hit stays.
    ASSERT_TRUE(SetCursorPos(1270, 1010));
    // The log is cleared so that only calls made after the cursor left the window are counted.
    // flashes counts log lines that start with the button's id followed by a tab and "Visualize".
    client->ClearCallLog();
    auto flashes = [&] {
        int n = 0;
        for (auto& line : client->CallLog())
            if (line.rfind(kDisplay + L"\tVisualize\t", 0) == 0) ++n;
        return n;
    };
    // Two or more flashes while the cursor is outside show that the worker keeps flashing its last
    // hit.
    EXPECT_TRUE(Pump(5000, [&] { return flashes() >= 2; }));
    EXPECT_EQ(IndexOf(kDisplay), gui::GetState(IDC_OBJECT_TREE));

    // Released: the worker ends within one pass.
    ClickToggle();
    // The button reads released straight after the click, before any event is dispatched.
    EXPECT_EQ(0, gui::GetState(IDC_IDENTIFY_BUTTON));
    DWORD start = GetTickCount();
    EXPECT_TRUE(Pump(3000, [] { return !IdentifyWorkerRunning(); }));
    // The wait allows 3 s, but the worker must have stopped within 2 s.
    EXPECT_LT(GetTickCount() - start, 2000u);
    client->ClearCallLog();
    Pump(700);
    EXPECT_EQ(std::vector<std::wstring>{}, client->CallLog()); // shows the calls made
    EXPECT_TRUE(client->Highlighted().empty());
}

TEST_F(AnalyzerPage, ScanAndAltQWhileIdentifyRuns) {
    // The selected record here is the field itself, not its window.
    gui::SetState(IDC_OBJECT_TREE, IndexOf(kLastName));
    DispatchQueuedEvents();
    POINT p = CenterOf(kLastName);
    ASSERT_TRUE(SetCursorPos(p.x, p.y));
    ClickToggle();
    ASSERT_TRUE(Follows(kLastName));

    // The scan command releases the toggle, waits for the worker and only then
    // rebuilds the list.
    const std::vector<ScriptingObject> before = ObjectList;
    // Posted the way the menu would post it, so the scan goes through the program's own event
    // handling.
    gui::PostEvent(gui::Event{gui::EventMenu, IDM_SCAN, 0, WIN_MAIN});
    DispatchQueuedEvents();
    EXPECT_EQ(0, gui::GetState(IDC_IDENTIFY_BUTTON));
    EXPECT_FALSE(IdentifyWorkerRunning());
    // The fixture has not changed, so the rescan gives the same list, and the tree selection is
    // cleared.
    ExpectList(before, ObjectList);
    EXPECT_EQ(-1, gui::GetState(IDC_OBJECT_TREE));

    // Alt+Q ends identify mode.
    gui::SetState(IDC_OBJECT_TREE, IndexOf(kLastName));
    DispatchQueuedEvents();
    ClickToggle();
    ASSERT_TRUE(Follows(kLastName));
    // IDM_END_IDENTIFY is the Alt+Q command.
    gui::PostEvent(gui::Event{gui::EventMenu, IDM_END_IDENTIFY, 0, WIN_MAIN});
    EXPECT_TRUE(Pump(3000, [] { return !IdentifyWorkerRunning(); }));
    EXPECT_EQ(0, gui::GetState(IDC_IDENTIFY_BUTTON));

    // Switched on again for the other session before the old worker saw the
    // release: one worker, following the new window.
    gui::SetState(IDC_OBJECT_TREE, IndexOf(L"/app/con[0]/ses[1]/wnd[0]/usr"));
    DispatchQueuedEvents();
    ClickToggle();
    ASSERT_TRUE(Follows(L"/app/con[0]/ses[1]/wnd[0]/usr/tabsTABSTRIP/tabpSU01\\TAB1/ssubMAINAREA:SAPLSUU5:0101/"
                        L"txtSUID_ADDR-NAME_LAST"));
    // The toggle is released and, without waiting for the old worker to stop, pressed again for
    // window 0. Exactly one worker must then follow session 0.
    ClickToggle();
    gui::SetState(IDC_OBJECT_TREE, IndexOf(kWindow0));
    DispatchQueuedEvents();
    ClickToggle();
    EXPECT_EQ(1, gui::GetState(IDC_IDENTIFY_BUTTON));
    EXPECT_TRUE(Follows(kLastName));
    ClickToggle();
    // A final release; the worker has to stop before TearDown checks the objects.
    EXPECT_TRUE(Pump(3000, [] { return !IdentifyWorkerRunning(); }));
}

} // namespace
