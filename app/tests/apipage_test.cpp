// The "Scripting API" page, the About window and the roll-up on real windows,
// driven through the real event loop.
#include "app/AboutWindow.h"
#include "app/AnalyzerPage.h"
#include "app/ApiList.h"
#include "app/ApiPage.h"
#include "app/EventLoop.h"
#include "app/Globals.h"
#include "app/Ids.h"
#include "app/MainProgram.h"
#include "app/MainWindow.h"
#include "app/RecorderPage.h"
#include "app/Settings.h"
#include "app/tests/EventLoopRun.h"
#include "app/tests/TestPages.h"
#include "testsupport/TestFolder.h"
#include "gui/Gui.h"
#include "testsupport/FileDialogs.h"
#include "testsupport/TestSupport.h"
#include "scripts/LanguageTable.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include "testsupport/RealInput.h"

#include <atomic>
#include <cmath>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// Google Test prints an ApiTreeItem in a failed comparison through this overload, as {level,
// "text", image}, so a mismatch between two tree vectors shows which item differs.
void PrintTo(const ApiTreeItem& item, std::ostream* os) {
    std::string text;
    for (wchar_t c : item.text) text += c < 128 ? static_cast<char>(c) : '?';
    *os << "{" << item.level << ", \"" << text << "\", " << item.image << "}";
}

