// Window 0 as BuildMainWindow makes it, beside fixture files of a chosen program
// folder, and the global commands run through the real event loop.
#include "app/AnalyzerPage.h"
#include "app/ApiPage.h"
#include "app/ComparatorPages.h"
#include "app/ComposerPages.h"
#include "app/CustomizingPage.h"
#include "app/Ids.h"
#include "app/RecorderPage.h"
#include "app/EventLoop.h"
#include "app/Globals.h"
#include "app/Images.h"
#include "app/MainProgram.h"
#include "app/MainWindow.h"
#include "app/ObjectPopup.h"
#include "app/Settings.h"
#include "app/TypeLibraryChild.h"
#include "app/tests/TestPages.h"
#include "app/tests/EventLoopRun.h"
#include "testsupport/TestFolder.h"
#include "gui/Gui.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include "testsupport/RealInput.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

// SetUp clears this list and installs recordShell and recordHelp as Openers, so tests compare
// exact open requests without starting any program.
std::vector<std::pair<char, std::wstring>> opened; // 's' shell, 'h' help viewer

void recordShell(const std::wstring& f) { opened.push_back({'s', f}); }
void recordHelp(const std::wstring& f) { opened.push_back({'h', f}); }

// Names of the pages whose fake builders ran, in the order they ran. Tests compare it with the tab
// order through buildOrder.
std::vector<std::wstring> pagesMade;

// Records the name, then adds an empty tab with that title to panel IDC_PANEL and calls
// gui::CloseControlList after it.
void fakePage(const wchar_t* name) {
    pagesMade.push_back(name);
    gui::AddPanelPage(IDC_PANEL, name);
    gui::CloseControlList();
}

// A builder that only adds its tab, for each page of the program (found by its layout).
const struct {
    // The layout function is the key by which PageLaidOutBy finds a page's builder entry.
    void (*layout)(int, int);
    void (*build)();
} fakeBuilders[] = {
    {LayoutAnalyzerPage, [] { fakePage(L"Analyzer"); }},       {LayoutRecorderPage, [] { fakePage(L"Recorder"); }},
    {LayoutApiPage, [] { fakePage(L"Scripting API"); }},       {LayoutComposerPage, [] { fakePage(L"Composer"); }},
    {LayoutComparatorPage, [] { fakePage(L"Comparator"); }},   {LayoutDumpStatePage, [] { fakePage(L"DumpState"); }},
    {LayoutCustomizingPage, [] { fakePage(L"Customizing"); }}, {LayoutNotesPage, [] { fakePage(L"Notes"); }},
};

void useFakeBuilders() {
    // Assigns through the entry PageLaidOutBy returns, so only the build step of each of the eight
    // pages is replaced.
    for (const auto& fake : fakeBuilders) PageLaidOutBy(fake.layout).build = fake.build;
}

// Items of a menu as text: "id text", "---" or "> submenu [ ... ]".
std::vector<std::wstring> menuItems(HMENU menu) {
    std::vector<std::wstring> items;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        // The 256-character buffer with cch 255 leaves room for the terminator; longer texts would
        // be cut.
        wchar_t text[256] = {};
        MENUITEMINFOW mi{};
        mi.cbSize = sizeof mi;
        mi.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STRING | MIIM_SUBMENU;
        mi.dwTypeData = text;
        mi.cch = 255;
        // TRUE asks by position, so items come out in menu order whatever their command ids.
        GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &mi);
        // Separators are tested first; they have no text to show.
        if (mi.fType & MFT_SEPARATOR) {
            items.push_back(L"---");
        } else if (mi.hSubMenu) {
            std::wstring s = std::wstring(L"> ") + text + L" [";
            for (const auto& sub : menuItems(mi.hSubMenu)) s += sub + L"; ";
            items.push_back(s + L"]");
        } else {
            // A plain item comes out as its command id and text, the same form item() builds for
            // the expected lists.
            items.push_back(std::to_wstring(mi.wID) + L" " + text);
        }
    }
    return items;
}

// A menu item as menuItems shows it.
std::wstring item(int command, const std::wstring& text) { return std::to_wstring(command) + L" " + text; }
std::wstring subMenu(const std::wstring& title, std::initializer_list<std::wstring> items) {
    std::wstring s = L"> " + title + L" [";
    for (const auto& i : items) s += i + L"; ";
    return s + L"]";
}

// Position 0 is the File menu, 1 Tools and 2 Help, as the tests below expect.
std::vector<std::wstring> barMenu(int index) { return menuItems(GetSubMenu(gui::MenuHandle(IDC_MAIN_MENU), index)); }

// Toolbar buttons in order: the command, or 0 for a separator.
std::vector<int> toolbarCommands() {
    std::vector<int> commands;
    HWND tb = gui::ToolBarHandle(IDC_TOOLBAR);
    int n = static_cast<int>(SendMessageW(tb, TB_BUTTONCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        TBBUTTON b{};
        SendMessageW(tb, TB_GETBUTTON, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&b));
        // Separators report 0 instead of their command, so the expected lists can show the gaps
        // between groups.
        commands.push_back(b.fsStyle & BTNS_SEP ? 0 : b.idCommand);
    }
    return commands;
}

std::wstring toolTip(int command) {
    wchar_t text[256] = {};
    TBBUTTONINFOW bi{};
    bi.cbSize = sizeof bi;
    bi.dwMask = TBIF_TEXT;
    bi.pszText = text;
    bi.cchText = 255;
    // Without TBIF_BYINDEX the button is looked up by command id. A missing button leaves the
    // zeroed buffer, so the result is an empty string.
    SendMessageW(gui::ToolBarHandle(IDC_TOOLBAR), TB_GETBUTTONINFOW, static_cast<WPARAM>(command),
                 reinterpret_cast<LPARAM>(&bi));
    return text;
}

