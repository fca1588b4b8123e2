/*
 * Runs the main loop: RunEventLoop waits for one GUI event at a time and dispatches it by kind
 * until Quit becomes nonzero. Control events go to the page handlers first and then to the About
 * window. Menu and toolbar commands are handled here for user tools, always on top, help, the
 * object table list and exit, and any other command goes on to the pages and then to the About
 * window. Files reach the system only through Openers, whose entries default to ShellOpenDocument
 * and ShowHelpDocument and can be replaced.
 */
#include "app/EventLoop.h"

#include "app/AboutWindow.h"
#include "app/Globals.h"
#include "app/Ids.h"
#include "app/MainProgram.h"
#include "app/MainWindow.h"
#include "app/Pages.h"
#include "app/RotList.h"
#include "app/Settings.h"
#include "gui/Gui.h"

#include <windows.h>
#include <shellapi.h>

#include <cwctype>

namespace {

// Nonzero ends RunEventLoop after the current event. The Exit command and closing the main window
// set it, and each start of the loop clears it.
unsigned char Quit = 0;

// Compares the last four characters without case: "Guide.HLP" matches, and a name shorter than
// four characters never does.
bool endsWithHlp(const std::wstring& file) {
    if (file.size() < 4) return false;
    std::wstring tail = file.substr(file.size() - 4);
    for (auto& c : tail) c = static_cast<wchar_t>(std::towlower(c));
    return tail == L".hlp";
}

void RunTool(const ToolEntry& tool) { Openers.shellOpen(tool.Command); }

void ToggleAlwaysOnTop(bool onTop) { gui::SetWindowTopmost(WIN_MAIN, onTop); }

void OpenOwnHelp() { Openers.shellOpen(ProgramFolder() + L"Velquin.pdf"); }

// SAP GUI's own help first; the menu item's test looks at the program folder first.
void ShowScriptingHelp() {
    const std::wstring sapGuiChm = SapGuiFolder() + L"SAPguihelp\\SAPGUIScripting.chm";
    const std::wstring ownChm = ProgramFolder() + L"SAPGUIScripting.chm";
    const std::wstring apiIndex = SapGuiFolder() + L"SAPguihelp\\ScriptingAPI\\index.html";
    // A file counts only when FileHasContent accepts it. When none of the three qualifies, nothing
    // opens and nothing is reported.
    if (FileHasContent(sapGuiChm))
        Openers.helpViewer(sapGuiChm);
    else if (FileHasContent(ownChm))
        Openers.helpViewer(ownChm);
    else if (FileHasContent(apiIndex))
        Openers.shellOpen(apiIndex);
}

// The || stops at the first handler that claims the event, so the About window sees only events
// the pages left.
void HandleControlEvent(const gui::Event& event) { HandlePageControl(event) || HandleAboutEvent(event); }

void HandleCommand(const gui::Event& event) {
    switch (event.number) {
    case IDM_ALWAYS_ON_TOP: {
        // The toolbar button has already toggled itself, so its state is the new value, and the
        // menu check is set to match it.
        bool pressed = gui::GetToolBarButtonState(IDC_TOOLBAR, IDM_ALWAYS_ON_TOP);
        gui::SetMenuItemChecked(IDC_MAIN_MENU, IDM_MENU_ALWAYS_ON_TOP, pressed);
        ToggleAlwaysOnTop(pressed);
        break;
    }
    case IDM_MENU_ALWAYS_ON_TOP: {
        // The menu item does not toggle itself, so the new value is the inverse of its check; menu
        // and toolbar are then both set to it.
        bool onTop = !gui::IsMenuItemChecked(IDC_MAIN_MENU, IDM_MENU_ALWAYS_ON_TOP);
        gui::SetMenuItemChecked(IDC_MAIN_MENU, IDM_MENU_ALWAYS_ON_TOP, onTop);
        gui::SetToolBarButtonState(IDC_TOOLBAR, IDM_ALWAYS_ON_TOP, onTop);
        ToggleAlwaysOnTop(onTop);
        break;
    }
    case IDM_HELP:
    case IDM_MENU_HELP:
        OpenOwnHelp();
        break;
    case IDM_SCRIPTING_HELP:
    case IDM_TOOLBAR_SCRIPTING_HELP:
        ShowScriptingHelp();
        break;
    case IDM_AUTOITX_HELP: {
        const std::wstring file = ProgramFolder() + L"AutoItX\\AutoItX.chm";
        // A missing or empty help file opens nothing.
        if (FileHasContent(file)) Openers.helpViewer(file);
        break;
    }
    case IDM_AUTOIT_HELP:
        // Unlike the other help entries, this path is passed on without a test, just as the
        // settings hold it.
        Openers.helpViewer(CurrentSettings.AutoItHelp);
        break;
    case IDM_ROT_LIST:
        ShowRotList();
        break;
    case IDM_EXIT:
        Quit = 1;
        break;
    default:
        HandlePageCommand(event) || HandleAboutEvent(event);
        break;
    }
}

void HandleEvent(const gui::Event& event) {
    switch (event.kind) {
    case gui::EventControl:
        HandleControlEvent(event);
        break;
    case gui::EventMenu: {
        int m = event.number;
        // Menu numbers from FirstToolCommand up to MaxTools entries map to tool positions. For
        // example, FirstToolCommand + 2 runs the third tool, but only when the list has at least
        // three entries.
        if (m >= FirstToolCommand && m < FirstToolCommand + MaxTools) {
            size_t i = static_cast<size_t>(m - FirstToolCommand);
            if (i < CurrentSettings.ToolList.size()) RunTool(CurrentSettings.ToolList[i]);
        }
        // Every menu event also passes through HandleCommand, tool commands included.
        HandleCommand(event);
        break;
    }
    case gui::EventClose:
        // Only window 0's close ends the program; closing the About window is its "Close" button.
        if (!HandleAboutEvent(event)) Quit = 1;
        break;
    default:
        break;
    }
}

} // namespace