namespace {

// Every case the page must get right, in the type library text's own form.
const std::wstring EdgeCaseText =
    L";[App.One];[Dummy.App];[Zeta.X];"
    L"{Class Zeta (IZeta)};Property Text As BStr;"
    L"{Class Alpha (IAlpha)};Property TextField As BStr;Property Text As BStr;"
    L"Method queryinterface([in]riid As UserDefined) As Void;METHOD AddRef() As UI4;method Release() As UI4;"
    L"Method GetTypeInfoCount([out]n As UInt) As Void;Method GETTYPEINFO(i As UInt) As Void;"
    L"Method GetIDsOfNames(x As I1) As Void;Method Invoke(d As I4) As Void;Method InvokeX() As Void;"
    L"{Class beta (IBeta)};Property Get Text() As BStr;Property Set Text([in]RHS As BStr) As Void;"
    L"{Interface IEmpty};"
    L"{Enumeration Shade};Const Gr\u00F6\u00DFe = 0;Property Odd As Long;"
    L"{Interface IHelper};Method Help() As Void;"
    L"{Interface ILast};";

// The class tree the page must show for EdgeCaseText: groups at level 0 and their lines at level
// 1, with images 49 for classes, 47 for methods, 48 for properties, 45 for the enumeration, 44 for
// its constant and -1 for ProgIDs and interfaces. Classes come in case-blind order (Alpha, beta,
// Zeta) and members sorted within each. The eight methods whose names differ from QueryInterface,
// AddRef and the like only in case are gone, while InvokeX stays. Each of the text's three ProgIDs
// gets its own "ProgIDs" group at the place shown.
const std::vector<ApiTreeItem> EdgeCaseClassTree = {
    {0, L"ProgIDs", -1},
    {1, L"App.One", -1},
    {0, L"Class Alpha (IAlpha)", 49},
    {1, L"Method InvokeX() As Void", 47},
    {1, L"Property Text As BStr", 48},
    {1, L"Property TextField As BStr", 48},
    {0, L"Class beta (IBeta)", 49},
    {1, L"Property Get Text() As BStr", 48},
    {1, L"Property Set Text([in]RHS As BStr) As Void", 48},
    {0, L"Class Zeta (IZeta)", 49},
    {1, L"Property Text As BStr", 48},
    {0, L"ProgIDs", -1},
    {1, L"Dummy.App", -1},
    {0, L"Enumeration Shade", 45},
    {1, L"Const Gr\u00F6\u00DFe = 0", 44},
    {1, L"Property Odd As Long", 48},
    {0, L"Interface IEmpty", -1},
    {0, L"Interface IHelper", -1},
    {1, L"Method Help() As Void", 47},
    {0, L"Interface ILast", -1},
    {0, L"ProgIDs", -1},
    {1, L"Zeta.X", -1},
};

// Text of class Zeta sorts after TextField of class Alpha: Text gets two runs.
const std::vector<ApiTreeItem> EdgeCaseMemberTree = {
    {0, L"InvokeX", 47},      {1, L"Alpha (IAlpha)", 49}, {0, L"Text", 48},      {1, L"Alpha (IAlpha)", 49},
    {1, L"beta (IBeta)", 49}, {1, L"beta (IBeta)", 49},   {0, L"TextField", 48}, {1, L"Alpha (IAlpha)", 49},
    {0, L"Text", 48},         {1, L"Zeta (IZeta)", 49},
};

// One row per level-1 item, with columns group;member name;kind;full line and a ';' after the last
// one. ProgID rows leave name and kind empty, every line under the enumeration gets the kind
// "Const", and a group without lines still gets a row of empty fields. The literal is split after
// \xDF because the following "e" is a hex digit that would otherwise become part of the escape.
const std::string EdgeCaseCsv = "Class Name;Method Name;Type;Interface\r\n"
                                "ProgIDs;;;App.One;\r\n"
                                "Class Alpha (IAlpha);InvokeX;Method;Method InvokeX() As Void;\r\n"
                                "Class Alpha (IAlpha);Text;Property;Property Text As BStr;\r\n"
                                "Class Alpha (IAlpha);TextField;Property;Property TextField As BStr;\r\n"
                                "Class beta (IBeta);Text;Property;Property Get Text() As BStr;\r\n"
                                "Class beta (IBeta);Text;Property;Property Set Text([in]RHS As BStr) As Void;\r\n"
                                "Class Zeta (IZeta);Text;Property;Property Text As BStr;\r\n"
                                "ProgIDs;;;Dummy.App;\r\n"
                                "Enumeration Shade;;Const;Const Gr\xF6\xDF"
                                "e = 0;\r\n"
                                "Enumeration Shade;;Const;Property Odd As Long;\r\n"
                                "Interface IEmpty;;;;\r\n"
                                "Interface IHelper;;;Method Help() As Void;\r\n"
                                "Interface ILast;;;;\r\n"
                                "ProgIDs;;;Zeta.X;\r\n";

// Reads every item of the tree control in index order as (sublevel, text, image), the same form as
// the expected vectors above, so a whole tree is compared in one EXPECT_EQ.
std::vector<ApiTreeItem> treeItems(int tree) {
    std::vector<ApiTreeItem> items;
    for (int i = 0; i < gui::CountItems(tree); ++i)
        items.push_back({gui::ItemSublevel(tree, i), gui::GetItemText(tree, i), gui::ItemImage(tree, i)});
    return items;
}

// Returns the first index whose sublevel and text both match, or -1 when there is none; the
// callers check the result with ASSERT_GE before they use it.
int findItem(int tree, int level, const std::wstring& text) {
    for (int i = 0; i < gui::CountItems(tree); ++i)
        if (gui::ItemSublevel(tree, i) == level && gui::GetItemText(tree, i) == text) return i;
    return -1;
}

// Asks the tree view for its caret (selected) item directly, bypassing the gui layer; the result
// is null when nothing is selected, which the class-tree search test relies on.
HTREEITEM caretItem(int tree) {
    return reinterpret_cast<HTREEITEM>(SendMessageW(gui::ControlHandle(tree), TVM_GETNEXTITEM, TVGN_CARET, 0));
}

// Reads only the TVIS_EXPANDED bit of the item's state, so other state bits such as selection do
// not affect the answer.
bool isExpanded(HWND tree, HTREEITEM item) { return TreeView_GetItemState(tree, item, TVIS_EXPANDED) & TVIS_EXPANDED; }

// A left double click on the text of a tree's item, as the mouse sends it.
void doubleClickItem(int tree, int index) {
    // Selecting the item first makes it the caret, so its rectangle can be taken and the click can
    // be aimed at it.
    gui::SetState(tree, index);
    HWND h = gui::ControlHandle(tree);
    RECT r{};
    HTREEITEM item = caretItem(tree);
    // TRUE asks for the rectangle of the text alone, so the click lands on the label and not on
    // the indent or the expand button.
    TreeView_GetItemRect(h, item, &r, TRUE);
    LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    // The messages are posted and not sent, so they wait in the queue in the system's double-click
    // order until runLoop hands them to the program's own loop.
    PostMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(h, WM_LBUTTONUP, 0, at);
    PostMessageW(h, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
    PostMessageW(h, WM_LBUTTONUP, 0, at);
}

std::wstring clipboardText() {
    std::wstring text;
    // A marker text instead of an empty string, so a clipboard that cannot be opened shows up as a
    // failed comparison and not as "nothing copied".
    if (!OpenClipboard(nullptr)) return L"<clipboard not opened>";
    // Without Unicode text on the clipboard the result stays empty.
    if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
        if (auto* p = static_cast<const wchar_t*>(GlobalLock(h))) {
            text = p;
            GlobalUnlock(h);
        }
    }
    CloseClipboard();
    return text;
}

void putClipboard(const std::wstring& text) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    // The size includes the terminating null, so a reader of CF_UNICODETEXT finds the end of the
    // text.
    HGLOBAL m = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
    memcpy(GlobalLock(m), text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    GlobalUnlock(m);
    // After SetClipboardData the clipboard owns the memory, which is why it is neither freed nor
    // touched here.
    SetClipboardData(CF_UNICODETEXT, m);
    CloseClipboard();
}

// The "Recorder" page's language toggles, as that page makes them.
void recorderToggles() {
    // The double-click tests set these toggles one at a time and expect the copied comment prefix
    // to follow whichever one is pressed.
    gui::AddPanelPage(IDC_PANEL, L"Recorder");
    int x = 5;
    for (const LanguageInfo& row : LanguageTable) {
        // One toggle per LanguageTable row, each 24 pixels wide and placed 26 pixels to the right
        // of the previous one.
        gui::ButtonControl(ToggleOf(row.language), x, 5, 24, 24, L"", gui::ButtonToggle);
        x += 26;
    }
    gui::CloseControlList();
}

// The answer of the stubbed export dialog; an empty string or blanks stand for a cancelled dialog.
std::wstring exportPath;
std::wstring answerExportDialog() { return exportPath; }

class ApiPage : public ::testing::Test {
protected:
    // Runs once for the whole suite, before any window is built.
    static void SetUpTestSuite() { ASSERT_TRUE(gui::Initialise(GetModuleHandleW(nullptr))); }

    void SetUp() override {
        // The program folder is the test's own folder, so the settings file, the Recorder file and
        // the help files live in it.
        SetProgramFolder(folder.path());
        CreateProcessLists();
        PresetProcessValues();
        // The page builders are replaced for each test: a bare Analyzer page, the Recorder toggles
        // and the real API page filled by FillApiTrees.
        ClearPageBuilders();
        PageLaidOutBy(LayoutAnalyzerPage).build = [] {
            gui::AddPanelPage(IDC_PANEL, L"Analyzer");
            gui::CloseControlList();
        };
        PageLaidOutBy(LayoutRecorderPage).build = recorderToggles;
        PageLaidOutBy(LayoutApiPage).build = FillApiTrees;
        // The openers only record what they were asked to open, so no document or help window
        // appears during a test; the list is cleared for each test.
        Openers = {recordShell, recordHelp};
        opened.clear();
        ApiExportDialog = answerExportDialog;
    }

