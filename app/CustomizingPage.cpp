/*
 * Builds the "Customizing" page inside a scroll area on panel IDC_PANEL, lays it out again when
 * the panel's size changes, and routes the page's two button events. BuildCustomizingPage creates
 * every control at fixed positions, with zero widths for the frames and the path field. It then
 * calls LayoutCustomizingPage, which sizes the scroll area first and derives those widths from the
 * width the area actually took. The same layout runs again on each resize with a smaller inner
 * margin. The four flag indicators mirror process-wide values and never change them, and the
 * folder dialog is reached only through the ChooseFolderDialog pointer.
 */
#include "app/CustomizingPage.h"

#include "app/Globals.h"
#include "app/Ids.h"
#include "app/Registry.h"

#include <shlobj.h>

// Starts as the real shell dialog. Tests assign another function with the same signature, and
// ChooseTempFolder calls only through this pointer.
std::wstring (*ChooseFolderDialog)() = BrowseForFolder;

namespace {

// One read-only flag row of the settings frame: its control number, its position inside the scroll
// area, its caption and the value it reflects.
struct Indicator {
    int number, x, y;
    const wchar_t* text;
    // Kept as the 64-bit value itself; indicator decides what counts as set.
    int64_t flag;
};

// Creates a 24-pixel-high check box, sets its starting state and attaches a tooltip only when one
// is given. The state passed in is the page's starting value; nothing is read back here.
void check(int number, int x, int y, int w, const wchar_t* text, int state, const wchar_t* tooltip = nullptr) {
    gui::CheckBoxControl(number, x, y, w, 24, text);
    gui::SetState(number, state);
    if (tooltip) gui::SetToolTip(number, tooltip);
}

// Shows a registry flag: a check box that keeps its state when clicked, pushed look.
void indicator(const Indicator& i) {
    // Every indicator gets the fixed width 325, unlike check, whose width is given per call.
    gui::CheckBoxControl(i.number, i.x, i.y, 325, 24, i.text);
    // Only a value of exactly 1 checks the box; 0, 2 or -1 all leave it unchecked.
    gui::SetState(i.number, i.flag == 1 ? 1 : 0);
    // The style and state messages need the window handle; without one the control keeps the
    // ordinary check box behaviour.
    if (HWND h = gui::ControlHandle(i.number)) {
        // BS_3STATE does not toggle itself on a click, so the shown state stays the one set from
        // the flag; TRUE asks for an immediate redraw.
        SendMessageW(h, BM_SETSTYLE, BS_3STATE, TRUE);
        // Setting the highlight state gives the pushed look.
        SendMessageW(h, BM_SETSTATE, TRUE, 0);
    }
}

// Frames whose width is zero at build and follows the area's width in LayoutCustomizingPage. A
// frame left out of this list keeps width zero.
const int Frames[] = {IDC_PROGRAM_FRAME, IDC_POWERSHELL_FRAME, IDC_CSHARP_FRAME,         IDC_PYTHON_FRAME,
                      IDC_JSHELL_FRAME,  IDC_VBSCRIPT_FRAME,   IDC_SAPGUI_SETTINGS_FRAME};

} // namespace

