/*
 * Builds the "Comparator" and "DumpState" pages, places their controls for the panel's size and
 * routes their button clicks. A comparison reads the two chooser texts and the six area checks,
 * then appends the lines from CompareLines to the result editor. A dump fills a DumpWriter and
 * appends its lines the same way. The button handlers clear the result field first, so the field
 * shows only that run. DumpStateCollection and direct calls of DumpObjectState append to what is
 * already there.
 */
#include "app/ComparatorPages.h"

#include "app/Ids.h"
#include "app/ObjectPopup.h"
#include "common/Clipboard.h"
#include "sapgui/Inspect.h"

#include <string>

namespace {

// The result fields take any amount of text.
void Unlimited(int control) {
    // With a limit of 0, the edit control's default text limit is raised to its maximum. Nothing
    // happens when the control does not exist.
    if (HWND h = gui::ControlHandle(control)) SendMessageW(h, EM_SETLIMITTEXT, 0, 0);
}

// The options as the check boxes show them.
CompareOptions CheckedOptions() {
    CompareOptions options;
    // Any nonzero check state counts as checked.
    options.MenuBar = gui::GetState(IDC_COMPARE_MENU_BAR_CHECK) != 0;
    options.Title = gui::GetState(IDC_COMPARE_TITLE_CHECK) != 0;
    options.User = gui::GetState(IDC_COMPARE_USER_CHECK) != 0;
    options.ToolBars = gui::GetState(IDC_COMPARE_TOOLBARS_CHECK) != 0;
    options.StatusBar = gui::GetState(IDC_COMPARE_STATUSBAR_CHECK) != 0;
    options.BothDirections = gui::GetState(IDC_COMPARE_BOTH_DIRECTIONS_CHECK) != 0;
    return options;
}

} // namespace

void BuildComparatorPage() {
    gui::AddPanelPage(IDC_PANEL, L"Comparator");
    gui::SetDefaultFont(FNT_PAGE);
    gui::ImageButtonControl(IDC_COMPARE_BUTTON, 5, 5, 53, 53, IMG_COMPARE);
    gui::SetToolTip(IDC_COMPARE_BUTTON, L"Compare screen elements");
    // Width 0 is a placeholder: LayoutComparatorPage sets it. For GW 800 the combo is 701 wide,
    // from 63 to 764, and the "..." button at x 0 moves to 764, right after it.
    gui::ComboBoxControl(IDC_COMPARE_SOURCE_COMBO, 63, 5, 0, 24, gui::ComboEditable);
    gui::ButtonControl(IDC_COMPARE_IDS_FILE_BUTTON, 0, 4, 26, 26, L"...");
    gui::ComboBoxControl(IDC_COMPARE_TARGET_COMBO, 63, 34, 0, 24, gui::ComboList);
    gui::SetDefaultFont(FNT_DEFAULT);
    gui::CheckBoxControl(IDC_COMPARE_MENU_BAR_CHECK, 5, 67, 90, 12, L"MenuBar");
    gui::CheckBoxControl(IDC_COMPARE_TITLE_CHECK, 100, 67, 60, 12, L"Title");
    gui::CheckBoxControl(IDC_COMPARE_USER_CHECK, 165, 67, 60, 12, L"User");
    // Only "User" is checked when the page is built.
    gui::SetState(IDC_COMPARE_USER_CHECK, 1);
    gui::CheckBoxControl(IDC_COMPARE_TOOLBARS_CHECK, 225, 67, 90, 12, L"ToolBars");
    gui::CheckBoxControl(IDC_COMPARE_STATUSBAR_CHECK, 320, 67, 95, 12, L"StatusBar");
    gui::CheckBoxControl(IDC_COMPARE_BOTH_DIRECTIONS_CHECK, 420, 67, 110, 12, L"Both directions");
    gui::ProgressBarControl(IDC_COMPARE_PROGRESS, 5, 85, 0, 10, 0, 250, true);
    gui::SetDefaultFont(FNT_PAGE);
    // The result editor starts at y 100 with height GH - 135, so for GH 600 it is 465 high and
    // ends at 565.
    gui::EditorControl(IDC_COMPARE_RESULT_EDITOR, 5, 100, 0, 0);
    Unlimited(IDC_COMPARE_RESULT_EDITOR);
    // The layout must run after every control exists, because it resizes the zero-width ones by
    // number.
    LayoutComparatorPage(gui::ControlWidth(IDC_PANEL), gui::ControlHeight(IDC_PANEL));
    gui::CloseControlList();
}