    void TearDown() override {
        // The About window is closed before the main window, then the queue is drained so that no
        // message from these windows reaches the next test.
        if (gui::WindowHandle(WIN_ABOUT)) gui::CloseWindow(WIN_ABOUT);
        if (gui::WindowHandle(WIN_MAIN)) CloseMainWindow();
        drain();
        // The real openers and export dialog are put back, so nothing outside this suite sees the
        // stubs.
        Openers = {ShellOpenDocument, ShowHelpDocument};
        ApiExportDialog = RunApiExportDialog;
        SetProgramFolder(L"");
    }

    // Window 0 with the page built from `text` (and the Recorder page's toggles with `recorder`).
    void build(const std::wstring& text = EdgeCaseText, bool recorder = true, const std::string& ini = "") {
        // A Recorder file in the program folder makes the window get the Recorder page; without it
        // the API page is page 1, as one test checks.
        if (recorder) folder.write(L"Recorder.exe", "MZ");
        // The default settings fix the window at 700 by 560, so layouts are the same in every run;
        // an ini given by the caller replaces this whole text.
        folder.write(L"Velquin.ini", ini.empty() ? "[ProgramConfiguration]\r\nWindowPosWidth=700\r\n"
                                                   "WindowPosHeight=560\r\n"
                                                 : ini);
        // The list as start-up would build it (BuildApiList leaves it alone without a
        // library); BuildApiList itself is tested with real libraries.
        ApiList = SplitTypeLibraryText(text);
        // The build stops the test when BuildMainWindow does not return 1.
        ASSERT_EQ(BuildMainWindow(), 1);
        showPage(L"Scripting API");
        drain();
    }

    // Selects the panel page with that title; with no page of that title nothing changes.
    static void showPage(const std::wstring& title) {
        for (int i = 0; i < gui::CountPanelPages(IDC_PANEL); ++i)
            if (gui::PanelPageTitle(IDC_PANEL, i) == title) gui::SetState(IDC_PANEL, i);
    }

    // Runs the real event loop over what is queued, then ends it with command 144
    // (posted, so it comes after the input already queued).
    static void runLoop() { test_support::DispatchQueuedMessages(); }
    // Each command is posted to the main window in the order given and then handled by a single
    // run of the loop, after any input already queued.
    static void runCommands(std::initializer_list<int> commands) {
        for (int c : commands) PostMessageW(gui::WindowHandle(WIN_MAIN), WM_COMMAND, MAKEWPARAM(c, 0), 0);
        runLoop();
    }

    // Runs the real event loop until `done` holds (checked between events), then ends it.
    static void runUntil(const std::function<bool()>& done) { test_support::RunEventLoopUntil(done, 10000); }

    // Dispatches every pending window message outside the program's loop and then throws away the
    // queued gui events, so the next step starts with empty queues.
    static void drain() {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        gui::Event e;
        while (gui::PollEvent(e)) {
        }
    }

    // The recorders note the kind of opening and the path, e.g. "help C:\...\x.chm", for the tests
    // to compare in order.
    static void recordShell(const std::wstring& f) { opened.push_back(L"shell " + f); }
    static void recordHelp(const std::wstring& f) { opened.push_back(L"help " + f); }
    // Static, because the static recorders above have no object to reach.
    static inline std::vector<std::wstring> opened;

    // A fresh folder for each test, used as the program folder.
    TestFolder folder;
};

TEST_F(ApiPage, TreesShowTheListByClassAndByMember) {
    build();
    EXPECT_EQ(treeItems(IDC_API_CLASS_TREE), EdgeCaseClassTree);
    EXPECT_EQ(treeItems(IDC_API_MEMBER_TREE), EdgeCaseMemberTree);

    // Font 6 on both trees; each keeps its selection shown without the focus.
    for (int tree : {IDC_API_CLASS_TREE, IDC_API_MEMBER_TREE}) {
        HWND h = gui::ControlHandle(tree);
        EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(h, WM_GETFONT, 0, 0)), gui::FontHandle(FNT_API_TREE));
        EXPECT_TRUE(GetWindowLongW(h, GWL_STYLE) & TVS_SHOWSELALWAYS);
    }
    // The page sits after the Recorder page; the splitter holds 202 above 204.
    EXPECT_EQ(gui::PanelPageTitle(IDC_PANEL, 1), L"Recorder");
    EXPECT_EQ(gui::PanelPageTitle(IDC_PANEL, 2), L"Scripting API");
    // GW and GH are the panel's size. The splitter sits at (5,5) and takes GW−17 by GH−40, and the
    // class tree takes 0.66 of GH. For GH 500 the class tree is 330 high and the member tree
    // starts at 330 plus the bar and ends at 460.
    const int GW = gui::ControlWidth(IDC_PANEL), GH = gui::ControlHeight(IDC_PANEL);
    EXPECT_EQ(gui::ControlX(IDC_API_SPLITTER), 5);
    EXPECT_EQ(gui::ControlY(IDC_API_SPLITTER), 5);
    EXPECT_EQ(gui::ControlWidth(IDC_API_SPLITTER), GW - 17);
    EXPECT_EQ(gui::ControlHeight(IDC_API_SPLITTER), GH - 40);
    EXPECT_EQ(gui::ControlHeight(IDC_API_CLASS_TREE), std::lround(GH * 0.66));
    EXPECT_EQ(gui::ControlY(IDC_API_MEMBER_TREE), std::lround(GH * 0.66) + gui::SplitterBar);
    EXPECT_EQ(gui::ControlY(IDC_API_MEMBER_TREE) + gui::ControlHeight(IDC_API_MEMBER_TREE), GH - 40);

    // The layout follows a new panel size; the separator keeps its share of the height.
    LayoutApiPage(GW + 100, GH + 60);
    // The splitter grows by exactly what the panel grew: (GW+100)−17 = GW+83 and (GH+60)−40 =
    // GH+20.
    EXPECT_EQ(gui::ControlWidth(IDC_API_SPLITTER), GW + 83);
    EXPECT_EQ(gui::ControlHeight(IDC_API_SPLITTER), GH + 20);
    EXPECT_EQ(gui::ControlWidth(IDC_API_MEMBER_TREE), GW + 83);
    // The class tree's share of the room below the bar before the resize. For GH 500 that is 330
    // of 460 minus the bar, and the new height must be that fraction of 520 minus the bar.
    const double share = std::lround(GH * 0.66) / double(GH - 40 - gui::SplitterBar);
    EXPECT_EQ(gui::ControlHeight(IDC_API_CLASS_TREE), std::lround(share * (GH + 20 - gui::SplitterBar)));
}

