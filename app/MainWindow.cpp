#include "app/MainWindow.h"

#include "app/AnalyzerPage.h"
#include "app/ApiPage.h"
#include "app/ApiList.h"
#include "app/ComparatorPages.h"
#include "app/CustomizingPage.h"
#include "app/Globals.h"
#include "app/Ids.h"
#include "app/Images.h"
#include "app/MainProgram.h"
#include "app/MainWindowCallback.h"
#include "app/RecorderPage.h"
#include "app/Registry.h"
#include "app/Settings.h"
#include "app/SnippetChoosers.h"
#include "gui/Gui.h"
#include "sapgui/SapGui.h"
#include "scripts/ScriptEditor.h"
#include "scripts/ScriptFiles.h"

#include <windows.h>

#include <algorithm>

namespace {
void buildAnalyzerTab() {
    gui::AddPanelPage(153, L"Analyzer");
    BuildAnalyzerPage();
    gui::CloseControlList();
}
} // namespace

MainWindowPageBuilders PageBuilders = {
    buildAnalyzerTab,
    BuildRecorderPage,
    FillApiTrees, // "Scripting API"
    nullptr, // "Composer"
    BuildComparatorPage,
    BuildDumpStatePage,
    BuildCustomizingPage,
    nullptr, // "Notes"
};

