#include "app/MainWindow.h"

#include "app/ApiList.h"
#include "app/Globals.h"
#include "app/Ids.h"
#include "app/Images.h"
#include "app/MainProgram.h"
#include "app/MainWindowCallback.h"
#include "app/Pages.h"
#include "app/Registry.h"
#include "app/SapGuiReport.h"
#include "app/Settings.h"
#include "app/SnippetChoosers.h"
#include "gui/Gui.h"
#include "sapgui/SapGui.h"
#include "scripts/ScriptEditor.h"
#include "scripts/ScriptFiles.h"

#include <windows.h>

#include <algorithm>

bool FileHasContent(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (path.empty() || !GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return false;
    return !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && (data.nFileSizeHigh != 0 || data.nFileSizeLow != 0);
}

bool ScriptingHelpAvailable() {
    return FileHasContent(ProgramFolder() + L"SAPGUIScripting.chm") ||
           FileHasContent(SapGuiFolder() + L"SAPguihelp\\SAPGUIScripting.chm") ||
           FileHasContent(SapGuiFolder() + L"SAPguihelp\\ScriptingAPI\\index.html");
}

namespace {

// Returns whether the item "SAP GUI Scripting help..." was made.
bool buildMenuBar() {
    if (!gui::CreateMenuBar(IDC_MAIN_MENU, WIN_MAIN)) return false;
    gui::MenuTitle(L"&File");
    gui::MenuItem(IDM_EXIT, L"E&xit\tAlt+F4", IMG_EXIT);
    gui::MenuTitle(L"&Tools");
    gui::MenuItem(IDM_MENU_SCAN, L"&Scan\tAlt+S", IMG_SCAN);
    gui::MenuSeparator();
    gui::MenuItem(IDM_MENU_ALWAYS_ON_TOP, L"&Always on top", IMG_ALWAYS_ON_TOP);
    gui::MenuSeparator();
    gui::MenuItem(IDM_ROT_LIST, L"Running Object Table (ROT)...");
    // The export item ends this menu once the list is known (addExportItem).
    gui::MenuTitle(L"&Help");
    gui::MenuItem(IDM_MENU_HELP, L"&Help...\tF1", IMG_HELP);
    gui::MenuSeparator();
    bool scriptingHelp = ScriptingHelpAvailable();
    bool autoItHelp = FileHasContent(CurrentSettings.AutoItHelp);
    bool autoItXHelp = FileHasContent(ProgramFolder() + L"AutoItX\\AutoItX.chm");
    if (scriptingHelp) gui::MenuItem(IDM_SCRIPTING_HELP, L"SAP GUI Scripting help...");
    if (autoItHelp) gui::MenuItem(IDM_AUTOIT_HELP, L"AutoIt help...");
    if (autoItXHelp) gui::MenuItem(IDM_AUTOITX_HELP, L"AutoItX help...");
    if (scriptingHelp || autoItHelp || autoItXHelp) gui::MenuSeparator();
    gui::MenuItem(IDM_MENU_ABOUT, L"About...", IMG_ABOUT);
    return scriptingHelp;
}

// The end of the "&Tools" menu, made when the list has arrived.
void addExportItem() {
    if (ApiList.empty() || !gui::ContinueMenuTitle(IDC_MAIN_MENU, 1)) return;
    gui::MenuSeparator();
    gui::MenuItem(IDM_EXPORT_SCRIPTING_API, L"Export SAP GUI Scripting API...");
}

void toolBarButton(int command, int image, const std::wstring& tip, bool toggle = false) {
    gui::ToolBarButton(command, image, toggle);
    gui::ToolBarToolTip(IDC_TOOLBAR, command, tip);
}

void buildToolBar(bool scriptingHelpItem) {
    if (!gui::CreateToolBar(IDC_TOOLBAR, WIN_MAIN)) return;
    toolBarButton(IDM_SCAN, IMG_SCAN, L"Scan scripting objects of all sessions (Alt+S)");
    gui::ToolBarSeparator();
    toolBarButton(IDM_ALWAYS_ON_TOP, IMG_ALWAYS_ON_TOP, L"Velquin window always on top", true);
    gui::ToolBarSeparator();
    toolBarButton(IDM_ABOUT, IMG_ABOUT, L"About Scripting Velquin...");
    toolBarButton(IDM_HELP, IMG_HELP, L"Opens Scripting Velquin help... (F1)");
    if (scriptingHelpItem)
        toolBarButton(IDM_TOOLBAR_SCRIPTING_HELP, IMG_SCRIPTING_HELP, L"Opens SAP GUI Scripting help...");
    if (!CurrentSettings.ToolList.empty()) gui::ToolBarSeparator();
    size_t tools = std::min(CurrentSettings.ToolList.size(), static_cast<size_t>(MaxTools));
    for (size_t i = 0; i < tools; ++i)
        toolBarButton(FirstToolCommand + static_cast<int>(i), IMG_USER_TOOL, CurrentSettings.ToolList[i].Name);
}

void loadFonts() {
    gui::LoadFont(FNT_PAGE, L"Tohama", 11);
    gui::LoadFont(FNT_DEFAULT, L"Tohama", 10);
    gui::LoadFont(FNT_API_TREE, L"Verdana", 11);
    gui::LoadFont(FNT_DUMP, L"Courier New", 12);
    gui::SetDefaultFont(FNT_DEFAULT);
}

void buildPages() {
    int ww = gui::WindowInnerWidth(WIN_MAIN), wh = gui::WindowInnerHeight(WIN_MAIN);
    const bool panel = gui::PanelControl(IDC_PANEL, 5, 29, ww - 10, wh - 79);
    // Every other page is built while the library is described; its page
    // takes its place among them once the list is in.
    BuildPages(panel, [] {
        FinishApiList();
        addExportItem();
    });
}

void buildStatusBar() {
    if (!gui::CreateStatusBar(IDC_STATUSBAR, WIN_MAIN)) return;
    for (int width : {75, 150, 100, 150, -1}) gui::AddStatusBarField(width);
    gui::StatusBarText(IDC_STATUSBAR, 0, L"Ready");
    gui::StatusBarText(IDC_STATUSBAR, 1, GetScriptingVersion()); // attaches to SAP GUI once, at start-up
}

void exportIdsSubMenus() {
    gui::OpenSubMenu(L"Export IDs to clipboard");
    gui::MenuItem(IDM_EXPORT_USER_AREA_TO_CLIPBOARD, L"User Area");
    gui::MenuItem(IDM_EXPORT_ALL_TO_CLIPBOARD, L"All");
    gui::CloseSubMenu();
    gui::OpenSubMenu(L"Export IDs to file");
    gui::MenuItem(IDM_EXPORT_USER_AREA_TO_FILE, L"User Area");
    gui::MenuItem(IDM_EXPORT_ALL_TO_FILE, L"All");
    gui::CloseSubMenu();
}

void buildPopupMenus() {
    if (gui::CreatePopup(IDC_WINDOW_POPUP_MENU)) {
        gui::MenuItem(IDM_WINDOW_IN_FOREGROUND, L"Window in foreground");
        gui::MenuSeparator();
        gui::MenuItem(IDM_GET_INFORMATION, L"Get information");
        exportIdsSubMenus();
    }
    if (gui::CreatePopup(IDC_NWBC_WINDOW_POPUP_MENU)) {
        gui::MenuItem(IDM_GET_INFORMATION, L"Get information");
        exportIdsSubMenus();
    }
}

void addShortcuts() {
    gui::AddKeyboardShortcut(WIN_MAIN, VK_F1, 0, IDM_HELP);
    gui::AddKeyboardShortcut(WIN_MAIN, VK_F5, 0, IDM_PLAYBACK);
    gui::AddKeyboardShortcut(WIN_MAIN, 'S', FALT, IDM_SCAN);
    gui::AddKeyboardShortcut(WIN_MAIN, 'R', FALT, IDM_ROLL_UP);
    gui::AddKeyboardShortcut(WIN_MAIN, 'Q', FALT, IDM_END_IDENTIFY);
    gui::AddKeyboardShortcut(WIN_MAIN, 'S', FCONTROL, IDM_STATEMENT_TEMPLATE_S);
    gui::AddKeyboardShortcut(WIN_MAIN, 'G', FCONTROL, IDM_STATEMENT_TEMPLATE_G);
    gui::AddKeyboardShortcut(WIN_MAIN, 'I', FCONTROL, IDM_STATEMENT_TEMPLATE_I);
}

// A negative size is no size at all (only a damaged file holds one): it opens at the
// size of a missing key. A position far beyond every screen comes to just beyond its
// edge first, so that no edge of the window lies beyond the integers; keepOnScreen
// then brings it on.
struct Placement {
    int x, y, innerWidth, innerHeight;
};
Placement openingPlacement(const Settings& s) {
    const Settings missing = ParseSettingsText(L"[PROGRAMCONFIGURATION]");
    const int width = s.WindowPosWidth < 0 ? missing.WindowPosWidth : s.WindowPosWidth;
    const int height = s.WindowPosHeight < 0 ? missing.WindowPosHeight : s.WindowPosHeight;
    const int left = GetSystemMetrics(SM_XVIRTUALSCREEN), top = GetSystemMetrics(SM_YVIRTUALSCREEN);
    const int x =
        std::clamp(s.WindowPosX, left - GetSystemMetrics(SM_CXMAXTRACK), left + GetSystemMetrics(SM_CXVIRTUALSCREEN));
    const int y =
        std::clamp(s.WindowPosY, top - GetSystemMetrics(SM_CYMAXTRACK), top + GetSystemMetrics(SM_CYVIRTUALSCREEN));
    return {x, y, width, height};
}

// A position saved on a screen that is gone (or far off every screen) would open
// a window nobody sees: it comes onto the work area of the nearest screen. A
// window that shows at least in part stays where the user put it.
void keepOnScreen(HWND window) {
    RECT r{};
    if (!GetWindowRect(window, &r) || MonitorFromRect(&r, MONITOR_DEFAULTTONULL)) return;
    MONITORINFO mi{};
    mi.cbSize = sizeof mi;
    if (!GetMonitorInfoW(MonitorFromRect(&r, MONITOR_DEFAULTTONEAREST), &mi)) return;
    const RECT& work = mi.rcWork;
    // Its top left corner, with the caption, stays on the screen even when the window is larger.
    const LONGLONG x =
        std::max<LONGLONG>(work.left, std::min<LONGLONG>(r.left, LONGLONG{work.right} - r.right + r.left));
    const LONGLONG y =
        std::max<LONGLONG>(work.top, std::min<LONGLONG>(r.top, LONGLONG{work.bottom} - r.bottom + r.top));
    SetWindowPos(window, nullptr, static_cast<int>(x), static_cast<int>(y), 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The rescue file keeps what the recorder editor holds; "" without that editor.
std::string RecorderEditorText() {
    HWND editor = gui::ControlHandle(IDC_RECORDER_EDITOR);
    return editor ? ReadEditorText(editor) : std::string();
}

} // namespace

int BuildMainWindow() {
    // Everything the window depends on, read before any window exists. The
    // type library is described by a child process meanwhile; the list is
    // needed first where the "Scripting API" page takes its place.
    ReadSettings();
    StartApiList();
    LoadSnippets();
    ReadSapGuiSecurityFlags();

    const Placement at = openingPlacement(CurrentSettings);
    HWND window =
        gui::OpenWindow(WIN_MAIN, at.x, at.y, at.innerWidth, at.innerHeight, L"Scripting Velquin", WS_OVERLAPPEDWINDOW);
    if (!window) {
        FinishApiList();
        return 0;
    }
    InstallSapGuiReport();
    LoadImages();
    bool scriptingHelpItem = buildMenuBar();
    buildToolBar(scriptingHelpItem);
    loadFonts();
    buildPages();
    SetPanicTextProvider(RecorderEditorText);
    buildStatusBar();
    buildPopupMenus();
    addShortcuts();
    FillSnippetChoosers();
    // Once the menu bar has given the window its final size.
    keepOnScreen(window);
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);
    // The hook goes on once the window is shown, so the sizes of its showing keep the
    // pages' creation layouts.
    gui::SetWindowCallback(WIN_MAIN, MainWindowCallback);
    return 1;
}