// Both trees stay in sight when the window shrinks from a tall start, and a
// separator the user dragged keeps its place in proportion.
TEST_F(ApiPage, ShrinkingTheWindowKeepsBothTreesInSight) {
    // The window starts 800 high, so each later size is a shrink from a tall start.
    build(EdgeCaseText, true, "[ProgramConfiguration]\r\nWindowPosWidth=700\r\nWindowPosHeight=800\r\n");
    HWND window = gui::WindowHandle(WIN_MAIN);
    RECT tall{};
    GetWindowRect(window, &tall);
    // The window's inner height as the settings give it: the frame keeps its size.
    auto resize = [&](int height) {
        // The outer height shrinks by exactly as much as the settings' height would, so the client
        // area changes by 800−height while the frame keeps its size.
        SetWindowPos(window, nullptr, 0, 0, tall.right - tall.left, tall.bottom - tall.top - (800 - height),
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        drain();
    };
    auto heights = [] {
        return std::pair{gui::ControlHeight(IDC_API_CLASS_TREE), gui::ControlHeight(IDC_API_MEMBER_TREE)};
    };
    const auto [tallUpper, tallLower] = heights();
    ASSERT_GT(tallLower, 0);
    // The upper tree's part of both trees together at the tall start, which every smaller size
    // must keep within 0.01.
    const double share = double(tallUpper) / (tallUpper + tallLower);

    // The sizes shrink step by step down to 200 and then return to 800; at each one both trees
    // must stay visible and, with the bar, fill the splitter exactly.
    for (int height : {600, 400, 200, 800}) {
        SCOPED_TRACE(height);
        resize(height);
        const auto [upper, lower] = heights();
        EXPECT_GT(upper, 0);
        EXPECT_GT(lower, 0);
        EXPECT_EQ(upper + lower + gui::SplitterBar, gui::ControlHeight(IDC_API_SPLITTER));
        EXPECT_NEAR(double(upper) / (upper + lower), share, 0.01);
    }
    // Back at 800 the heights must be the very ones from the start, so rounding at the smaller
    // sizes leaves no drift.
    EXPECT_EQ(heights(), std::pair(tallUpper, tallLower));

    // A drag to a third of the height, as the mouse does it, is kept in proportion.
    HWND splitter = gui::ControlHandle(IDC_API_SPLITTER);
    const int third = (tallUpper + tallLower) / 3;
    // In the splitter's coordinates the bar starts at tallUpper, so a press at tallUpper+1 grabs
    // it. The messages are sent and not posted, so the drag is done before the next line checks
    // the result.
    SendMessageW(splitter, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, tallUpper + 1));
    SendMessageW(splitter, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(50, third + 1));
    SendMessageW(splitter, WM_LBUTTONUP, 0, MAKELPARAM(50, third + 1));
    // Moving the bar to third+1 must leave the class tree exactly third high.
    ASSERT_EQ(gui::ControlHeight(IDC_API_CLASS_TREE), third);
    // At 600 the dragged share must hold within 0.01, and back at 800 the height must be the
    // dragged one again.
    resize(600);
    const auto [upper, lower] = heights();
    EXPECT_GT(upper, 0);
    EXPECT_NEAR(double(upper) / (upper + lower), 1.0 / 3, 0.01);
    resize(800);
    EXPECT_EQ(gui::ControlHeight(IDC_API_CLASS_TREE), third);
}

// Resizing the window lays the page out again with the others.
TEST_F(ApiPage, WindowResizeFollowsThePanel) {
    build();
    HWND w = gui::WindowHandle(WIN_MAIN);
    RECT r{};
    GetWindowRect(w, &r);
    // The window grows by 60 in width and 40 in height.
    SetWindowPos(w, nullptr, 0, 0, r.right - r.left + 60, r.bottom - r.top + 40, SWP_NOMOVE | SWP_NOZORDER);
    drain();
    const int GW = gui::ControlWidth(IDC_PANEL), GH = gui::ControlHeight(IDC_PANEL);
    // The panel is 10 narrower than the window's client area, and the splitter keeps the same
    // margins inside the panel as after the build.
    EXPECT_EQ(GW, gui::WindowInnerWidth(WIN_MAIN) - 10);
    EXPECT_EQ(gui::ControlWidth(IDC_API_SPLITTER), GW - 17);
    EXPECT_EQ(gui::ControlHeight(IDC_API_SPLITTER), GH - 40);
}

TEST_F(ApiPage, EmptyListMakesNoPageAndExportsNothing) {
    // ";;" gives an empty list, and no Recorder file is written, so only the Analyzer page
    // remains.
    build(L";;", false);
    exportPath = folder.path() + L"api.csv";
    // Any call to the dialog fails the test: the export command must stop before asking for a file
    // when there is nothing to export.
    ApiExportDialog = [] {
        ADD_FAILURE() << "no dialog without a list";
        return exportPath;
    };
    runCommands({IDM_EXPORT_SCRIPTING_API});
    EXPECT_FALSE(folder.exists(L"api.csv"));
    EXPECT_FALSE(gui::ControlExists(IDC_API_CLASS_TREE));
    EXPECT_FALSE(gui::ControlExists(IDC_API_SPLITTER));
    EXPECT_EQ(gui::CountPanelPages(IDC_PANEL), 1);
}