// GW and GH are read before the tab is added, so the first layout uses the panel's size at that
// moment.
void BuildCustomizingPage() {
    const int GW = gui::ControlWidth(IDC_PANEL);
    const int GH = gui::ControlHeight(IDC_PANEL);
    gui::AddPanelPage(IDC_PANEL, L"Customizing");
    gui::SetDefaultFont(FNT_PAGE);
    gui::ButtonControl(IDC_EDIT_PREFERENCES_BUTTON, 5, 5, 150, 24, L"Edit Preference File");
    gui::ButtonControl(IDC_EDIT_SNIPPETS_BUTTON, 160, 5, 150, 24, L"Edit Snippet File");
    // The visible size follows the panel (GW-15 by GH-70), while the scrollable height is fixed at
    // 774. The last frame ends at 618 + 145 = 763, which leaves 11 pixels below it.
    gui::ScrollAreaControl(IDC_SETTINGS_SCROLL_AREA, 5, 36, GW - 15, GH - 70, GW - 40, 774);
    gui::SetScrollAreaStep(IDC_SETTINGS_SCROLL_AREA, 10);
    gui::OpenControlList(IDC_SETTINGS_SCROLL_AREA);
    // Widths that follow the area are set by the layout below.
    gui::FrameControl(IDC_PROGRAM_FRAME, 5, 5, 0, 174, L"Program");
    gui::TextControl(IDC_TEMP_PATH_LABEL, 14, 31, 200, 24, L"Path for temporary files:");
    gui::StringControl(IDC_TEMP_PATH_FIELD, 14, 55, 0, 24, L"");
    // Only the button's x follows the area; the layout puts it at areaWidth - 60.
    gui::ButtonControl(IDC_TEMP_PATH_BROWSE_BUTTON, 0, 54, 26, 26, L"...");
    check(IDC_DELETE_TEMP_FILES_CHECK, 14, 87, 200, L"Delete temporary files", 0);
    check(IDC_RUN_WITHOUT_SESSION_CHECK, 14, 116, 300, L"Execute script without session", 0);
    check(IDC_ADD_STANDARD_CODE_CHECK, 14, 145, 300, L"Add SAP standard code in source", 1);
    gui::FrameControl(IDC_POWERSHELL_FRAME, 5, 195, 0, 87, L"PowerShell");
    check(IDC_POWERSHELL_MINIMIZED_CHECK, 14, 219, 350, L"Minimized window style for PowerShell session", 1,
          L"Set the window style of PowerShell to minimized");
    check(IDC_POWERSHELL_NO_EXIT_CHECK, 14, 248, 345, L"PowerShell session does not exit after running", 0,
          L"Do not close the PowerShell session after executing");
    gui::FrameControl(IDC_CSHARP_FRAME, 5, 298, 0, 58, L"C#");
    check(IDC_CSHARP_LAMBDA_CHECK, 14, 322, 350, L"Use lambda expressions instead of methods", 0);
    gui::FrameControl(IDC_PYTHON_FRAME, 5, 372, 0, 58, L"Python");
    check(IDC_PYTHON_NO_EXIT_CHECK, 14, 396, 300, L"Python session does not exit after running", 0,
          L"Do not close the Python session after executing");
    gui::FrameControl(IDC_JSHELL_FRAME, 5, 446, 0, 58, L"JShell");
    check(IDC_JSHELL_NO_EXIT_CHECK, 14, 470, 300, L"JShell session does not exit after running", 0,
          L"Do not close the JShell session after executing");
    gui::FrameControl(IDC_VBSCRIPT_FRAME, 5, 520, 0, 82, L"VBScript");
    check(IDC_USE_CSCRIPT_CHECK, 14, 544, 300, L"Use CScript instead of VBScript", 0,
          L"Use console application instead of Windows application");
    // The status text is taken once, at build; the layout never refreshes it.
    gui::TextControl(IDC_WSH_STATUS_LABEL, 14, 573, 300, 24, WindowsScriptHostStateText());
    gui::FrameControl(IDC_SAPGUI_SETTINGS_FRAME, 5, 618, 0, 145, L"SAP GUI Scripting User Settings");
    // The first indicator sits at x 14, and the three notification flags are indented to x 34
    // below it, with rows 29 pixels apart.
    for (const Indicator& i :
         {Indicator{IDC_ENABLE_SCRIPTING_CHECK, 14, 640, L"Enable Scripting", UserScripting},
          Indicator{IDC_WARN_ON_ATTACH_CHECK, 34, 669, L"Notify when a script attaches to SAP GUI", WarnOnAttach},
          Indicator{IDC_WARN_ON_CONNECTION_CHECK, 34, 698, L"Notify when a script opens a connection",
                    WarnOnConnection},
          Indicator{IDC_SHOW_NATIVE_DIALOGS_CHECK, 34, 727, L"Show native Microsoft Windows dialogs",
                    ShowNativeWinDlgs}})
        indicator(i);
    gui::CloseControlList();
    // Build uses margin 40, so the scrollable width is GW-40 now; later resizes pass 36.
    LayoutCustomizingPage(GW, GH, ScrollAreaInnerMarginAtBuild);
    // Controls created after this page get the message font again.
    gui::SetDefaultFont(FNT_MESSAGE);
    gui::CloseControlList();
}