// The tabs of panel 153 in their order.
std::vector<std::wstring> panelTitles() {
    std::vector<std::wstring> titles;
    // Titles are read by index, so their order is the panel's tab order.
    for (int i = 0; i < gui::CountPanelPages(IDC_PANEL); ++i) titles.push_back(gui::PanelPageTitle(IDC_PANEL, i));
    return titles;
}

// The "Scripting API" page is made last, once the list has arrived, at its place among the tabs.
std::vector<std::wstring> buildOrder(std::vector<std::wstring> pages) {
    auto api = std::find(pages.begin(), pages.end(), L"Scripting API");
    // rotate moves "Scripting API" to the end and keeps the others in order. For example,
    // {Analyzer, Recorder, Scripting API, Composer} becomes {Analyzer, Recorder, Composer,
    // Scripting API}. Without that page the list is unchanged.
    if (api != pages.end()) std::rotate(api, api + 1, pages.end());
    return pages;
}

// The tab shown after the build.
std::wstring shownTab() {
    // TCM_GETCURSEL gives the index of the selected tab, which is then turned into its title.
    const auto index = SendMessageW(gui::ControlHandle(IDC_PANEL), TCM_GETCURSEL, 0, 0);
    return gui::PanelPageTitle(IDC_PANEL, static_cast<int>(index));
}

// With the list and "Recorder.exe": the export item ends the Tools menu, all
// eight tabs in their order, the "Scripting API" page made last, Analyzer shown.
void expectEveryPageAndTheExportItem() {
    EXPECT_EQ(barMenu(1),
              (std::vector<std::wstring>{item(IDM_MENU_SCAN, L"&Scan\tAlt+S"), L"---",
                                         item(IDM_MENU_ALWAYS_ON_TOP, L"&Always on top"), L"---",
                                         item(IDM_ROT_LIST, L"Running Object Table (ROT)..."), L"---",
                                         item(IDM_EXPORT_SCRIPTING_API, L"Export SAP GUI Scripting API...")}));
    const std::vector<std::wstring> all = {L"Analyzer",   L"Recorder",  L"Scripting API", L"Composer",
                                           L"Comparator", L"DumpState", L"Customizing",   L"Notes"};
    // The pages are built in tab order except "Scripting API", which comes last, yet its tab still
    // sits third.
    EXPECT_EQ(pagesMade, buildOrder(all));
    EXPECT_EQ(panelTitles(), all);
    EXPECT_EQ(shownTab(), L"Analyzer");
}

// Reads the extended style; a set WS_EX_TOPMOST bit converts to true.
bool isTopmost() { return GetWindowLongW(gui::WindowHandle(WIN_MAIN), GWL_EXSTYLE) & WS_EX_TOPMOST; }

class MainWindow : public ::testing::Test {
protected:
    // gui::Initialise runs once for the whole suite, with this module's handle.
    static void SetUpTestSuite() { ASSERT_TRUE(gui::Initialise(GetModuleHandleW(nullptr))); }

    void SetUp() override {
        // The program folder points at this test's fresh folder before the process lists and
        // preset values are made. ClearPageBuilders leaves no page builder in place unless a test
        // installs its own.
        SetProgramFolder(folder.path());
        CreateProcessLists();
        PresetProcessValues();
        ClearPageBuilders();
        pagesMade.clear();
        opened.clear();
        Openers = {recordShell, recordHelp};
    }

    void TearDown() override {
        // A window left by the test is closed and the queues are drained. The real openers and an
        // empty program folder are then restored, so no test inherits another's state.
        if (gui::WindowHandle(WIN_MAIN)) CloseMainWindow();
        drain();
        Openers = {ShellOpenDocument, ShowHelpDocument};
        SetProgramFolder(L"");
    }

    // Writes the settings file into the program folder; it must be written before build() for the
    // window to use it.
    void settings(const std::string& text) { folder.write(L"Velquin.ini", text); }

    void build() {
        // BuildMainWindow must return 1. drain then handles what the build queued, so the checks
        // see a settled window.
        ASSERT_EQ(BuildMainWindow(), 1);
        drain();
    }

    // Runs the real event loop over these commands, then ends it with the exit command.
    void run(std::initializer_list<int> commands) {
        // Each command is posted as a menu event of WIN_MAIN. DispatchQueuedEvents then runs them
        // in posting order through the real loop.
        for (int c : commands) gui::PostEvent(gui::Event{gui::EventMenu, c, 0, WIN_MAIN});
        test_support::DispatchQueuedEvents();
    }

    // Empties the Win32 message queue first, dispatching each message, then discards every pending
    // gui event.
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

    // Counts nextEvent calls. A timeout event left over from an earlier wait carries an older
    // number and is ignored.
    static inline int generation = 0;
    static void CALLBACK onTimeout(HWND, UINT, UINT_PTR, DWORD) {
        // Posts a timeout event carrying the generation current when the timer fires.
        gui::PostEvent(gui::Event{TimeoutKind, generation, 0, 0});
    }

    // The next menu or close event; an event of TimeoutKind after `ms`.
    static gui::Event nextEvent(UINT ms = 3000) {
        // A thread timer with no window; its callback turns the elapsed time into an event in the
        // same queue WaitEvent reads.
        const int mine = ++generation;
        UINT_PTR timer = SetTimer(nullptr, 0, ms, onTimeout);
        // Returned unchanged, as a timeout with window -1, when the timer fires before any menu or
        // close event.
        gui::Event result{TimeoutKind, mine, 0, -1};
        for (;;) {
            gui::Event e = gui::WaitEvent();
            if (e.kind == gui::EventMenu || e.kind == gui::EventClose) {
                result = e;
                break;
            }
            // Every other event is skipped, including stale timeouts from earlier waits.
            if (e.kind == TimeoutKind && e.number == mine) break;
        }
        // The timer is killed on both paths so it cannot fire into a later wait.
        KillTimer(nullptr, timer);
        return result;
    }