TEST_F(ApiPage, DoubleClickCopiesTheLineAsACommentOfTheLanguage) {
    build();
    // A method line and a group header, so both levels of the tree are checked.
    const int method = findItem(IDC_API_CLASS_TREE, 1, L"Method InvokeX() As Void");
    const int group = findItem(IDC_API_CLASS_TREE, 0, L"Enumeration Shade");
    ASSERT_GE(method, 0);
    ASSERT_GE(group, 0);
    // A null prefix means the clipboard must keep "before". The last case presses no toggle at
    // all.
    const struct Case {
        std::optional<ScriptLanguage> language;
        const wchar_t* prefix; // nullptr: the clipboard stays as it was
    } cases[] = {
        {ScriptLanguage::AutoIt, L";"},
        {ScriptLanguage::VbScript, L"'"},
        {ScriptLanguage::PowerShellWindows, L"#"},
        {ScriptLanguage::PowerShellCore, L"#"},
        {ScriptLanguage::Python, nullptr},
        {ScriptLanguage::JScript, nullptr},
        {ScriptLanguage::VbNet, nullptr},
        {ScriptLanguage::CSharp, nullptr},
        {ScriptLanguage::CSharpFramework, nullptr},
        {ScriptLanguage::JShell, nullptr},
        {std::nullopt, nullptr},
    };
    for (const Case& c : cases) {
        for (const LanguageInfo& row : LanguageTable)
            gui::SetState(ToggleOf(row.language), c.language && row.language == *c.language ? 1 : 0);
        for (int item : {method, group}) {
            SCOPED_TRACE(c.language ? LanguageOf(*c.language).tooltip : L"no language");
            // "before" is put on the clipboard first, so an unchanged clipboard can be told apart
            // from a copy.
            putClipboard(L"before");
            doubleClickItem(IDC_API_CLASS_TREE, item);
            runLoop();
            const std::wstring text = gui::GetItemText(IDC_API_CLASS_TREE, item);
            // A copy is the language's comment sign put directly in front of the item's full text,
            // with no space between them.
            EXPECT_EQ(clipboardText(), c.prefix ? c.prefix + text : L"before");
        }
    }
    // The rule itself, for every language and none.
    EXPECT_EQ(ApiCommentPrefix(ScriptLanguage::AutoIt), L";");
    EXPECT_EQ(ApiCommentPrefix(std::nullopt), L"");
}

TEST_F(ApiPage, WithoutRecorderPageDoubleClickCopiesNothing) {
    build(EdgeCaseText, false);
    // Without the Recorder file the API page moves to index 1, and with no toggles to read the
    // double click changes nothing.
    EXPECT_EQ(gui::PanelPageTitle(IDC_PANEL, 1), L"Scripting API");
    putClipboard(L"before");
    doubleClickItem(IDC_API_CLASS_TREE, 1);
    runLoop();
    EXPECT_EQ(clipboardText(), L"before");
}

TEST_F(ApiPage, RightClickOpensTheHelpOfTheProgramFolderFirst) {
    TestFolder sapgui;
    // The settings point the "sapfewse" key at a second folder that the test creates.
    build(EdgeCaseText, true, Utf8(L"[ProgramConfiguration]\r\nsapfewse=" + sapgui.path() + L"\r\n"));
    // BuildApiList did not run here: the library path as it would have made it.
    SapGuiTypeLibraryPath = SapGuiTypeLibraryPathFrom(sapgui.path());
    const std::wstring ownChm = folder.path() + L"SAPGUIScripting.chm";
    const std::wstring sapGuiChm = sapgui.path() + L"SAPguihelp\\SAPGUIScripting.chm";
    // Posted clicks at (40,8) in the class tree, handled by the real loop.
    auto rightClick = [] {
        PostMessageW(gui::ControlHandle(IDC_API_CLASS_TREE), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(40, 8));
        PostMessageW(gui::ControlHandle(IDC_API_CLASS_TREE), WM_RBUTTONUP, 0, MAKELPARAM(40, 8));
        runLoop();
    };
    // With neither file present nothing is opened.
    rightClick();
    EXPECT_TRUE(opened.empty());
    folder.write(L"SAPGUIScripting.chm", ""); // empty files do not count
    sapgui.write(L"SAPguihelp\\SAPGUIScripting.chm", "x");
    // The second folder's file is opened while the program folder's file is empty; once the
    // program folder's file has content, it is the one opened.
    rightClick();
    folder.write(L"SAPGUIScripting.chm", "x");
    rightClick();
    EXPECT_EQ(opened, (std::vector<std::wstring>{L"help " + sapGuiChm, L"help " + ownChm}));
}