void ShellOpenDocument(const std::wstring& file) {
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_FLAG_NO_UI; // a document that cannot be opened shows nothing
    // The main window owns any message the shell shows.
    info.hwnd = gui::WindowHandle(WIN_MAIN);
    info.lpVerb = L"open";
    info.lpFile = file.c_str();
    info.nShow = SW_SHOWNORMAL;
    ShellExecuteExW(&info);
}

void ShowHelpDocument(const std::wstring& file) {
    // Files ending in ".hlp" go to WinHelp's contents window instead of the HTML viewer.
    if (endsWithHlp(file)) {
        WinHelpW(gui::WindowHandle(WIN_MAIN), file.c_str(), HELP_FINDER, 0);
        return;
    }
    // The viewer is loaded on first use, so a system without it still starts.
    using HtmlHelpFunction = HWND(WINAPI*)(HWND, LPCWSTR, UINT, DWORD_PTR);
    // The static initializer runs once, on the first non-.hlp call. If the library or the function
    // cannot be found, htmlHelp stays null and every later call opens nothing.
    static HtmlHelpFunction htmlHelp = [] {
        HMODULE viewer = LoadLibraryW(L"hhctrl.ocx");
        // The cast goes through void* to turn the address from GetProcAddress into the viewer's
        // function type.
        return viewer ? reinterpret_cast<HtmlHelpFunction>(reinterpret_cast<void*>(GetProcAddress(viewer, "HtmlHelpW")))
                      : nullptr;
    }();
    const UINT DisplayTopic = 0; // HH_DISPLAY_TOPIC: the file's default topic
    if (htmlHelp) htmlHelp(nullptr, file.c_str(), DisplayTopic, 0);
}

// The defaults outside tests.
DocumentOpeners Openers = {ShellOpenDocument, ShowHelpDocument};

// Quit is reset so the loop can run again after an earlier exit; the result is always 0.
int RunEventLoop() {
    Quit = 0;
    while (!Quit) HandleEvent(gui::WaitEvent());
    return 0;
}