    // The next menu event's command, or -1 after `ms`.
    static int nextCommand(UINT ms = 3000) {
        gui::Event e = nextEvent(ms);
        // Close events and timeouts both give -1, so the result names a command only when a menu
        // event came.
        return e.kind == gui::EventMenu ? e.number : -1;
    }
    // Kind used for timeout events; the window number -1 in nextEvent's default result marks the
    // same case.
    static constexpr int TimeoutKind = -1;

    // Fresh program folder of each test; settings(), the help files and the tool files are written
    // into it.
    TestFolder folder;
};

TEST_F(MainWindow, FrameFromTheSettings) {
    // Position 40,30 is the outer window's corner, while 700x600 is the client area, as the two
    // rects below show.
    settings("[ProgramConfiguration]\nWindowPosX=40\nWindowPosY=30\nWindowPosWidth=700\nWindowPosHeight=600\n");
    build();
    HWND w = gui::WindowHandle(WIN_MAIN);
    wchar_t title[64] = {};
    GetWindowTextW(w, title, 64);
    EXPECT_STREQ(title, L"Scripting Velquin");
    RECT outer{}, inner{};
    GetWindowRect(w, &outer);
    GetClientRect(w, &inner);
    EXPECT_EQ(outer.left, 40);
    EXPECT_EQ(outer.top, 30);
    EXPECT_EQ(inner.right, 700);
    EXPECT_EQ(inner.bottom, 600);
    LONG style = GetWindowLongW(w, GWL_STYLE);
    EXPECT_EQ(style & WS_OVERLAPPEDWINDOW, WS_OVERLAPPEDWINDOW);
    EXPECT_TRUE(IsWindowVisible(w));
    EXPECT_FALSE(isTopmost());

    // Panel 153 at 5, 29 with WW-10 x WH-79.
    HWND panel = gui::ControlHandle(IDC_PANEL);
    ASSERT_NE(panel, nullptr);
    // The panel sits at 5,29 and is 700 - 10 = 690 wide and 600 - 79 = 521 high.
    EXPECT_EQ(gui::ControlX(IDC_PANEL), 5);
    EXPECT_EQ(gui::ControlY(IDC_PANEL), 29);
    EXPECT_EQ(gui::ControlWidth(IDC_PANEL), 690);
    EXPECT_EQ(gui::ControlHeight(IDC_PANEL), 521);

    // Status bar: five fields of 75, 150, 100, 150 and the rest; "Ready" in field 0.
    ASSERT_TRUE(gui::StatusBarExists(IDC_STATUSBAR));
    int edges[8] = {};
    HWND status = GetDlgItem(w, IDC_STATUSBAR);
    // SB_GETPARTS returns the part count and the right edges. These are the running sums 75, 75 +
    // 150 = 225, 225 + 100 = 325 and 325 + 150 = 475, then -1 for the last part, which reaches the
    // window's edge.
    ASSERT_EQ(SendMessageW(status, SB_GETPARTS, 8, reinterpret_cast<LPARAM>(edges)), 5);
    EXPECT_EQ(edges[0], 75);
    EXPECT_EQ(edges[1], 225);
    EXPECT_EQ(edges[2], 325);
    EXPECT_EQ(edges[3], 475);
    EXPECT_EQ(edges[4], -1);
    EXPECT_EQ(gui::GetStatusBarText(IDC_STATUSBAR, 0), L"Ready");
    EXPECT_EQ(gui::GetStatusBarText(IDC_STATUSBAR, 1), L"");

    // Fonts, with the face name as written; font 5 is what new controls get.
    const struct {
        int font;
        const wchar_t* face;
    } fonts[] = {{4, L"Tohama"}, {5, L"Tohama"}, {6, L"Verdana"}, {8, L"Courier New"}};
    // Each font number must resolve to a font whose face name is exactly the one listed.
    for (const auto& f : fonts) {
        LOGFONTW lf{};
        ASSERT_TRUE(GetObjectW(gui::FontHandle(f.font), sizeof lf, &lf)) << f.font;
        EXPECT_STREQ(lf.lfFaceName, f.face);
    }
    // The panel was created with FNT_DEFAULT, the font new controls get.
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(panel, WM_GETFONT, 0, 0)), gui::FontHandle(FNT_DEFAULT));
}

TEST_F(MainWindow, ImagesOfEveryNumberAndSize) {
    build();
    // Image 43 must be 48x48 and every other image 16x16. GetIconInfo makes copies of the colour
    // and mask bitmaps, which is why both are deleted.
    for (int image : ImageNumbers()) {
        ICONINFO ii{};
        ASSERT_TRUE(GetIconInfo(gui::ImageIcon(image), &ii)) << image;
        BITMAP bm{};
        GetObjectW(ii.hbmColor, sizeof bm, &bm);
        EXPECT_EQ(bm.bmWidth, image == 43 ? 48 : 16) << image;
        EXPECT_EQ(bm.bmHeight, image == 43 ? 48 : 16) << image;
        DeleteObject(ii.hbmColor);
        DeleteObject(ii.hbmMask);
        // Every picture shows something and leaves some background.
        auto pixels = DrawImage(image, 16);
        int opaque = 0;
        // The top byte of each pixel is read as its alpha. Of the 16 * 16 = 256 pixels, more than
        // 20 but fewer than 256 must be more than half opaque.
        for (uint32_t p : pixels) opaque += (p >> 24) > 0x80;
        EXPECT_GT(opaque, 20) << image;
        EXPECT_LT(opaque, 256) << image;
    }
    ICONINFO big{};
    // The same image can also be made at another size; here the icon is 32 wide.
    ASSERT_TRUE(GetIconInfo(gui::ImageIconOfSize(IMG_ADDITIONAL_INFO, 32), &big));
    BITMAP bm{};
    GetObjectW(big.hbmColor, sizeof bm, &bm);
    EXPECT_EQ(bm.bmWidth, 32);
    DeleteObject(big.hbmColor);
    DeleteObject(big.hbmMask);
    // Different meanings get different pictures.
    EXPECT_NE(DrawImage(IMG_UNDO, 16), DrawImage(IMG_REDO, 16));
    EXPECT_NE(DrawImage(IMG_CSHARP_FRAMEWORK, 16), DrawImage(IMG_CSHARP, 16));
    EXPECT_NE(DrawImage(IMG_AMSI_SCAN_ON, 16), DrawImage(IMG_AMSI_SCAN_OFF, 16));
}