bool FileExists(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (path.empty() || !GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return false;
    return !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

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

// Returns whether item 149 was made.
bool buildMenuBar() {
    if (!gui::CreateMenuBar(119, 0)) return false;
    gui::MenuTitle(L"&File");
    gui::MenuItem(144, L"E&xit\tAlt+F4", 14);
    gui::MenuTitle(L"&Tools");
    gui::MenuItem(145, L"&Scan\tAlt+S", 10);
    gui::MenuSeparator();
    gui::MenuItem(146, L"&Always on top", 11);
    gui::MenuSeparator();
    gui::MenuItem(147, L"Running Object Table (ROT)...");
    if (!ApiList.empty()) {
        gui::MenuSeparator();
        gui::MenuItem(261, L"Export SAP GUI Scripting API...");
    }
    gui::MenuTitle(L"&Help");
    gui::MenuItem(148, L"&Help...\tF1", 13);
    gui::MenuSeparator();
    bool scriptingHelp = ScriptingHelpAvailable();
    bool autoItHelp = FileHasContent(AutoItHelp);
    bool autoItXHelp = FileHasContent(ProgramFolder() + L"AutoItX\\AutoItX.chm");
    if (scriptingHelp) gui::MenuItem(149, L"SAP GUI Scripting help...");
    if (autoItHelp) gui::MenuItem(150, L"AutoIt help...");
    if (autoItXHelp) gui::MenuItem(151, L"AutoItX help...");
    if (scriptingHelp || autoItHelp || autoItXHelp) gui::MenuSeparator();
    gui::MenuItem(152, L"About...", 12);
    return scriptingHelp;
}

void toolBarButton(int command, int image, const std::wstring& tip, bool toggle = false) {
    gui::ToolBarButton(command, image, toggle);
    gui::ToolBarToolTip(9, command, tip);
}

void buildToolBar(bool scriptingHelpItem) {
    if (!gui::CreateToolBar(9, 0)) return;
    toolBarButton(53, 10, L"Scan scripting objects of all sessions (Alt+S)");
    gui::ToolBarSeparator();
    toolBarButton(55, 11, L"Velquin window always on top", true);
    gui::ToolBarSeparator();
    toolBarButton(56, 12, L"About Scripting Velquin...");
    toolBarButton(57, 13, L"Opens Scripting Velquin help... (F1)");
    if (scriptingHelpItem) toolBarButton(205, 51, L"Opens SAP GUI Scripting help...");
    if (!ToolList.empty()) gui::ToolBarSeparator();
    size_t tools = std::min(ToolList.size(), static_cast<size_t>(MaxTools));
    for (size_t i = 0; i < tools; ++i) toolBarButton(FirstToolCommand + static_cast<int>(i), 50, ToolList[i].Name);
}

void loadFonts() {
    gui::LoadFont(4, L"Tohama", 11);
    gui::LoadFont(5, L"Tohama", 10);
    gui::LoadFont(6, L"Verdana", 11);
    gui::LoadFont(8, L"Courier New", 12);
    gui::SetDefaultFont(5);
}

void buildPages() {
    int ww = gui::WindowInnerWidth(0), wh = gui::WindowInnerHeight(0);
    if (!gui::PanelControl(153, 5, 29, ww - 10, wh - 79)) return;
    auto page = [](void (*build)(), bool condition = true) {
        if (build && condition) build();
    };
    page(PageBuilders.analyzer);
    page(PageBuilders.recorder, FileExists(ProgramFolder() + L"Recorder.exe"));
    page(PageBuilders.scriptingApi, !ApiList.empty());
    page(PageBuilders.composer);
    page(PageBuilders.comparator);
    page(PageBuilders.dumpState);
    page(PageBuilders.customizing);
    page(PageBuilders.notes);
}

void buildStatusBar() {
    if (!gui::CreateStatusBar(105, 0)) return;
    for (int width : {75, 150, 100, 150, -1}) gui::AddStatusBarField(width);
    gui::StatusBarText(105, 0, L"Ready");
    gui::StatusBarText(105, 1, GetScriptingVersion()); // attaches to SAP GUI once, at start-up
}

void exportIdsSubMenus() {
    gui::OpenSubMenu(L"Export IDs to clipboard");
    gui::MenuItem(111, L"User Area");
    gui::MenuItem(112, L"All");
    gui::CloseSubMenu();
    gui::OpenSubMenu(L"Export IDs to file");
    gui::MenuItem(113, L"User Area");
    gui::MenuItem(114, L"All");
    gui::CloseSubMenu();
}

void buildPopupMenus() {
    if (gui::CreatePopup(108)) {
        gui::MenuItem(115, L"Window in foreground");
        gui::MenuSeparator();
        gui::MenuItem(110, L"Get information");
        exportIdsSubMenus();
    }
    if (gui::CreatePopup(109)) {
        gui::MenuItem(110, L"Get information");
        exportIdsSubMenus();
    }
}

void addShortcuts() {
    gui::AddKeyboardShortcut(0, VK_F1, 0, 57);
    gui::AddKeyboardShortcut(0, VK_F5, 0, 128);
    gui::AddKeyboardShortcut(0, 'S', FALT, 53);
    gui::AddKeyboardShortcut(0, 'R', FALT, 117);
    gui::AddKeyboardShortcut(0, 'Q', FALT, 188);
    gui::AddKeyboardShortcut(0, 'S', FCONTROL, 248);
    gui::AddKeyboardShortcut(0, 'G', FCONTROL, 249);
    gui::AddKeyboardShortcut(0, 'I', FCONTROL, 250);
}

// The rescue file keeps what the recorder editor holds; "" without that editor.
std::string RecorderEditorText() {
    HWND editor = gui::ControlHandle(IDC_RECORDER_EDITOR);
    return editor ? ReadEditorText(editor) : std::string();
}

} // namespace

int BuildMainWindow() {
    // 1. to 4.: everything the window depends on, read before any window exists.
    ReadSettings();
    LoadSnippets();
    // 3.
    BuildApiList();
    ReadSapGuiSecurityFlags();

    // 5.
    HWND window = gui::OpenWindow(0, WindowPosX, WindowPosY, WindowPosWidth, WindowPosHeight, L"Scripting Velquin",
                                  WS_OVERLAPPEDWINDOW);
    if (!window) return 0;
    // 6. to 9.
    LoadImages();
    bool scriptingHelpItem = buildMenuBar();
    buildToolBar(scriptingHelpItem);
    loadFonts();
    // 10. to 14.
    buildPages();
    SetPanicTextProvider(RecorderEditorText);
    buildStatusBar();
    buildPopupMenus();
    addShortcuts();
    // 15.
    FillSnippetChoosers();
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);
    // The hook goes on once the window is shown, so the sizes of its showing keep the
    // pages' creation layouts.
    gui::SetWindowCallback(0, MainWindowCallback);
    return 1;
}