TEST_F(ApiPage, DoubleClickOnAClassFindsItInTheClassTree) {
    build();
    HWND classes = gui::ControlHandle(IDC_API_CLASS_TREE);
    // Collects the text of each expanded top-level item through the tree view itself; 128
    // characters hold every group text used here.
    auto expandedGroups = [&] {
        std::vector<std::wstring> expanded;
        for (HTREEITEM i = TreeView_GetRoot(classes); i; i = TreeView_GetNextSibling(classes, i)) {
            if (!isExpanded(classes, i)) continue;
            wchar_t text[128] = L"";
            TVITEMW tv{};
            tv.mask = TVIF_TEXT;
            tv.hItem = i;
            tv.pszText = text;
            tv.cchTextMax = 128;
            TreeView_GetItem(classes, &tv);
            expanded.push_back(text);
        }
        return expanded;
    };
    // Open a few groups first: the search collapses them.
    gui::SetItemExpanded(IDC_API_CLASS_TREE, findItem(IDC_API_CLASS_TREE, 0, L"Enumeration Shade"), true);
    gui::SetItemExpanded(IDC_API_CLASS_TREE, 0, true);
    gui::SetState(IDC_API_CLASS_TREE, 1);

    // The member tree's child "Zeta (IZeta)" must select the class tree's "Class Zeta (IZeta)",
    // leave only that group expanded and leave the member tree's selection as it was.
    const int zeta = findItem(IDC_API_MEMBER_TREE, 1, L"Zeta (IZeta)");
    doubleClickItem(IDC_API_MEMBER_TREE, zeta);
    runLoop();
    const int zetaClass = findItem(IDC_API_CLASS_TREE, 0, L"Class Zeta (IZeta)");
    EXPECT_EQ(gui::GetState(IDC_API_CLASS_TREE), zetaClass);
    EXPECT_EQ(expandedGroups(), (std::vector<std::wstring>{L"Class Zeta (IZeta)"}));
    EXPECT_EQ(gui::GetState(IDC_API_MEMBER_TREE), zeta); // tree 204 stays as it is

    // A member (level 0) does nothing.
    doubleClickItem(IDC_API_MEMBER_TREE, 0);
    runLoop();
    EXPECT_EQ(gui::GetState(IDC_API_CLASS_TREE), zetaClass);

    // A class that the class tree does not have: all collapsed, nothing selected.
    gui::AddItem(IDC_API_MEMBER_TREE, -1, L"Nowhere", 48, 0);
    const int nowhere = gui::AddItem(IDC_API_MEMBER_TREE, -1, L"Nowhere (INowhere)", 49, 1);
    doubleClickItem(IDC_API_MEMBER_TREE, nowhere);
    runLoop();
    EXPECT_EQ(caretItem(IDC_API_CLASS_TREE), nullptr);
    EXPECT_EQ(gui::GetState(IDC_API_CLASS_TREE), -1);
    EXPECT_TRUE(expandedGroups().empty());
}

TEST_F(ApiPage, ExportWritesTheListByteForByte) {
    build();
    // The test stops unless the system code page is 1252, because the expected CSV bytes for
    // "Größe" are in that code page.
    ASSERT_EQ(GetACP(), 1252u); // the expected bytes hold "Größe" in code page 1252
    exportPath = folder.path() + L"api.csv";
    runCommands({IDM_EXPORT_SCRIPTING_API});
    EXPECT_EQ(folder.read(L"api.csv"), EdgeCaseCsv);

    // An existing file is replaced.
    folder.write(L"api.csv", std::string(5000, 'x'));
    runCommands({IDM_EXPORT_SCRIPTING_API});
    EXPECT_EQ(folder.read(L"api.csv"), EdgeCaseCsv);

    // A cancelled dialog (or blanks only) writes nothing and says nothing.
    for (const wchar_t* cancelled : {L"", L"   "}) {
        exportPath = cancelled;
        runCommands({IDM_EXPORT_SCRIPTING_API});
    }
    EXPECT_EQ(folder.read(L"api.csv"), EdgeCaseCsv);
}

// Letters code page 1252 lacks are written as "?", not as the nearest letter it
// has ("\u0100" is no "A", "\u0142" no "l"); what it has stays, "\u20AC" among them.
TEST_F(ApiPage, ExportWritesWhatTheCodePageLacksAsQuestionMarks) {
    // A single interface with one method, so the CSV has the header and one row. The expected
    // bytes keep € as 0x80 and é as 0xE9 and give '?' for the other four characters.
    build(L"{Interface IWide};Method \u0100\u0142\u03A9\u20AC\u00E9\u65E5() As Void;");
    ASSERT_EQ(GetACP(), 1252u);
    exportPath = folder.path() + L"api.csv";
    runCommands({IDM_EXPORT_SCRIPTING_API});
    EXPECT_EQ(folder.read(L"api.csv"), "Class Name;Method Name;Type;Interface\r\n"
                                       "Interface IWide;;;Method ???\x80\xE9?() As Void;\r\n");
}

