/*
 * Opens and closes a fixed-size About popup owned by the main window, and switches the main window
 * between its full height and its caption alone. ShowAboutWindow centres the popup on the screen
 * and fills it in a fixed order: an edged container holding the upper labels, then a link, a Close
 * button and a credit line. Five of these labels are then centred by adding SS_CENTER to their
 * styles. The roll-up keeps the full outer height in RollUpHeight, and UnrolledOuterHeight reports
 * that height while the window is rolled up. HandleAboutEvent sends the popup's close events and
 * the about and roll-up commands to these functions.
 */
#include "app/AboutWindow.h"

#include "app/Globals.h"
#include "app/Ids.h"

namespace {

// Client size of the About popup; the outer size used for centring is derived from it.
constexpr int AboutWidth = 420, AboutHeight = 188;

// Heights up to this one count as rolled up.
int rollUpThreshold() { return GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CYSIZEFRAME); }

} // namespace

void ShowAboutWindow() {
    // At most one About window: a second command while it is open does nothing.
    if (gui::WindowHandle(WIN_ABOUT)) return;
    // A caption without system menu and its buttons, not sizable.
    const DWORD style = WS_POPUP | WS_CAPTION;
    RECT outer{0, 0, AboutWidth, AboutHeight};
    // Grows the client rectangle by the caption and borders, so the centring below uses the outer
    // size.
    AdjustWindowRectEx(&outer, style, FALSE, 0);
    // For example, a 1920-pixel screen and a 426-pixel outer width give x = 747.
    const int x = (GetSystemMetrics(SM_CXSCREEN) - (outer.right - outer.left)) / 2;
    const int y = (GetSystemMetrics(SM_CYSCREEN) - (outer.bottom - outer.top)) / 2;
    HWND window =
        gui::OpenWindow(WIN_ABOUT, x, y, AboutWidth, AboutHeight, L"About Scripting Velquin", style, WIN_MAIN);
    // If the window cannot be opened, no controls are created.
    if (!window) return;

    const int W1 = AboutWidth;
    gui::ContainerControl(IDC_ABOUT_CONTAINER, 5, 5, 410, 91, gui::ContainerStaticEdge);
    // Controls created until CloseControlList belong to the container and use its coordinates.
    gui::OpenControlList(IDC_ABOUT_CONTAINER);
    gui::LoadFont(FNT_ABOUT_TITLE, L"Arial", 16, true, true);
    gui::SetDefaultFont(FNT_ABOUT_TITLE);
    gui::TextControl(IDC_ABOUT_TITLE, 5, 5, 400, 24, L"Scripting Velquin");
    gui::LoadFont(FNT_ABOUT, L"Arial", 10);
    gui::SetDefaultFont(FNT_ABOUT);
    gui::TextControl(IDC_ABOUT_DESCRIPTION, 5, 29, 400, 19, L"Development Tool for SAP\u00AE GUI Scripting");
    gui::TextControl(IDC_ABOUT_VERSION, 5, 48, 400, 19, VersionText + L" (x86)");
    gui::TextControl(IDC_ABOUT_MAKER_LINE, 5, 67, 400, 19, L"Velquin, made by the Velquin developers");
    gui::CloseControlList();
    // Centred in the 420-pixel width: 210 - 50 = 160 for a 100-pixel control.
    gui::TextControl(IDC_ABOUT_LINK, W1 / 2 - 50, 104, 100, 24, L"Velquin");
    gui::ButtonControl(IDC_ABOUT_CLOSE_BUTTON, W1 / 2 - 50, 130, 100, 24, L"Close");
    gui::TextControl(IDC_ABOUT_CREDIT_LINE, 5, 164, 410, 19, L"Source editing with Scintilla by Neil Hodgson");
    // SS_CENTER is added after creation, to the five full-width labels only.
    for (int centred :
         {IDC_ABOUT_TITLE, IDC_ABOUT_DESCRIPTION, IDC_ABOUT_VERSION, IDC_ABOUT_MAKER_LINE, IDC_ABOUT_CREDIT_LINE}) {
        HWND label = gui::ControlHandle(centred);
        SetWindowLongPtrW(label, GWL_STYLE, GetWindowLongPtrW(label, GWL_STYLE) | SS_CENTER);
    }
    // The message font becomes the default for controls created after this window.
    gui::SetDefaultFont(FNT_MESSAGE);
    ShowWindow(window, SW_SHOWNORMAL);
    SetFocus(gui::ControlHandle(IDC_ABOUT_CLOSE_BUTTON));
}

void CloseAboutWindow() {
    if (!gui::WindowHandle(WIN_ABOUT)) return;
    gui::CloseWindow(WIN_ABOUT);
    if (HWND main = gui::WindowHandle(WIN_MAIN)) SetActiveWindow(main);
}

void ToggleWindowRollUp() {
    HWND window = gui::WindowHandle(WIN_MAIN);
    if (!window) return;
    RECT r{};
    GetWindowRect(window, &r);
    const int h = r.bottom - r.top, w = r.right - r.left;
    int height;
    // A window taller than the threshold counts as unrolled. Its full height is saved, and it
    // shrinks to the caption height. Otherwise the saved height comes back.
    if (h > rollUpThreshold()) {
        RollUpHeight = h;
        height = GetSystemMetrics(SM_CYCAPTION);
    } else {
        height = RollUpHeight;
    }
    // SWP_NOMOVE keeps the top-left corner; only the height changes.
    SetWindowPos(window, nullptr, 0, 0, w, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Sets the topmost state again from the always-on-top toolbar button.
    gui::SetWindowTopmost(WIN_MAIN, gui::GetToolBarButtonState(IDC_TOOLBAR, IDM_ALWAYS_ON_TOP));
}

int UnrolledOuterHeight(int outerHeight) {
    // For example, a rolled-up outer height of 31 with RollUpHeight 600 gives 600. While
    // RollUpHeight is still 0, the given height is returned unchanged.
    return outerHeight <= rollUpThreshold() && RollUpHeight > 0 ? RollUpHeight : outerHeight;
}

bool HandleAboutEvent(const gui::Event& event) {
    if (event.kind == gui::EventClose && event.number == WIN_ABOUT) {
        CloseAboutWindow();
        return true;
    }
    // The window check makes sure the Close button's id only counts when it comes from the About
    // window.
    if (event.kind == gui::EventControl && event.number == IDC_ABOUT_CLOSE_BUTTON && event.window == WIN_ABOUT) {
        CloseAboutWindow();
        return true;
    }
    if (event.kind != gui::EventMenu) return false;
    switch (event.number) {
    case IDM_ABOUT:
    case IDM_MENU_ABOUT:
        ShowAboutWindow();
        return true;
    case IDM_ROLL_UP:
        ToggleWindowRollUp();
        return true;
    default:
        return false;
    }
}