// Until the page is built this returns at once, so a resize that arrives before
// BuildCustomizingPage has no effect.
void LayoutCustomizingPage(int GW, int GH, int innerMargin) {
    if (!gui::ControlExists(IDC_SETTINGS_SCROLL_AREA)) return;
    gui::ResizeControl(IDC_SETTINGS_SCROLL_AREA, gui::Ignore, gui::Ignore, GW - 15, GH - 70);
    gui::SetScrollAreaInnerSize(IDC_SETTINGS_SCROLL_AREA, GW - innerMargin, 774);
    // The width is read back after the resize instead of being computed from GW, so the size the
    // area really took drives the controls inside it.
    const int areaWidth = gui::ControlWidth(IDC_SETTINGS_SCROLL_AREA);
    // With an area 600 wide, each frame becomes 566, the path field 526 and the button moves to x
    // 540. The field, starting at 14, then ends exactly where the button begins.
    for (int frame : Frames) gui::ResizeControl(frame, gui::Ignore, gui::Ignore, areaWidth - 34, gui::Ignore);
    gui::ResizeControl(IDC_TEMP_PATH_FIELD, gui::Ignore, gui::Ignore, areaWidth - 74, gui::Ignore);
    gui::ResizeControl(IDC_TEMP_PATH_BROWSE_BUTTON, areaWidth - 60, gui::Ignore, gui::Ignore, gui::Ignore);
}

// Shows the shell folder dialog owned by the main window; only file-system folders can be chosen.
std::wstring BrowseForFolder() {
    BROWSEINFOW info{};
    info.hwndOwner = gui::WindowHandle(WIN_MAIN);
    info.lpszTitle = L"Choose a path";
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
    PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&info);
    // A null item list means the dialog was cancelled.
    if (!chosen) return L"";
    wchar_t path[MAX_PATH] = {};
    std::wstring folder;
    // A chosen item without a file-system path leaves folder empty, which the caller treats like a
    // cancel.
    if (SHGetPathFromIDListW(chosen, path)) folder = path;
    // The shell allocates the item list, and it is freed on both paths once the path has been
    // read.
    CoTaskMemFree(chosen);
    if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
    return folder;
}

void ChooseTempFolder() {
    const std::wstring folder = ChooseFolderDialog();
    // An empty result keeps the field's current text.
    if (!folder.empty()) gui::SetText(IDC_TEMP_PATH_FIELD, folder);
}

void ShowAmsiScanImage() {
    // Without a handle for the toggle there is nothing to redraw, so the call returns without
    // change.
    HWND h = gui::ControlHandle(IDC_AMSI_SCAN_BUTTON);
    if (!h) return;
    // The state is read after the click, so a toggle that is now pressed gets the "on" picture.
    const int image = gui::GetState(IDC_AMSI_SCAN_BUTTON) ? IMG_AMSI_SCAN_ON : IMG_AMSI_SCAN_OFF;
    SendMessageW(h, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(gui::ImageIcon(image)));
}

bool HandleCustomizingControl(const gui::Event& event) {
    // Only control events are looked at; menu and close events are left for the other handlers.
    if (event.kind != gui::EventControl) return false;
    switch (event.number) {
    case IDC_TEMP_PATH_BROWSE_BUTTON:
        ChooseTempFolder();
        return true;
    case IDC_AMSI_SCAN_BUTTON:
        ShowAmsiScanImage();
        return true;
    default:
        return false;
    }
}
