// The scan, the running object table reads, the Analyzer page's tree, details,
// find and copy, and flashing, against the stand-in in its own process.
#include "app/Ids.h"
#include "AnalyzerHarness.h"

#include "app/RotList.h"
#include "common/Clipboard.h"

using namespace analyzer_test;
using sapgui_standin::StandInClient;
using test_support::DispatchQueuedEvents;

namespace {

// An id that holds a single quote, "$0027" and a backslash. It has to reach SAP GUI and the tree
// exactly as written, with no escape decoded.
const std::wstring kQuoted = L"/app/con[0]/ses[0]/wnd[0]/usr/txt'Q$0027\\B";
// A field nested in boxOUTER; both ids contain "outer", so find next moves from the box to this
// field.
const std::wstring kInner = L"/app/con[0]/ses[0]/wnd[0]/usr/boxOUTER/txtINNER";

// Returns the first record index whose id matches, or -1; it is equal to the tree item index.
int IndexOf(const std::wstring& id) {
    for (size_t i = 0; i < ObjectList.size(); ++i)
        if (ObjectList[i].Id == id) return static_cast<int>(i);
    return -1;
}

// The texts of all items of a list-like control, in order.
std::vector<std::wstring> Items(int control) {
    std::vector<std::wstring> items;
    for (int i = 0; i < gui::CountItems(control); ++i) items.push_back(gui::GetItemText(control, i));
    return items;
}

std::wstring ClipboardText() { return GetClipboardText(nullptr); }

// Polls the stand-in's highlight from its own thread while `action` runs.
std::vector<std::wstring> HighlightsDuring(StandInClient& client, const std::function<void()>& action) {
    std::atomic<bool> done{false};
    std::vector<std::wstring> seen;
    std::thread poll([&] {
        while (!done) {
            for (auto& id : client.Highlighted())
                if (std::find(seen.begin(), seen.end(), id) == seen.end()) seen.push_back(id);
            Sleep(30);
        }
    });
    action();
    done = true;
    // Ends within one round: the poll makes no call of the program, and the
    // stand-in answers its requests or gives up on them within 30 s.
    poll.join();
    return seen;
}

// The window is built once per suite, and each test object gets its own ComInit. SetUp puts the
// hint flag back to 1 because a test that answers No turns it to 0.
class AnalyzerScan : public ::testing::Test {
protected:
    static void SetUpTestSuite() { BuildTestWindow(); }
    void SetUp() override { ShowServerInstancesHint = 1; }
    ComInit com;
};

TEST_F(AnalyzerScan, NoSapGuiGivesAnEmptyListEmptyFieldsAndNoBox) {
    ASSERT_EQ(0, CountRotEntries(L"SAPGUI"));
    ASSERT_EQ(0, CountRotEntries(L"SAPGUISERVER"));
    // Any "Important Hint" box is answered No and its text recorded; an empty record shows that no
    // box appeared.
    BoxWatcher boxes(L"Important Hint", IDNO);
    // Stale texts are set so the test can see the refresh clear them.
    gui::StatusBarText(IDC_STATUSBAR, 2, L"stale");
    gui::StatusBarText(IDC_STATUSBAR, 3, L"stale");
    RefreshHierarchyView();
    EXPECT_TRUE(ObjectList.empty());
    EXPECT_EQ(0, gui::CountItems(IDC_OBJECT_TREE));
    EXPECT_EQ(L"", gui::GetStatusBarText(IDC_STATUSBAR, 1));
    EXPECT_EQ(L"", gui::GetStatusBarText(IDC_STATUSBAR, 2));
    EXPECT_EQ(L"", gui::GetStatusBarText(IDC_STATUSBAR, 3));
    EXPECT_EQ(L"Ready", gui::GetStatusBarText(IDC_STATUSBAR, 0));
    EXPECT_EQ(0, gui::GetState(IDC_SCAN_PROGRESS));
    // Even with nothing found, the recorder chooser keeps its single empty item.
    EXPECT_EQ(std::vector<std::wstring>{L""}, Items(IDC_SESSION_COMBO));
    EXPECT_TRUE(Items(IDC_DUMP_SESSION_COMBO).empty());
    EXPECT_TRUE(Items(IDC_COMPARE_SOURCE_COMBO).empty());
    // The refresh ran to its end: a box would have been seen.
    EXPECT_TRUE(boxes.Texts().empty());
    EXPECT_EQ(ObjectList.size(), 0u);
    // Nothing to act on: the commands do nothing.
    CopyObjectId();
    ShowObjectDetails(gui::TypeChange);
    EXPECT_EQ(L"", gui::GetText(IDC_ID_FIELD));
    // An empty text becomes "No entries available"; any other text comes back unchanged.
    EXPECT_EQ(L"No entries available", RotListText(L""));
    EXPECT_EQ(L"A\r\nB\r\n", RotListText(L"A\r\nB\r\n"));
    EXPECT_EQ(0, AutoCom_LiveObjectCount());
}

TEST_F(AnalyzerScan, TwoRootsInOrderWithoutBusyOrInfolessSessions) {
    StandInClient client;
    ASSERT_TRUE(client.Start(OwnFixture(L"roots.xml"))) << Narrow(client.LastError());
    auto model = LoadModel(OwnFixture(L"roots.xml"));
    ASSERT_TRUE(model);
    std::vector<ScriptingObject> expected;
    AppendRoot(expected, *model, 0);
    AppendRoot(expected, *model, 1);
    // The scan numbers records across both roots, so Num is set to the position in the combined
    // list, counting from 1.
    for (size_t i = 0; i < expected.size(); ++i) expected[i].Num = static_cast<int32_t>(i + 1);

    BoxWatcher boxes(L"Important Hint", IDNO);
    RefreshHierarchyView();
    ExpectList(expected, ObjectList);
    EXPECT_TRUE(boxes.Texts().empty());
    EXPECT_EQ(L"Version 7700.3", gui::GetStatusBarText(IDC_STATUSBAR, 1));
    EXPECT_EQ(L"SAPGUI", gui::GetStatusBarText(IDC_STATUSBAR, 2));
    EXPECT_EQ(L"SAPGUISERVER (1)", gui::GetStatusBarText(IDC_STATUSBAR, 3));
    EXPECT_EQ(L"Ready", gui::GetStatusBarText(IDC_STATUSBAR, 0));
    // Records with system names BSY or NOI, the busy and infoless sessions of the test name, must
    // not appear.
    for (const auto& r : ObjectList) {
        EXPECT_NE(L"BSY", r.SystemName);
        EXPECT_NE(L"NOI", r.SystemName);
    }
    // Shells keep no text; the escape-like id came through unchanged.
    EXPECT_EQ(L"", ObjectList[IndexOf(L"/app/con[0]/ses[0]/wnd[0]/usr/shell")].Text);
    EXPECT_EQ(L"", ObjectList[IndexOf(L"/app/con[0]/ses[0]/wnd[0]/usr/cntl")].Text);
    ASSERT_GE(IndexOf(kQuoted), 0);

    // Tree: one item per record, same order, data = Num, sublevel = Level.
    ASSERT_EQ(static_cast<int>(ObjectList.size()), gui::CountItems(IDC_OBJECT_TREE));
    for (size_t i = 0; i < ObjectList.size(); ++i) {
        EXPECT_EQ(TreeItemText(ObjectList[i]), gui::GetItemText(IDC_OBJECT_TREE, static_cast<int>(i)));
        EXPECT_EQ(ObjectList[i].Num, gui::GetItemData(IDC_OBJECT_TREE, static_cast<int>(i)));
        EXPECT_EQ(ObjectList[i].Level, gui::ItemSublevel(IDC_OBJECT_TREE, static_cast<int>(i)));
    }
    EXPECT_EQ(L"txt'Q$0027\\B", gui::GetItemText(IDC_OBJECT_TREE, IndexOf(kQuoted)));
    // After the scan nothing is selected, yet the current record is the last one.
    EXPECT_EQ(-1, gui::GetState(IDC_OBJECT_TREE));
    EXPECT_EQ(static_cast<int>(ObjectList.size()) - 1, CurrentRecordIndex());

    // Choosers.
    const std::vector<std::wstring> sessions = {
        L"/app/con[0]/ses[0]/wnd[0] = ABC(1)", L"/app/con[0]/ses[3]/wnd[0] = ABC(4)",
        L"/app/con[0]/ses[3]/wnd[1] = ABC(4)", L"/app/con[0]/ses[0]/wnd[0] = NWB(1) (NWBC)"};
    // The screen entries are the session entries with program and screen number appended; only the
    // session entries mark the NWBC root with "(NWBC)". Both compare choosers hold the same list,
    // and the recorder chooser holds the sessions after an empty item.
    const std::vector<std::wstring> screens = {
        L"/app/con[0]/ses[0]/wnd[0] = ABC(1) SAPMTEST 100", L"/app/con[0]/ses[3]/wnd[0] = ABC(4) SAPMOTHER 400",
        L"/app/con[0]/ses[3]/wnd[1] = ABC(4) SAPMOTHER 400", L"/app/con[0]/ses[0]/wnd[0] = NWB(1) SAPMNWBC 10"};
    EXPECT_EQ(sessions, Items(IDC_DUMP_SESSION_COMBO));
    EXPECT_EQ(screens, Items(IDC_COMPARE_SOURCE_COMBO));
    EXPECT_EQ(screens, Items(IDC_COMPARE_TARGET_COMBO));
    std::vector<std::wstring> recorder = {L""};
    recorder.insert(recorder.end(), sessions.begin(), sessions.end());
    EXPECT_EQ(recorder, Items(IDC_SESSION_COMBO));

    auto stats = WaitForNoObjects(client);
    EXPECT_EQ(0, stats.liveObjects);
    EXPECT_EQ(0, stats.outstandingRefs);
    EXPECT_EQ(0, AutoCom_LiveObjectCount());

    // --- details of the selected item, for every tree event ---
    gui::SetState(IDC_OBJECT_TREE, IndexOf(L"/app/con[0]/ses[0]/wnd[0]/usr/shell"));
    // The detail fields follow the tree's selection event, so the test pumps until the ID field
    // shows the new id.
    ASSERT_TRUE(Pump(3000, [] { return gui::GetText(IDC_ID_FIELD) == L"/app/con[0]/ses[0]/wnd[0]/usr/shell"; }));
    EXPECT_EQ(L"GuiShell (122) - SubType: GridView", gui::GetText(IDC_TYPE_FIELD));
    // A handle of -2 shows in decimal and as a 64-bit hexadecimal value after "$".
    EXPECT_EQ(L"-2 ($FFFFFFFFFFFFFFFE)", gui::GetText(IDC_HANDLE_FIELD));
    EXPECT_EQ(L"ABC", gui::GetText(IDC_SID_VALUE));
    EXPECT_EQ(L"1", gui::GetText(IDC_SESSION_VALUE));
    EXPECT_EQ(L"100", gui::GetText(IDC_CLIENT_VALUE));
    EXPECT_EQ(L"TESTER", gui::GetText(IDC_USER_VALUE));
    EXPECT_EQ(L"0", gui::GetText(IDC_NWBC_VALUE));
    EXPECT_EQ(L"380", gui::GetText(IDC_SCREEN_LEFT_FIELD)); // 60 + 0 + 320
    EXPECT_EQ(L"160", gui::GetText(IDC_SCREEN_TOP_FIELD));  // 50 + 60 + 50
    EXPECT_EQ(0, gui::GetState(IDC_CHANGEABLE_CHECK));
    gui::SetState(IDC_OBJECT_TREE, IndexOf(kQuoted));
    ASSERT_TRUE(Pump(3000, [] { return gui::GetText(IDC_ID_FIELD) == kQuoted; }));
    EXPECT_EQ(L"quoted", gui::GetText(IDC_TEXT_FIELD));
    EXPECT_EQ(L"GuiTextField (31)", gui::GetText(IDC_TYPE_FIELD));
    EXPECT_EQ(L"Quoted field", gui::GetText(IDC_TOOLTIP_FIELD));
    EXPECT_EQ(1, gui::GetState(IDC_CHANGEABLE_CHECK));
    EXPECT_EQ(0, gui::GetState(IDC_CONTAINER_TYPE_CHECK));
    // Selecting a tree item also makes it the current record.
    EXPECT_EQ(IndexOf(kQuoted), CurrentRecordIndex());
    gui::SetState(IDC_OBJECT_TREE, static_cast<int>(ObjectList.size()) - 1);
    // The last record belongs to the NWBC root, so its NWBC field reads 1 and its SID reads NWB.
    ASSERT_TRUE(Pump(3000, [] { return gui::GetText(IDC_NWBC_VALUE) == L"1"; }));
    EXPECT_EQ(L"NWB", gui::GetText(IDC_SID_VALUE));

    // --- copy id ---
    gui::SetState(IDC_OBJECT_TREE, IndexOf(kQuoted));
    DispatchQueuedEvents();
    // Copying the id also releases the identify toggle, and the full id lands on the clipboard.
    gui::SetState(IDC_IDENTIFY_BUTTON, 1);
    CopyObjectId();
    EXPECT_EQ(0, gui::GetState(IDC_IDENTIFY_BUTTON));
    EXPECT_EQ(kQuoted, ClipboardText());

    // --- find and find next: blanks trimmed, lower case, six fields, no wrap ---
    {
        // beforeClose fills the box's edit control 1000 and then closes with IDOK; Texts records
        // the prompt.
        BoxWatcher find(L"Find Object", IDOK);
        find.beforeClose = [](HWND box) { SetDlgItemTextW(box, 1000, L"  OUTER "); };
        FindObject();
        ASSERT_EQ(1u, find.Texts().size());
        EXPECT_EQ(L"Text to be found", find.Texts()[0]);
    }
    // "  OUTER " is kept trimmed and lower-cased; the first match is boxOUTER, which becomes both
    // the current record and the selection.
    EXPECT_EQ(L"outer", SearchText());
    const int outer = IndexOf(L"/app/con[0]/ses[0]/wnd[0]/usr/boxOUTER");
    EXPECT_EQ(outer, CurrentRecordIndex());
    EXPECT_EQ(outer, gui::GetState(IDC_OBJECT_TREE));
    FindNextObject();
    EXPECT_EQ(IndexOf(kInner), CurrentRecordIndex());
    EXPECT_EQ(IndexOf(kInner), gui::GetState(IDC_OBJECT_TREE));
    FindNextObject(); // nothing further: stays
    EXPECT_EQ(IndexOf(kInner), CurrentRecordIndex());
    {
        BoxWatcher find(L"Find Object", IDOK);
        find.beforeClose = [](HWND box) { SetDlgItemTextW(box, 1000, L"nowhere"); };
        // A search with no match leaves the current record on the last record.
        FindObject();
    }
    EXPECT_EQ(static_cast<int>(ObjectList.size()) - 1, CurrentRecordIndex());
    {
        BoxWatcher find(L"Find Object", IDOK);
        find.beforeClose = [](HWND box) { SetDlgItemTextW(box, 1000, L"   "); };
        FindObject();
    }
    // A blank entry clears the search text; find next with no search text then leaves the index at
    // 0.
    EXPECT_EQ(L"", SearchText());
    SetCurrentRecordIndex(0);
    FindNextObject();
    EXPECT_EQ(0, CurrentRecordIndex());
    {
        BoxWatcher find(L"Find Object", IDCANCEL);
        find.beforeClose = [](HWND box) { SetDlgItemTextW(box, 1000, L"outer"); };
        FindObject();
    }
    // Cancel leaves the search text empty even though "outer" was typed.
    EXPECT_EQ(L"", SearchText());
    // The queued selection events are dispatched before the flash tests so that none of them fires
    // during one.
    DispatchQueuedEvents();

    // --- flash: an id with a quote, "$" and a backslash is found and flashed ---
    client.ClearCallLog();
    DWORD start = GetTickCount();
    // A flash of 700 ms must highlight only this id, last at least 650 ms to allow for timer
    // granularity, and leave nothing highlighted. The log must hold exactly two Visualize calls on
    // the id that ended in "\tok".
    auto seen = HighlightsDuring(client, [] { VisualizeObject(kQuoted, 700, 0); });
    DWORD took = GetTickCount() - start;
    EXPECT_EQ(std::vector<std::wstring>{kQuoted}, seen);
    EXPECT_GE(took, 650u);
    EXPECT_TRUE(client.Highlighted().empty());
    int visualizeCalls = 0;
    for (auto& line : client.CallLog())
        if (line.rfind(kQuoted + L"\tVisualize\t", 0) == 0 && line.size() > 3 &&
            line.compare(line.size() - 3, 3, L"\tok") == 0)
            ++visualizeCalls;
    EXPECT_EQ(2, visualizeCalls);

    // An id SAP GUI does not know: no wait, no highlight.
    start = GetTickCount();
    VisualizeObject(L"/app/con[0]/ses[0]/wnd[0]/usr/txtGONE", 1024, 0);
    EXPECT_LT(GetTickCount() - start, 900u);
    // The NWBC flag binds "SAPGUISERVER" only.
    seen = HighlightsDuring(client, [] { VisualizeObject(L"/app/con[0]/ses[0]/wnd[0]/usr", 400, 1); });
    EXPECT_EQ(std::vector<std::wstring>{L"/app/con[0]/ses[0]/wnd[0]/usr"}, seen);

    // --- right click: a non-window item ends identify mode and flashes 1024 ms ---
    gui::SetState(IDC_OBJECT_TREE, IndexOf(kInner));
    DispatchQueuedEvents();
    gui::SetState(IDC_IDENTIFY_BUTTON, 1);
    start = GetTickCount();
    seen = HighlightsDuring(client, [] {
        // The right click is posted as the tree control's event; for a non-window item it releases
        // identify mode and flashes for 1024 ms, so at least 1000 ms pass.
        gui::PostEvent(gui::Event{gui::EventControl, IDC_OBJECT_TREE, gui::TypeRightClick, WIN_MAIN});
        DispatchQueuedEvents();
    });
    took = GetTickCount() - start;
    EXPECT_EQ(std::vector<std::wstring>{kInner}, seen);
    EXPECT_GE(took, 1000u);
    EXPECT_EQ(0, gui::GetState(IDC_IDENTIFY_BUTTON));

    stats = WaitForNoObjects(client);
    EXPECT_EQ(0, stats.liveObjects);
    EXPECT_EQ(0, stats.outstandingRefs);
    EXPECT_EQ(0, AutoCom_LiveObjectCount());

    // --- running object table reads ---
    EXPECT_EQ(1, CountRotEntries(L"sapgui"));
    EXPECT_EQ(1, CountRotEntries(L"SapGuiServer"));
    EXPECT_EQ(0, CountRotEntries(L"SAPGUISERVER1"));
    EXPECT_EQ(0, CountRotEntries(L"SAPGU"));
    std::wstring list = ListRotEntries();
    // Each name sits on its own line ending in CRLF; prepending CRLF lets the first line match the
    // same pattern.
    EXPECT_NE(std::wstring::npos, (L"\r\n" + list).find(L"\r\nSAPGUI\r\n")) << Narrow(list);
    EXPECT_NE(std::wstring::npos, (L"\r\n" + list).find(L"\r\nSAPGUISERVER\r\n")) << Narrow(list);
    EXPECT_EQ(L"\r\n", list.substr(list.size() - 2));
    // Called with no argument, RotListText gives the same list.
    EXPECT_EQ(list, RotListText());
    {
        BoxWatcher box(L"ROT - List of DisplayNames", IDOK);
        ShowRotList();
        ASSERT_EQ(1u, box.Texts().size());
    }
    // The second argument picks the n-th matching entry, counting from 1; the object counts as one
    // live AutoCom object until released. There is only one server entry, so 2 gives null.
    AutoComObject* server = GetRotObject(L"sapguiserver", 1);
    ASSERT_TRUE(server);
    EXPECT_EQ(1, AutoCom_LiveObjectCount());
    // The property path uses call syntax with parentheses; the engine's id is "/app".
    AutoComObject* engine = static_cast<AutoComObject*>(server->GetObjectProperty(L"GetScriptingEngine()"));
    ASSERT_TRUE(engine);
    EXPECT_EQ(L"/app", engine->GetStringProperty(L"Id()"));
    engine->Release();
    server->Release();
    EXPECT_EQ(0, AutoCom_LiveObjectCount());
    EXPECT_EQ(nullptr, GetRotObject(L"SAPGUISERVER", 2));
    EXPECT_EQ(nullptr, GetRotObject(L"NOSUCHENTRY", 1));
    EXPECT_EQ(0, AutoCom_LiveObjectCount());
    EXPECT_TRUE(client.Stop());
}

TEST_F(AnalyzerScan, SeveralServerEntriesAskOnceNoAndScanTheFirstOnly) {
    StandInClient client;
    ASSERT_TRUE(client.Start(OwnFixture(L"servers.xml"))) << Narrow(client.LastError());
    auto model = LoadModel(OwnFixture(L"servers.xml"));
    ASSERT_TRUE(model);
    const std::wstring hint =
        L"2 instances of SAPGUISERVER are running,\r\nbut only the first entry of the ROT will be analysed.\r\n\r\n"
        L"Show this message again?";

    // The first bound entry decides which fixture root is expected.
    std::wstring firstSystem;
    {
        // Which server entry the ROT lists first is not fixed, so the system name of the first
        // entry is read. Only the fixture roots with that system name are expected.
        AutoComObject* first = GetRotObject(L"SAPGUISERVER", 1);
        ASSERT_TRUE(first);
        AutoComObject* engine = static_cast<AutoComObject*>(first->GetObjectProperty(L"GetScriptingEngine()"));
        ASSERT_TRUE(engine);
        firstSystem = engine->GetStringProperty(L"Children(0 As Long)\\Children(0 As Long)\\Info()\\SystemName()");
        engine->Release();
        first->Release();
    }
    std::vector<ScriptingObject> expected;
    // A root matches when the first session of its first connection has the system name read
    // above.
    for (size_t i = 0; i < model->roots.size(); ++i)
        if (model->roots[i].engine->children[0]->children[0]->info.systemName == firstSystem)
            AppendRoot(expected, *model, i);
    ASSERT_FALSE(expected.empty()) << Narrow(firstSystem);

    {
        // Answering Yes keeps the hint flag at 1, No sets it to 0, and after that no box appears.
        BoxWatcher yes(L"Important Hint", IDYES);
        RefreshHierarchyView();
        EXPECT_EQ(std::vector<std::wstring>{hint}, yes.Texts());
    }
    EXPECT_EQ(1, ShowServerInstancesHint);
    ExpectList(expected, ObjectList);
    // Only server entries exist, so every record is marked NWBC. Status field 2 is empty (no
    // SAPGUI entry), and field 3 shows the count 2.
    for (auto& r : ObjectList) EXPECT_EQ(1, r.IsNwbc);
    EXPECT_EQ(L"", gui::GetStatusBarText(IDC_STATUSBAR, 2));
    EXPECT_EQ(L"SAPGUISERVER (2)", gui::GetStatusBarText(IDC_STATUSBAR, 3));
    EXPECT_EQ(L"Version 7700.5", gui::GetStatusBarText(IDC_STATUSBAR, 1));
    EXPECT_EQ(L"Version 7700.5", GetScriptingVersion());
    {
        BoxWatcher no(L"Important Hint", IDNO);
        RefreshHierarchyView();
        EXPECT_EQ(std::vector<std::wstring>{hint}, no.Texts());
    }
    EXPECT_EQ(0, ShowServerInstancesHint);
    {
        BoxWatcher none(L"Important Hint", IDNO);
        RefreshHierarchyView();
        EXPECT_TRUE(none.Texts().empty());
    }
    ExpectList(expected, ObjectList);
    auto stats = WaitForNoObjects(client);
    EXPECT_EQ(0, stats.liveObjects);
    EXPECT_EQ(0, stats.outstandingRefs);
    EXPECT_EQ(0, AutoCom_LiveObjectCount());
    EXPECT_TRUE(client.Stop());
}

} // namespace