TEST_F(MainWindow, MenusWithoutHelpFilesToolsOrApiList) {
    build();
    EXPECT_EQ(barMenu(0), (std::vector<std::wstring>{item(IDM_EXIT, L"E&xit\tAlt+F4")}));
    EXPECT_EQ(barMenu(1), (std::vector<std::wstring>{item(IDM_MENU_SCAN, L"&Scan\tAlt+S"), L"---",
                                                     item(IDM_MENU_ALWAYS_ON_TOP, L"&Always on top"), L"---",
                                                     item(IDM_ROT_LIST, L"Running Object Table (ROT)...")}));
    EXPECT_EQ(barMenu(2), (std::vector<std::wstring>{item(IDM_MENU_HELP, L"&Help...\tF1"), L"---",
                                                     item(IDM_MENU_ABOUT, L"About...")}));
    // The third top-level title, read by position, is the Help menu's.
    wchar_t title[32] = {};
    GetMenuStringW(gui::MenuHandle(IDC_MAIN_MENU), 2, title, 32, MF_BYPOSITION);
    EXPECT_STREQ(title, L"&Help");
    // Items with pictures carry real item bitmaps.
    for (auto [command, image] : {std::pair{IDM_EXIT, IMG_EXIT},
                                  {IDM_MENU_SCAN, IMG_SCAN},
                                  {IDM_MENU_ALWAYS_ON_TOP, IMG_ALWAYS_ON_TOP},
                                  {IDM_MENU_HELP, IMG_HELP},
                                  {IDM_MENU_ABOUT, IMG_ABOUT}}) {
        MENUITEMINFOW mi{};
        mi.cbSize = sizeof mi;
        mi.fMask = MIIM_BITMAP;
        // FALSE looks the item up by command id. The item's bitmap must be the very handle
        // gui::ImageBitmap gives for its image.
        ASSERT_TRUE(GetMenuItemInfoW(gui::MenuHandle(IDC_MAIN_MENU), static_cast<UINT>(command), FALSE, &mi));
        EXPECT_EQ(mi.hbmpItem, gui::ImageBitmap(image)) << command;
    }
    // With no help files and no tools: scan, always on top, then about and help, each group after
    // a separator.
    EXPECT_EQ(toolbarCommands(), (std::vector<int>{IDM_SCAN, 0, IDM_ALWAYS_ON_TOP, 0, IDM_ABOUT, IDM_HELP}));
    EXPECT_EQ(toolTip(IDM_SCAN), L"Scan scripting objects of all sessions (Alt+S)");
    EXPECT_EQ(toolTip(IDM_ALWAYS_ON_TOP), L"Velquin window always on top");
    EXPECT_EQ(toolTip(IDM_ABOUT), L"About Scripting Velquin...");
    EXPECT_EQ(toolTip(IDM_HELP), L"Opens Scripting Velquin help... (F1)");
    // TB_GETSTATE returns -1 for an unknown command, so this shows the button exists. BTNS_CHECK
    // makes it a toggle.
    EXPECT_TRUE(SendMessageW(gui::ToolBarHandle(IDC_TOOLBAR), TB_GETSTATE, IDM_ALWAYS_ON_TOP, 0) != -1);
    TBBUTTONINFOW bi{};
    bi.cbSize = sizeof bi;
    bi.dwMask = TBIF_STYLE;
    SendMessageW(gui::ToolBarHandle(IDC_TOOLBAR), TB_GETBUTTONINFOW, IDM_ALWAYS_ON_TOP, reinterpret_cast<LPARAM>(&bi));
    EXPECT_TRUE(bi.fsStyle & BTNS_CHECK);
}

TEST_F(MainWindow, PopupMenusOfTheObjectTree) {
    build();
    EXPECT_EQ(menuItems(gui::MenuHandle(IDC_WINDOW_POPUP_MENU)),
              (std::vector<std::wstring>{
                  item(IDM_WINDOW_IN_FOREGROUND, L"Window in foreground"), L"---",
                  item(IDM_GET_INFORMATION, L"Get information"),
                  subMenu(L"Export IDs to clipboard", {item(IDM_EXPORT_USER_AREA_TO_CLIPBOARD, L"User Area"),
                                                       item(IDM_EXPORT_ALL_TO_CLIPBOARD, L"All")}),
                  subMenu(L"Export IDs to file",
                          {item(IDM_EXPORT_USER_AREA_TO_FILE, L"User Area"), item(IDM_EXPORT_ALL_TO_FILE, L"All")})}));
    // The NWBC window popup is the same as the window popup without "Window in foreground" and its
    // separator.
    EXPECT_EQ(menuItems(gui::MenuHandle(IDC_NWBC_WINDOW_POPUP_MENU)),
              (std::vector<std::wstring>{
                  item(IDM_GET_INFORMATION, L"Get information"),
                  subMenu(L"Export IDs to clipboard", {item(IDM_EXPORT_USER_AREA_TO_CLIPBOARD, L"User Area"),
                                                       item(IDM_EXPORT_ALL_TO_CLIPBOARD, L"All")}),
                  subMenu(L"Export IDs to file",
                          {item(IDM_EXPORT_USER_AREA_TO_FILE, L"User Area"), item(IDM_EXPORT_ALL_TO_FILE, L"All")})}));
}