TEST_F(ApiPage, ExportThatCannotWriteSaysSoAndKeepsTheOldFile) {
    build();
    // A folder that does not exist.
    exportPath = folder.path() + L"missing\\api.csv";
    {
        // The watcher collects the texts and owners of the message boxes titled "Important hint"
        // shown while it lives; exactly one box, owned by the main window, is expected.
        test_support::BoxWatcher box(L"Important hint");
        runCommands({IDM_EXPORT_SCRIPTING_API});
        EXPECT_EQ(box.Texts(), std::vector<std::wstring>{L"Can not create file"});
        EXPECT_EQ(box.Owners(), std::vector<HWND>{gui::WindowHandle(WIN_MAIN)});
    }
    // The failed export must not create the missing folder.
    EXPECT_FALSE(folder.exists(L"missing"));

    // A file held open without sharing: the old content stays, no temporary file is left.
    folder.write(L"locked.csv", "old");
    exportPath = folder.path() + L"locked.csv";
    // Share mode 0 makes any other open of the file fail while this handle lives.
    HANDLE lock = CreateFileW(exportPath.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    {
        test_support::BoxWatcher box(L"Important hint");
        runCommands({IDM_EXPORT_SCRIPTING_API});
        EXPECT_EQ(box.Texts(), std::vector<std::wstring>{L"Can not create file"});
    }
    CloseHandle(lock);
    EXPECT_EQ(folder.read(L"locked.csv"), "old");
    WIN32_FIND_DATAW found{};
    // No *.tmp file may be left in the folder after the failed export.
    HANDLE search = FindFirstFileW((folder.path() + L"*.tmp").c_str(), &found);
    EXPECT_EQ(search, INVALID_HANDLE_VALUE);
    if (search != INVALID_HANDLE_VALUE) FindClose(search);
}

// The real dialog: its title, proposed name and filter, and the question before replacing.
TEST_F(ApiPage, ExportDialogProposesTheNameAndAsksBeforeReplacing) {
    build();
    folder.write(L"keep.csv", "keep");
    const std::wstring existing = folder.path() + L"keep.csv";
    // Answers the real dialog titled "Export Scripting API" with an existing file and answers "No"
    // to the question about replacing it.
    test_support::FileDialogAnswer answer(L"Export Scripting API", existing, IDNO);
    ApiExportDialog = RunApiExportDialog;
    runCommands({IDM_EXPORT_SCRIPTING_API});
    // finish() is called after the command has run and before the dialog's proposed name, filter
    // and question are read.
    answer.finish();
    EXPECT_EQ(answer.proposal_, L"SAPGUIScriptingAPI.csv");
    EXPECT_EQ(answer.filter_, L"CSV files (*.csv)");
    EXPECT_FALSE(answer.question_.empty());
    // Answering "No" must leave the existing file untouched.
    EXPECT_EQ(folder.read(L"keep.csv"), "keep");
}

// ---- About window ----------------------------------------------------------------

TEST_F(ApiPage, AboutWindowOpensOnceAndClosesByButtonOrAltF4) {
    build();
    // Both commands open the About window, and after both only one window may exist.
    runCommands({IDM_ABOUT, IDM_MENU_ABOUT});
    HWND about = gui::WindowHandle(WIN_ABOUT);
    ASSERT_NE(about, nullptr);
    // Searching after `about` for another window with the same title must find nothing.
    EXPECT_EQ(FindWindowExW(nullptr, about, nullptr, L"About Scripting Velquin"), nullptr); // only one
    EXPECT_EQ(GetWindow(about, GW_OWNER), gui::WindowHandle(WIN_MAIN));
    const LONG style = GetWindowLongW(about, GWL_STYLE);
    EXPECT_TRUE(style & WS_CAPTION);
    // A caption without system menu, minimise, maximise or sizing frame, and the main window stays
    // enabled.
    EXPECT_FALSE(style & (WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME));
    EXPECT_TRUE(IsWindowEnabled(gui::WindowHandle(WIN_MAIN))); // not modal
    RECT inner{}, outer{};
    GetClientRect(about, &inner);
    GetWindowRect(about, &outer);
    // The client area is 420 by 188, the window is centred on the screen within a pixel, and the
    // focus starts on the Close button.
    EXPECT_EQ(inner.right, 420);
    EXPECT_EQ(inner.bottom, 188);
    EXPECT_LE(std::abs((outer.left + outer.right) / 2 - GetSystemMetrics(SM_CXSCREEN) / 2), 1);
    EXPECT_EQ(GetFocus(), gui::ControlHandle(IDC_ABOUT_CLOSE_BUTTON));

    // A null text skips the text check and a font of -1 skips the font check for that control. The
    // positions are relative to each control's parent; the title's parent is the container, as
    // checked below.
    const struct {
        int number;
        int x, y, w, h;
        const wchar_t* text;
        int font;
    } controls[] = {
        {IDC_ABOUT_CONTAINER, 5, 5, 410, 91, nullptr, -1},
        {IDC_ABOUT_TITLE, 5, 5, 400, 24, L"Scripting Velquin", FNT_ABOUT_TITLE},
        {IDC_ABOUT_DESCRIPTION, 5, 29, 400, 19, L"Development Tool for SAP\u00AE GUI Scripting", FNT_ABOUT},
        {IDC_ABOUT_VERSION, 5, 48, 400, 19, L"Version 6.10 (x86)", FNT_ABOUT},
        {IDC_ABOUT_MAKER_LINE, 5, 67, 400, 19, nullptr, FNT_ABOUT},
        {IDC_ABOUT_LINK, 160, 104, 100, 24, nullptr, FNT_ABOUT},
        {IDC_ABOUT_CLOSE_BUTTON, 160, 130, 100, 24, L"Close", FNT_ABOUT},
        {IDC_ABOUT_CREDIT_LINE, 5, 164, 410, 19, nullptr, FNT_ABOUT},
    };
    for (const auto& c : controls) {
        SCOPED_TRACE(c.number);
        HWND h = gui::ControlHandle(c.number);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(GetDlgCtrlID(h), c.number);
        EXPECT_EQ(gui::ControlX(c.number), c.x);
        EXPECT_EQ(gui::ControlY(c.number), c.y);
        EXPECT_EQ(gui::ControlWidth(c.number), c.w);
        EXPECT_EQ(gui::ControlHeight(c.number), c.h);
        if (c.text) {
            EXPECT_EQ(gui::GetText(c.number), c.text);
        }
        if (c.font >= 0) {
            EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(h, WM_GETFONT, 0, 0)), gui::FontHandle(c.font));
        }
    }
    LOGFONTW title{};
    GetObjectW(gui::FontHandle(FNT_ABOUT_TITLE), sizeof title, &title);
    EXPECT_STREQ(title.lfFaceName, L"Arial");
    EXPECT_TRUE(title.lfItalic);
    // The texts of our own choosing name this program and credit the editor component.
    EXPECT_NE(gui::GetText(IDC_ABOUT_MAKER_LINE).find(L"Velquin"), std::wstring::npos);
    EXPECT_NE(gui::GetText(IDC_ABOUT_CREDIT_LINE).find(L"Scintilla"), std::wstring::npos);
    EXPECT_EQ(GetParent(gui::ControlHandle(IDC_ABOUT_TITLE)), gui::ControlHandle(IDC_ABOUT_CONTAINER));

    // "Close", clicked as the button reports it: window 0 becomes active.
    SendMessageW(gui::ControlHandle(IDC_ABOUT_CLOSE_BUTTON), BM_CLICK, 0, 0);
    runLoop();
    EXPECT_EQ(gui::WindowHandle(WIN_ABOUT), nullptr);
    EXPECT_EQ(GetActiveWindow(), gui::WindowHandle(WIN_MAIN));

    // Again, closed with Alt+F4: the loop goes on (the About window opens a third time).
    runCommands({IDM_ABOUT});
    about = gui::WindowHandle(WIN_ABOUT);
    ASSERT_NE(about, nullptr);
    // Pending messages are dispatched before the real keys, so the key presses are not mixed with
    // earlier input.
    drain();
    // The test stops unless PressKeysOn returns an empty string.
    ASSERT_EQ(test_support::PressKeysOn(about, {VK_MENU, VK_F4}), "");
    // Alt+F4 must close only the About window: the main window stays, and the menu command opens
    // the About window again.
    runUntil([] { return gui::WindowHandle(WIN_ABOUT) == nullptr; });
    EXPECT_EQ(gui::WindowHandle(WIN_ABOUT), nullptr);
    ASSERT_NE(gui::WindowHandle(WIN_MAIN), nullptr);
    runCommands({IDM_MENU_ABOUT});
    EXPECT_NE(gui::WindowHandle(WIN_ABOUT), nullptr);
}