void LayoutComparatorPage(int GW, int GH) {
    using gui::Ignore;
    gui::ResizeControl(IDC_COMPARE_SOURCE_COMBO, Ignore, Ignore, GW - 99, Ignore);
    gui::ResizeControl(IDC_COMPARE_IDS_FILE_BUTTON, GW - 36, Ignore, Ignore, Ignore);
    gui::ResizeControl(IDC_COMPARE_TARGET_COMBO, Ignore, Ignore, GW - 75, Ignore);
    gui::ResizeControl(IDC_COMPARE_PROGRESS, Ignore, Ignore, GW - 17, Ignore);
    gui::ResizeControl(IDC_COMPARE_RESULT_EDITOR, Ignore, Ignore, GW - 17, GH - 135);
}

void BuildDumpStatePage() {
    gui::AddPanelPage(IDC_PANEL, L"DumpState");
    gui::SetDefaultFont(FNT_PAGE);
    gui::ButtonControl(IDC_DUMP_BUTTON, 5, 5, 64, 86, L"Dump");
    gui::TextControl(IDC_DUMP_SESSION_LABEL, 77, 8, 85, 24, L"Session:");
    gui::ComboBoxControl(IDC_DUMP_SESSION_COMBO, 172, 5, 0, 24, gui::ComboList);
    gui::TextControl(IDC_DUMP_ID_LABEL, 77, 39, 85, 24, L"ID:");
    gui::StringControl(IDC_DUMP_ID_FIELD, 172, 36, 0, 24, L"");
    gui::ImageButtonControl(IDC_PASTE_ID_BUTTON, 0, 35, 26, 26, IMG_COPY_ID);
    gui::SetToolTip(IDC_PASTE_ID_BUTTON, L"Paste ID from ClipBoard");
    gui::TextControl(IDC_INNER_OBJECT_LABEL, 77, 70, 85, 24, L"InnerObject:");
    gui::StringControl(IDC_INNER_OBJECT_FIELD, 172, 67, 0, 24, L"");
    gui::TextControl(IDC_OPCODES_LABEL, 5, 107, 250, 23, L"OpCodes of the third level collection:");
    gui::SetDefaultFont(FNT_DUMP);
    gui::EditorControl(IDC_DUMP_RESULT_EDITOR, 5, 130, 0, 0);
    Unlimited(IDC_DUMP_RESULT_EDITOR);
    gui::SetDefaultFont(FNT_PAGE);
    LayoutDumpStatePage(gui::ControlWidth(IDC_PANEL), gui::ControlHeight(IDC_PANEL));
    gui::CloseControlList();
}

void LayoutDumpStatePage(int GW, int GH) {
    using gui::Ignore;
    // For GW 800 the session combo is 616 wide, from 172 to 788. The ID field is 591 wide and ends
    // at 763, where the paste button is placed (GW - 37).
    gui::ResizeControl(IDC_DUMP_SESSION_COMBO, Ignore, Ignore, GW - 184, Ignore);
    gui::ResizeControl(IDC_DUMP_ID_FIELD, Ignore, Ignore, GW - 209, Ignore);
    gui::ResizeControl(IDC_PASTE_ID_BUTTON, GW - 37, Ignore, Ignore, Ignore);
    gui::ResizeControl(IDC_INNER_OBJECT_FIELD, Ignore, Ignore, GW - 184, Ignore);
    gui::ResizeControl(IDC_DUMP_RESULT_EDITOR, Ignore, Ignore, GW - 17, GH - 165);
}