TEST_F(MainWindow, HelpItemsFollowTheirFiles) {
    TestFolder sapgui;
    const std::wstring autoIt = folder.write(L"AutoIt3.chm", "chm");
    const std::wstring emptyAutoIt = folder.write(L"Empty.chm", "");
    // Each case gives the program-folder files, one file below the sapfewse folder, the help path
    // setting and the Help menu expected for them.
    const struct Case {
        const char* name;
        std::vector<std::pair<std::wstring, std::string>> files; // program folder files
        std::wstring sapguiFile;
        std::wstring autoItHelp;
        std::vector<std::wstring> help;
    } cases[] = {
        {"all three",
         {{L"SAPGUIScripting.chm", "x"}, {L"AutoItX\\AutoItX.chm", "x"}},
         L"",
         autoIt,
         {item(IDM_MENU_HELP, L"&Help...\tF1"), L"---", item(IDM_SCRIPTING_HELP, L"SAP GUI Scripting help..."),
          item(IDM_AUTOIT_HELP, L"AutoIt help..."), item(IDM_AUTOITX_HELP, L"AutoItX help..."), L"---",
          item(IDM_MENU_ABOUT, L"About...")}},
        {"empty files and a folder count as missing",
         {{L"SAPGUIScripting.chm", ""}, {L"AutoItX\\AutoItX.chm\\x", "x"}},
         L"",
         emptyAutoIt,
         {item(IDM_MENU_HELP, L"&Help...\tF1"), L"---", item(IDM_MENU_ABOUT, L"About...")}},
        {"SAP GUI's index page",
         {},
         L"SAPguihelp\\ScriptingAPI\\index.html",
         L"",
         {item(IDM_MENU_HELP, L"&Help...\tF1"), L"---", item(IDM_SCRIPTING_HELP, L"SAP GUI Scripting help..."), L"---",
          item(IDM_MENU_ABOUT, L"About...")}},
        {"SAP GUI's help file and a missing AutoIt help",
         {},
         L"SAPguihelp\\SAPGUIScripting.chm",
         autoIt + L".gone",
         {item(IDM_MENU_HELP, L"&Help...\tF1"), L"---", item(IDM_SCRIPTING_HELP, L"SAP GUI Scripting help..."), L"---",
          item(IDM_MENU_ABOUT, L"About...")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestFolder program;
        SetProgramFolder(program.path());
        for (const auto& [name, bytes] : c.files) program.write(name, bytes);
        TestFolder sapFolder;
        if (!c.sapguiFile.empty()) sapFolder.write(c.sapguiFile, "x");
        // Settings are written per case and PresetProcessValues runs again, so the build reads
        // this case's help path and sapfewse folder.
        program.write(L"Velquin.ini", Utf8(L"[SCRIPTINGENGINES]\nAutoItHelp=" + c.autoItHelp +
                                           L"\n[ProgramConfiguration]\nsapfewse=" + sapFolder.path() + L"\n"));
        PresetProcessValues();
        build();
        EXPECT_EQ(barMenu(2), c.help);
        bool item149 = gui::MenuHasItem(IDC_MAIN_MENU, IDM_SCRIPTING_HELP);
        // The toolbar button for scripting help exists exactly when its menu item does, and then
        // it has its own tooltip.
        EXPECT_EQ(gui::ToolBarHasButton(IDC_TOOLBAR, IDM_TOOLBAR_SCRIPTING_HELP), item149);
        if (item149) {
            EXPECT_EQ(toolTip(IDM_TOOLBAR_SCRIPTING_HELP), L"Opens SAP GUI Scripting help...");
        }
        // The window is closed and drained inside the loop, so each case builds a new one.
        CloseMainWindow();
        drain();
    }
}

TEST_F(MainWindow, ToolsMakeToolbarButtons) {
    // Every [TOOLS] entry except the line starting with ";" becomes a button after a separator.
    // They are numbered from IDM_FIRST_TOOL in file order, and the tooltip is the entry's key.
    settings("[TOOLS]\nNotepad=notepad.exe\nCalc=calc.exe\n;Skipped=x\nPaint=mspaint.exe\n");
    build();
    EXPECT_EQ(toolbarCommands(), (std::vector<int>{IDM_SCAN, 0, IDM_ALWAYS_ON_TOP, 0, IDM_ABOUT, IDM_HELP, 0,
                                                   IDM_FIRST_TOOL, IDM_FIRST_TOOL + 1, IDM_FIRST_TOOL + 2}));
    EXPECT_EQ(toolTip(IDM_FIRST_TOOL), L"Notepad");
    EXPECT_EQ(toolTip(IDM_FIRST_TOOL + 1), L"Calc");
    EXPECT_EQ(toolTip(IDM_FIRST_TOOL + 2), L"Paint");
}

TEST_F(MainWindow, ToolNumbersStayBelowTheOtherCommands) {
    std::string ini = "[TOOLS]\n";
    for (int i = 0; i < 40; ++i) ini += "Tool" + std::to_string(i) + "=tool" + std::to_string(i) + ".exe\n";
    settings(ini);
    build();
    // All 40 entries are read, and the 22nd tool (index 21) still gets its button.
    EXPECT_EQ(CurrentSettings.ToolList.size(), 40u);
    EXPECT_TRUE(gui::ToolBarHasButton(IDC_TOOLBAR, IDM_FIRST_TOOL + 21));
    // None of these commands may appear as a toolbar button.
    for (int other :
         {IDM_STATEMENT_TEMPLATE_S, IDM_STATEMENT_TEMPLATE_G, IDM_STATEMENT_TEMPLATE_I, IDM_EXPORT_SCRIPTING_API})
        EXPECT_FALSE(gui::ToolBarHasButton(IDC_TOOLBAR, other)) << other;
    // Ctrl+S must not start the 23rd tool.
    run({IDM_STATEMENT_TEMPLATE_S, IDM_STATEMENT_TEMPLATE_G, IDM_STATEMENT_TEMPLATE_I, IDM_EXPORT_SCRIPTING_API,
         IDM_FIRST_TOOL + 21});
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].second, L"tool21.exe");
}