// ---- Roll-up ---------------------------------------------------------------------

TEST_F(ApiPage, AltRRollsUpAndDownAndFollowsAlwaysOnTop) {
    build();
    HWND w = gui::WindowHandle(WIN_MAIN);
    RECT before{};
    GetWindowRect(w, &before);
    // A rolled-up window may be at most a caption and two sizing frames high.
    const int threshold = GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CYSIZEFRAME);
    auto height = [&] {
        RECT r{};
        GetWindowRect(w, &r);
        return static_cast<int>(r.bottom - r.top);
    };
    auto topmost = [&] { return (GetWindowLongW(w, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; };

    // The real key, toggle 55 released.
    drain();
    ASSERT_EQ(test_support::PressKeysOn(w, {VK_MENU, 'R'}), "");
    // The real Alt+R keys roll the window up, and RollUpHeight then holds its height from before.
    runUntil([&] { return height() <= threshold; });
    EXPECT_LE(height(), threshold);
    EXPECT_EQ(RollUpHeight, before.bottom - before.top);
    EXPECT_FALSE(topmost());
    // Rolling down again restores the exact rectangle from before.
    runCommands({IDM_ROLL_UP});
    RECT after{};
    GetWindowRect(w, &after);
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.top, before.top);
    EXPECT_EQ(after.right, before.right);
    EXPECT_EQ(after.bottom, before.bottom);

    // Toggle 55 pressed: topmost while rolled up and after; released: not topmost.
    gui::SetToolBarButtonState(IDC_TOOLBAR, IDM_ALWAYS_ON_TOP, true);
    runCommands({IDM_ROLL_UP});
    EXPECT_LE(height(), threshold);
    EXPECT_TRUE(topmost());
    runCommands({IDM_ROLL_UP});
    EXPECT_EQ(height(), before.bottom - before.top);
    EXPECT_TRUE(topmost());
    gui::SetToolBarButtonState(IDC_TOOLBAR, IDM_ALWAYS_ON_TOP, false);
    runCommands({IDM_ROLL_UP});
    EXPECT_FALSE(topmost());
    runCommands({IDM_ROLL_UP});

    // A window already at the threshold before any roll-up gets the remembered 0:
    // the system keeps it at its smallest size, and the position stays.
    RollUpHeight = 0;
    // The window is made exactly as high as the threshold, with its width and position kept.
    SetWindowPos(w, nullptr, 0, 0, before.right - before.left, threshold, SWP_NOMOVE | SWP_NOZORDER);
    runCommands({IDM_ROLL_UP});
    EXPECT_EQ(RollUpHeight, 0);
    EXPECT_LE(height(), threshold);
    RECT small{};
    GetWindowRect(w, &small);
    EXPECT_EQ(small.left, before.left);
    EXPECT_EQ(small.top, before.top);
}

TEST_F(ApiPage, ClosingRolledUpOrMinimisedSavesTheUnrolledHeight) {
    // Saving is switched on and the window is placed at 30,20 with 640 by 480.
    const std::string ini = "[ProgramConfiguration]\r\nWindowPosSave=1\r\nWindowPosX=30\r\nWindowPosY=20\r\n"
                            "WindowPosWidth=640\r\nWindowPosHeight=480\r\n";
    for (bool minimise : {false, true}) {
        SCOPED_TRACE(minimise ? "rolled up, then minimised" : "rolled up");
        // Each pass builds a fresh window from the same settings text.
        build(EdgeCaseText, false, ini);
        runCommands({IDM_ROLL_UP});
        if (minimise) ShowWindow(gui::WindowHandle(WIN_MAIN), SW_MINIMIZE);
        SaveWindowPosition();
        const std::string saved = folder.read(L"Velquin.ini");
        // The file must hold the unrolled 640 by 480, written as "Key = value" with spaces around
        // '=' even though the settings text read in had none.
        EXPECT_NE(saved.find("WindowPosWidth = 640\r\n"), std::string::npos) << saved;
        EXPECT_NE(saved.find("WindowPosHeight = 480\r\n"), std::string::npos) << saved;
        // The window is closed and the queue drained, so the next pass builds a new window.
        CloseMainWindow();
        drain();
    }
}

} // namespace