void AppendFieldLines(int control, const std::vector<std::wstring>& lines) {
    // An empty list leaves the field untouched.
    if (lines.empty()) return;
    std::wstring text = gui::GetText(control);
    for (const auto& line : lines) {
        // CR LF goes only between lines, never before the first one in an empty field: "a" plus
        // {"b","c"} gives "a\r\nb\r\nc".
        if (!text.empty()) text += L"\r\n";
        text += line;
    }
    gui::SetText(control, text);
}

void CompareScreens() {
    CompareSide a;
    // Only side A is checked: when it cannot be read, the result field keeps its text. Side B is
    // taken as it is.
    if (!ScreenASide(gui::GetText(IDC_COMPARE_SOURCE_COMBO), ObjectList, a)) return;
    CompareSide b = ScreenSide(gui::GetText(IDC_COMPARE_TARGET_COMBO), ObjectList);
    AppendFieldLines(IDC_COMPARE_RESULT_EDITOR, CompareLines(a, b, CheckedOptions()));
}

void DumpObjectState(const std::wstring& id, const std::wstring& innerObject) {
    // The writer is told whether the result field already holds text.
    DumpWriter out(!gui::GetText(IDC_DUMP_RESULT_EDITOR).empty());
    // Calls the four-argument overload, with the session chooser's text as the session.
    DumpObjectState(gui::GetText(IDC_DUMP_SESSION_COMBO), id, innerObject, out);
    AppendFieldLines(IDC_DUMP_RESULT_EDITOR, out.Lines());
}

void DumpStateCollection(AutoComObject* collection) {
    DumpWriter out(!gui::GetText(IDC_DUMP_RESULT_EDITOR).empty());
    DumpStateCollection(collection, out);
    AppendFieldLines(IDC_DUMP_RESULT_EDITOR, out.Lines());
}

void CompareButtonClicked() {
    const std::wstring a = gui::GetText(IDC_COMPARE_SOURCE_COMBO);
    const std::wstring b = gui::GetText(IDC_COMPARE_TARGET_COMBO);
    // An empty chooser ends the click silently. Equal texts show a hint, and the previous result
    // stays.
    if (a.empty() || b.empty()) return;
    if (a == b) {
        MessageBoxW(gui::WindowHandle(WIN_MAIN), L"Choose different screens", L"Hint", MB_OK);
        return;
    }
    // Cleared here, after the checks, because CompareScreens only appends.
    gui::SetText(IDC_COMPARE_RESULT_EDITOR, L"");
    CompareScreens();
}

void ChooseIdsFile() {
    const std::wstring path = IdsDialogs.open();
    // A cancelled dialog leaves the source chooser's text as it was.
    if (!path.empty()) gui::SetText(IDC_COMPARE_SOURCE_COMBO, path);
}

void DumpButtonClicked() {
    const std::wstring id = gui::GetText(IDC_DUMP_ID_FIELD);
    // An empty ID leaves the previous dump in place.
    if (id.empty()) return;
    gui::SetText(IDC_DUMP_RESULT_EDITOR, L"");
    DumpObjectState(id, gui::GetText(IDC_INNER_OBJECT_FIELD));
}

void PasteIdClicked() { gui::SetText(IDC_DUMP_ID_FIELD, GetClipboardText(gui::WindowHandle(WIN_MAIN))); }

bool HandleComparatorControl(const gui::Event& event) {
    if (event.kind != gui::EventControl) return false;
    switch (event.number) {
    case IDC_COMPARE_BUTTON:
        CompareButtonClicked();
        return true;
    case IDC_COMPARE_IDS_FILE_BUTTON:
        ChooseIdsFile();
        return true;
    // Other control numbers are left for other handlers.
    default:
        return false;
    }
}

bool HandleDumpStateControl(const gui::Event& event) {
    if (event.kind != gui::EventControl) return false;
    switch (event.number) {
    case IDC_DUMP_BUTTON:
        DumpButtonClicked();
        return true;
    case IDC_PASTE_ID_BUTTON:
        PasteIdClicked();
        return true;
    default:
        return false;
    }
}