TEST_F(MainWindow, ApiListAddsTheExportItemAndThePage) {
    // One ApiList entry and an empty Recorder.exe file are enough for the export item and all
    // eight tabs.
    ApiList.push_back(ApiEntry{L"ProgIDs", L"Sapgui.ScriptingCtrl.1", L"Sapgui.ScriptingCtrl.1", L"", L"", L"", L""});
    folder.write(L"Recorder.exe", "");
    useFakeBuilders();
    build();
    expectEveryPageAndTheExportItem();
}

// The library is described by the program's child while the window is built:
// what the user sees keeps its order, and the list is there before the window shows.
TEST_F(MainWindow, StartUpWithTheStandInLibrary) {
    // The build describes the library through a child running this executable. It is cleared right
    // after the build so that later builds do not start the child.
    TypeLibraryChildProgram = WindowsPath(VELQUIN_EXE);
    settings(Utf8(L"[ProgramConfiguration]\nsapfewse=" + WindowsPath(STANDIN_FIXTURE_DIR) + L"\n"));
    folder.write(L"Recorder.exe", "");
    useFakeBuilders();
    // Static because the builder is a captureless lambda stored as a plain function pointer; it is
    // reset for each run.
    static bool listBeforeShown;
    listBeforeShown = false;
    // The page's place: the list must be complete by then, and the window not yet shown.
    PageLaidOutBy(LayoutApiPage).build = [] {
        // True only if the list is filled and the main window still hidden at the moment the page
        // is built.
        listBeforeShown = !ApiList.empty() && !IsWindowVisible(gui::WindowHandle(WIN_MAIN));
        fakePage(L"Scripting API");
    };
    build();
    TypeLibraryChildProgram.clear();
    EXPECT_TRUE(listBeforeShown);
    // The list built from the fixture folder has more than 50 entries.
    EXPECT_GT(ApiList.size(), 50u);
    EXPECT_EQ(barMenu(2), (std::vector<std::wstring>{item(IDM_MENU_HELP, L"&Help...\tF1"), L"---",
                                                     item(IDM_MENU_ABOUT, L"About...")}));
    expectEveryPageAndTheExportItem();
    EXPECT_TRUE(IsWindowVisible(gui::WindowHandle(WIN_MAIN)));
}

TEST_F(MainWindow, OptionalPagesAndMissingBuilders) {
    const struct Case {
        const char* name;
        bool recorderFile, recorderFolder, api;
        std::vector<std::wstring> pages;
    } cases[] = {
        {"no Recorder.exe: Scripting API at index 1",
         false,
         false,
         true,
         {L"Analyzer", L"Scripting API", L"Composer", L"Comparator", L"DumpState", L"Customizing", L"Notes"}},
        {"a folder named Recorder.exe, empty ApiList",
         false,
         true,
         false,
         {L"Analyzer", L"Composer", L"Comparator", L"DumpState", L"Customizing", L"Notes"}},
        {"Recorder.exe without ApiList",
         true,
         false,
         false,
         {L"Analyzer", L"Recorder", L"Composer", L"Comparator", L"DumpState", L"Customizing", L"Notes"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestFolder program;
        SetProgramFolder(program.path());
        // Recorder.exe as a file adds the Recorder page. A folder with that name does not, and an
        // empty ApiList leaves out both the page and the export item.
        if (c.recorderFile) program.write(L"Recorder.exe", "MZ");
        if (c.recorderFolder) program.makeFolder(L"Recorder.exe");
        ApiList.clear();
        if (c.api) ApiList.push_back(ApiEntry{L"ProgIDs", L"x", L"x", L"", L"", L"", L""});
        pagesMade.clear();
        useFakeBuilders();
        build();
        // The build order differs from the tab order only by moving "Scripting API" to the end.
        EXPECT_EQ(pagesMade, buildOrder(c.pages));
        EXPECT_EQ(panelTitles(), c.pages);
        EXPECT_EQ(shownTab(), L"Analyzer");
        EXPECT_EQ(gui::MenuHasItem(IDC_MAIN_MENU, IDM_EXPORT_SCRIPTING_API), c.api);
        CloseMainWindow();
        drain();
    }
    // Builders that are not part of the program leave their pages out.
    ApiList.clear();
    pagesMade.clear();
    // With only two builders installed, only those two pages are made. Notes then takes index 1,
    // so a missing builder leaves no gap.
    ClearPageBuilders();
    PageLaidOutBy(LayoutComposerPage).build = [] { fakePage(L"Composer"); };
    PageLaidOutBy(LayoutNotesPage).build = [] { fakePage(L"Notes"); };
    build();
    EXPECT_EQ(pagesMade, (std::vector<std::wstring>{L"Composer", L"Notes"}));
    EXPECT_EQ(gui::PanelPageTitle(IDC_PANEL, 1), L"Notes");
}

TEST_F(MainWindow, ShortcutsProduceTheirCommands) {
    build();
    HWND w = gui::WindowHandle(WIN_MAIN);
    // Real key presses go to the focused window. The foreground and focus are set, and drained,
    // before the first key.
    SetForegroundWindow(w);
    SetFocus(w);
    drain();
    const struct {
        std::initializer_list<WORD> keys;
        int command;
    } cases[] = {
        {{VK_F1}, IDM_HELP},
        {{VK_F5}, IDM_PLAYBACK},
        {{VK_MENU, 'S'}, IDM_SCAN},
        {{VK_MENU, 'R'}, IDM_ROLL_UP},
        {{VK_MENU, 'Q'}, IDM_END_IDENTIFY},
        {{VK_CONTROL, 'S'}, IDM_STATEMENT_TEMPLATE_S},
        {{VK_CONTROL, 'G'}, IDM_STATEMENT_TEMPLATE_G},
        {{VK_CONTROL, 'I'}, IDM_STATEMENT_TEMPLATE_I},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(test_support::PressKeysOn(w, c.keys), "");
        // Each shortcut must produce its command within nextCommand's 3000 ms; otherwise it
        // returns -1 and the check fails.
        EXPECT_EQ(nextCommand(), c.command);
        drain();
    }
    // Alt+F4 is the system's close, not the exit command: the window's close event arrives.
    ASSERT_EQ(test_support::PressKeysOn(w, {VK_MENU, VK_F4}), "");
    // Alt+F4 brings a close event for WIN_MAIN, not IDM_EXIT.
    gui::Event e = nextEvent();
    EXPECT_EQ(e.kind, gui::EventClose);
    EXPECT_EQ(e.number, WIN_MAIN);
}

TEST_F(MainWindow, AlwaysOnTopKeepsToolbarAndMenuInStep) {
    build();
    // The menu command toggles topmost state, the menu check and the toolbar button together;
    // running it again turns all three off.
    run({IDM_MENU_ALWAYS_ON_TOP});
    EXPECT_TRUE(isTopmost());
    EXPECT_TRUE(gui::IsMenuItemChecked(IDC_MAIN_MENU, IDM_MENU_ALWAYS_ON_TOP));
    EXPECT_TRUE(gui::GetToolBarButtonState(IDC_TOOLBAR, IDM_ALWAYS_ON_TOP));
    run({IDM_MENU_ALWAYS_ON_TOP});
    EXPECT_FALSE(isTopmost());
    EXPECT_FALSE(gui::IsMenuItemChecked(IDC_MAIN_MENU, IDM_MENU_ALWAYS_ON_TOP));
    EXPECT_FALSE(gui::GetToolBarButtonState(IDC_TOOLBAR, IDM_ALWAYS_ON_TOP));

    // A real click on toggle 55 presses it; the loop follows with the menu and the window.
    HWND tb = gui::ToolBarHandle(IDC_TOOLBAR);
    RECT r{};
    SendMessageW(tb, TB_GETRECT, IDM_ALWAYS_ON_TOP, reinterpret_cast<LPARAM>(&r));
    // TB_GETRECT gives toolbar client coordinates, so the button's centre is turned into screen
    // coordinates for the click.
    POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ClientToScreen(tb, &p);
    ASSERT_EQ(test_support::ClickAt(gui::WindowHandle(WIN_MAIN), p), "");
    ASSERT_EQ(nextCommand(), IDM_ALWAYS_ON_TOP);
    // The click itself has already checked the toolbar button before the command is run.
    EXPECT_TRUE(gui::GetToolBarButtonState(IDC_TOOLBAR, IDM_ALWAYS_ON_TOP));
    // Running the command with the button checked makes the window topmost and checks the menu
    // item, so window and menu follow the button's state.
    run({IDM_ALWAYS_ON_TOP});
    EXPECT_TRUE(isTopmost());
    EXPECT_TRUE(gui::IsMenuItemChecked(IDC_MAIN_MENU, IDM_MENU_ALWAYS_ON_TOP));
    // Unchecked by hand so the next command sees the button off and turns topmost and the menu
    // check off.
    gui::SetToolBarButtonState(IDC_TOOLBAR, IDM_ALWAYS_ON_TOP, false); // as a second click leaves it
    run({IDM_ALWAYS_ON_TOP});
    EXPECT_FALSE(isTopmost());
    EXPECT_FALSE(gui::IsMenuItemChecked(IDC_MAIN_MENU, IDM_MENU_ALWAYS_ON_TOP));
}

TEST_F(MainWindow, HelpCommandsTestTheirFilesAgain) {
    TestFolder sapFolder;
    settings(Utf8(L"[SCRIPTINGENGINES]\nAutoItHelp=C:\\nowhere\\AutoIt3.chm\n[ProgramConfiguration]\nsapfewse=" +
                  sapFolder.path() + L"\n"));
    build();
    const std::wstring pf = folder.path(), sap = sapFolder.path() + L"SAPguihelp\\";

    // No help file exists yet. Both general help commands open the pdf through the shell, and the
    // configured help path goes to the help viewer. The scripting help commands and the second
    // help command open nothing.
    run({IDM_HELP, IDM_MENU_HELP, IDM_SCRIPTING_HELP, IDM_TOOLBAR_SCRIPTING_HELP, IDM_AUTOITX_HELP, IDM_AUTOIT_HELP});
    EXPECT_EQ(opened, (std::vector<std::pair<char, std::wstring>>{
                          {'s', pf + L"Velquin.pdf"}, {'s', pf + L"Velquin.pdf"}, {'h', L"C:\\nowhere\\AutoIt3.chm"}}));

    opened.clear();
    // Files written after the build are found on the next command, without building the window
    // again.
    sapFolder.write(L"SAPguihelp\\ScriptingAPI\\index.html", "<html/>");
    folder.write(L"AutoItX\\AutoItX.chm", "x");
    run({IDM_SCRIPTING_HELP, IDM_AUTOITX_HELP});
    EXPECT_EQ(opened, (std::vector<std::pair<char, std::wstring>>{{'s', sap + L"ScriptingAPI\\index.html"},
                                                                  {'h', pf + L"AutoItX\\AutoItX.chm"}}));

    opened.clear();
    // A help file in the program folder is opened before the index page of the sapfewse folder.
    folder.write(L"SAPGUIScripting.chm", "x");
    run({IDM_TOOLBAR_SCRIPTING_HELP});
    EXPECT_EQ(opened, (std::vector<std::pair<char, std::wstring>>{{'h', pf + L"SAPGUIScripting.chm"}}));

    // SAP GUI's own help file comes first when both are there.
    opened.clear();
    sapFolder.write(L"SAPguihelp\\SAPGUIScripting.chm", "x");
    run({IDM_SCRIPTING_HELP});
    EXPECT_EQ(opened, (std::vector<std::pair<char, std::wstring>>{{'h', sap + L"SAPGUIScripting.chm"}}));
}

TEST_F(MainWindow, ToolCommandsStartTheirEntry) {
    // %WINDIR% in an entry is expanded from the environment. IDM_FIRST_TOOL + 1 is the second
    // entry.
    settings("[TOOLS]\nFirst=first.exe\nSecond=%WINDIR%\\second.exe\n");
    build();
    run({IDM_FIRST_TOOL + 1});
    wchar_t windir[MAX_PATH] = {};
    GetEnvironmentVariableW(L"windir", windir, MAX_PATH);
    EXPECT_EQ(opened, (std::vector<std::pair<char, std::wstring>>{{'s', std::wstring(windir) + L"\\second.exe"}}));
    opened.clear();
    // One past the last tool and one before the first open nothing.
    run({IDM_FIRST_TOOL + 2, IDM_FIRST_TOOL - 1});
    EXPECT_TRUE(opened.empty());
}

// Sets the flag for any visible window of class "#32770" in this process. It returns TRUE so
// EnumWindows goes through every top-level window.
BOOL CALLBACK findBox(HWND h, LPARAM found) {
    DWORD pid = 0;
    GetWindowThreadProcessId(h, &pid);
    wchar_t cls[32] = {};
    GetClassNameW(h, cls, 32);
    if (pid == GetCurrentProcessId() && IsWindowVisible(h) && wcscmp(cls, L"#32770") == 0)
        *reinterpret_cast<bool*>(found) = true;
    return TRUE;
}

TEST_F(MainWindow, ToolsRunThroughTheShell) {
    // Tools go through the real shell opener, while help stays recorded.
    Openers = {ShellOpenDocument, recordHelp};
    const std::wstring marker = folder.path() + L"ran.txt";
    // The batch file writes a marker into the folder, which shows the shell really ran it.
    folder.write(L"tool.bat", Utf8(L"@echo ran> \"" + marker + L"\"\r\n"));
    settings(
        Utf8(L"[TOOLS]\nMissing=" + folder.path() + L"no such program.exe\nBatch=" + folder.path() + L"tool.bat\n"));
    build();
    run({IDM_FIRST_TOOL, IDM_FIRST_TOOL + 1});
    // Polls every 100 ms for up to 15000 ms, because the shell starts the batch file on its own.
    for (int waited = 0; waited < 15000 && !folder.exists(L"ran.txt"); waited += 100) Sleep(100);
    EXPECT_TRUE(folder.exists(L"ran.txt"));
    // A program that cannot be started shows nothing.
    drain();
    bool box = false;
    EnumWindows(findBox, reinterpret_cast<LPARAM>(&box));
    EXPECT_FALSE(box);
}

// The pages' own handlers are reached through the real event loop: control
// events and commands of the "Analyzer", "Comparator" and "DumpState" pages.
TEST_F(MainWindow, EventLoopHandsPageEventsToTheirPages) {
    // The program's real page builders replace the fakes, so real controls and handlers exist.
    Pages = ProgramPages();
    build();
    // The tab labels keep the panel's font after the pages set their own.
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(gui::ControlHandle(IDC_PANEL), WM_GETFONT, 0, 0)),
              gui::FontHandle(FNT_DEFAULT));

    // Analyzer, control: the identify toggle does not stay pressed without a selected item.
    SendMessageW(gui::ControlHandle(IDC_IDENTIFY_BUTTON), BM_CLICK, 0, 0);
    // BM_CLICK sets the toggle to 1 at once. The page's handler, run by DispatchQueuedEvents,
    // clears it because no item is selected.
    ASSERT_EQ(gui::GetState(IDC_IDENTIFY_BUTTON), 1);
    test_support::DispatchQueuedEvents();
    EXPECT_EQ(gui::GetState(IDC_IDENTIFY_BUTTON), 0);
    // Analyzer, commands: Alt+Q releases the toggle; the scan ends with "Ready".
    gui::SetState(IDC_IDENTIFY_BUTTON, 1);
    // The status text is made stale first, so "Ready" afterwards can only come from the scan.
    gui::StatusBarText(IDC_STATUSBAR, 0, L"stale");
    run({IDM_END_IDENTIFY, IDM_SCAN});
    EXPECT_EQ(gui::GetState(IDC_IDENTIFY_BUTTON), 0);
    EXPECT_EQ(gui::GetStatusBarText(IDC_STATUSBAR, 0), L"Ready");

    // Comparator: the file chosen with "..." becomes screen A.
    IdsDialogs.open = [] { return std::wstring(L"C:\\ids.txt"); };
    SendMessageW(gui::ControlHandle(IDC_COMPARE_IDS_FILE_BUTTON), BM_CLICK, 0, 0);
    test_support::DispatchQueuedEvents();
    IdsDialogs.open = OpenIdsDialog;
    EXPECT_EQ(gui::GetText(IDC_COMPARE_SOURCE_COMBO), L"C:\\ids.txt");

    // DumpState: paste id takes the clipboard's text.
    ASSERT_TRUE(PutClipboardText(L"/usr/txtPASTED"));
    SendMessageW(gui::ControlHandle(IDC_PASTE_ID_BUTTON), BM_CLICK, 0, 0);
    test_support::DispatchQueuedEvents();
    EXPECT_EQ(gui::GetText(IDC_DUMP_ID_FIELD), L"/usr/txtPASTED");
}

TEST_F(MainWindow, CloseEventAndExitEndTheLoop) {
    // Saving the window position is switched on, yet the file must come out unchanged.
    folder.write(L"Velquin.ini", "[ProgramConfiguration]\nWindowPosSave=1\nWindowPosX=10\n");
    build();
    const std::string before = folder.read(L"Velquin.ini");
    PostMessageW(gui::WindowHandle(WIN_MAIN), WM_CLOSE, 0, 0);
    // WM_CLOSE makes the loop end by itself within the time limit. The window still exists because
    // closing is left to CloseMainWindow.
    EXPECT_EQ(test_support::RunEventLoopFor(nullptr, test_support::LoopEndsWithinMs), test_support::LoopEnd::Itself);
    EXPECT_NE(gui::WindowHandle(WIN_MAIN), nullptr); // the loop ends; closing is CloseMainWindow's
    test_support::DispatchQueuedMessages();
    // Exit writes nothing back.
    EXPECT_EQ(folder.read(L"Velquin.ini"), before);
}

} // namespace
