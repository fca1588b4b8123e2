/*
 * Builds and runs the Recorder page of the panel: its two button rows, the language toggles, the
 * session chooser, a progress bar and a Scintilla editor with its own popup menu.
 * BuildRecorderPage creates them and sizes them through LayoutRecorderPage, which resizing calls
 * again. The language toggles act as a radio group kept by ApplyLanguageChoice, and
 * ActiveScriptLanguage reads the choice back for the workers. Recording state is split by thread:
 * recordingShown belongs to the main thread, set by ShowRecordingStarted and ShowRecordingEnded,
 * while endReported is set by the recording worker in ReportRecordingEnded and taken by
 * RecordingEndReported. HandleRecorderControl and HandleRecorderCommand route the page's controls
 * and the editor menu's commands.
 */
#include "app/RecorderPage.h"

#include "app/Globals.h"
#include "app/Ids.h"
#include "app/ObjectPopup.h"
#include "app/ScriptFileCommands.h"
#include "app/SnippetChoosers.h"
#include "app/SourceEditors.h"
#include "sapgui/ScriptingObject.h"
#include "scripts/ScriptWorkers.h"

#include <commctrl.h>

#include <Scintilla.h>

#include <algorithm>
#include <atomic>

namespace {

// One image button: control number, position, image and tooltip.
struct ButtonSpec {
    int number, x, y, image;
    const wchar_t* tooltip;
};

// The image buttons of the first row, in creation order.
const ButtonSpec FirstRow[] = {
    {IDC_REC_CLEAR_BUTTON, 5, 5, IMG_CLEAR, L"Clear editor"},
    {IDC_REC_OPEN_BUTTON, 29, 5, IMG_OPEN, L"Open file..."},
    {IDC_REC_SAVE_BUTTON, 53, 5, IMG_SAVE, L"Save file..."},
    {IDC_REC_SAVE_STANDARD_BUTTON, 77, 5, IMG_SAVE_WITH_STANDARD_CODE, L"Save file with standard code..."},
    {IDC_REC_CUT_BUTTON, 111, 5, IMG_CUT, L"Cut to clipboard"},
    {IDC_REC_COPY_BUTTON, 135, 5, IMG_COPY, L"Copy to clipboard"},
    {IDC_REC_PASTE_BUTTON, 159, 5, IMG_PASTE, L"Paste from clipboard"},
    {IDC_REC_UNDO_BUTTON, 193, 5, IMG_UNDO, L"Undo"},
    {IDC_REC_REDO_BUTTON, 217, 5, IMG_REDO, L"Redo"},
    {IDC_REC_EXTERNAL_EDIT_BUTTON, 251, 5, IMG_EXTERNAL_EDITOR, L"Open source in external editor"},
    {IDC_REC_RELOAD_BUTTON, 275, 5, IMG_RELOAD_FROM_EXTERNAL_EDITOR, L"Reload source from external editor"},
};

void imageButton(const ButtonSpec& b, unsigned flags = gui::ButtonDefault) {
    // Every image button is 24 by 24. The x steps of 24 in FirstRow put buttons edge to edge, and
    // a jump of 34 leaves a 10-pixel gap between groups (77 + 24 = 101, next at 111).
    gui::ImageButtonControl(b.number, b.x, b.y, 24, 24, b.image, flags);
    gui::SetToolTip(b.number, b.tooltip);
}

// The editor's own context menu never shows: the release of the right button
// becomes the program's right-click event, after the press has moved the caret.
// It sits above the editor's guarded procedure, so it runs guarded itself.
LRESULT CALLBACK editorSubclass(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR number) {
    // The editor's id arrives as the subclass reference data that BuildRecorderPage passes to
    // SetWindowSubclass.
    return gui::Guarded([&]() -> LRESULT {
        if (msg == WM_CONTEXTMENU) {
            // Posted, not handled here: HandleRecorderControl later takes the right-click and
            // shows IDC_EDITOR_POPUP_MENU.
            gui::PostEvent(gui::Event{gui::EventControl, static_cast<int>(number), gui::TypeRightClick, WIN_MAIN});
            return 0;
        }
        return DefSubclassProc(hwnd, msg, wp, lp);
    });
}

void buildEditorPopupMenu() {
    // When the popup cannot be created, no items are added.
    if (!gui::CreatePopup(IDC_EDITOR_POPUP_MENU)) return;
    gui::MenuItem(IDM_EDITOR_CUT, L"Cut", IMG_CUT);
    gui::MenuItem(IDM_EDITOR_COPY, L"Copy", IMG_COPY);
    gui::MenuItem(IDM_EDITOR_PASTE, L"Paste", IMG_PASTE);
    gui::MenuSeparator();
    gui::MenuItem(IDM_EDITOR_UNDO, L"Undo", IMG_UNDO);
    gui::MenuItem(IDM_EDITOR_REDO, L"Redo", IMG_REDO);
    gui::MenuSeparator();
    gui::MenuItem(IDM_EDITOR_ADD_COMMENT, L"Add comment");
    gui::MenuItem(IDM_EDITOR_REMOVE_COMMENT, L"Remove comment");
    gui::MenuSeparator();
    gui::MenuItem(IDM_EDITOR_ADD_TWO_SPACES, L"Add two spaces");
    gui::MenuItem(IDM_EDITOR_ADD_FOUR_SPACES, L"Add four spaces");
    gui::MenuSeparator();
    gui::MenuItem(IDM_EDITOR_COPY_AS_XML, L"Copy as XML", IMG_COPY_AS_XML);
}

bool isLanguageToggle(int number) { return LanguageToggleOf(number) != nullptr; }

// Main thread only.
bool recordingShown = false;
// Set by the recording worker just before it reports the end.
std::atomic<bool> endReported{false};

} // namespace

void BuildRecorderPage() {
    // The panel size is read before the page exists and passed unchanged to the first layout.
    const int GW = gui::ControlWidth(IDC_PANEL);
    const int GH = gui::ControlHeight(IDC_PANEL);
    // A rebuilt page starts with no recording shown.
    recordingShown = false;
    gui::AddPanelPage(IDC_PANEL, L"Recorder");
    gui::SetDefaultFont(FNT_PAGE);
    for (const auto& b : FirstRow) imageButton(b);
    gui::ComboBoxControl(IDC_REC_SNIPPET_COMBO, 309, 5, 0, 24, gui::ComboList);
    gui::SetToolTip(IDC_REC_SNIPPET_COMBO, L"Choose code snippet to insert on actual caret position");

    imageButton({IDC_PLAYBACK_BUTTON, 5, 34, IMG_PLAYBACK, L"Playback script (F5)"}, gui::ButtonToggle);
    imageButton({IDC_RECORD_BUTTON, 29, 34, IMG_RECORD, L"Record SAP GUI script"}, gui::ButtonToggle);
    imageButton({IDC_STOP_BUTTON, 53, 34, IMG_STOP, L"Stop script process"});
    // The antimalware toggle's image and initial state both follow whether a file exists at
    // AmsiDllPath.
    const bool amsiPresent = GetFileAttributesW(AmsiDllPath.c_str()) != INVALID_FILE_ATTRIBUTES;
    imageButton({IDC_AMSI_SCAN_BUTTON, 87, 34, amsiPresent ? IMG_AMSI_SCAN_ON : IMG_AMSI_SCAN_OFF, L"Antimalware scan"},
                gui::ButtonToggle);
    gui::SetState(IDC_AMSI_SCAN_BUTTON, amsiPresent ? 1 : 0);
    // Ten toggles from x 121 in steps of 24 end at 361, before the additional-information button
    // at 371.
    int x = 121;
    for (const LanguageToggle& t : LanguageToggles) {
        imageButton({t.toggle, x, 34, t.image, LanguageOf(t.language).tooltip}, gui::ButtonToggle);
        x += 24;
    }
    // PowerShell is the chosen language when the page is built.
    gui::SetState(IDC_LANG_POWERSHELL_BUTTON, 1);
    imageButton({IDC_ADDITIONAL_INFO_BUTTON, 371, 34, IMG_ADDITIONAL_INFO, L"Additional information in source"},
                gui::ButtonToggle);
    gui::ComboBoxControl(IDC_SESSION_COMBO, 405, 34, 0, 24, gui::ComboList);
    gui::SetToolTip(IDC_SESSION_COMBO, L"Choose session to execute or record a script");
    gui::ProgressBarControl(IDC_RECORDER_PROGRESS, 5, 63, 0, 10, 0, 250, true);
    // The editor is set up, registered and subclassed only when its window was created.
    // SC_POPUP_NEVER together with the subclass leaves the program's own menu as the only one.
    if (HWND editor = gui::ScintillaControl(IDC_RECORDER_EDITOR, 5, 78, 0, 0)) {
        SetupSourceEditor(IDC_RECORDER_EDITOR);
        RegisterSourceEditor(IDC_RECORDER_EDITOR);
        SendMessageW(editor, SCI_USEPOPUP, SC_POPUP_NEVER, 0);
        SetWindowSubclass(editor, editorSubclass, 1, IDC_RECORDER_EDITOR);
    }
    // Sized before the control list closes; the font goes back to FNT_MESSAGE before the popup
    // menu is made.
    LayoutRecorderPage(GW, GH);
    gui::SetDefaultFont(FNT_MESSAGE);
    buildEditorPopupMenu();
    gui::CloseControlList();
}

void LayoutRecorderPage(int GW, int GH) {
    // Does nothing before the page is built, or when its editor could not be created.
    if (!gui::ControlExists(IDC_RECORDER_EDITOR)) return;
    // The width reaches 10 pixels short of the panel's right edge, up to a cap. With GW 800 the
    // session chooser at x 405 gets min(385, 350) = 350; with GW 600 it gets 185.
    auto width = [](int control, int GW, int cap) { return std::min(GW - gui::ControlX(control) - 10, cap); };
    gui::ResizeControl(IDC_REC_SNIPPET_COMBO, gui::Ignore, gui::Ignore, width(IDC_REC_SNIPPET_COMBO, GW, 300),
                       gui::Ignore);
    gui::ResizeControl(IDC_SESSION_COMBO, gui::Ignore, gui::Ignore, width(IDC_SESSION_COMBO, GW, 350), gui::Ignore);
    gui::ResizeControl(IDC_RECORDER_PROGRESS, gui::Ignore, gui::Ignore, GW - 15, gui::Ignore);
    // With x 5, a width of GW - 15 leaves a 10-pixel right margin; GW 800 spans 5 to 790.
    gui::ResizeControl(IDC_RECORDER_EDITOR, gui::Ignore, gui::Ignore, GW - 15, GH - 111);
}

std::optional<ScriptLanguage> ActiveScriptLanguage() {
    // Tested in the order of the language table, as the toggles always were.
    for (const LanguageInfo& row : LanguageTable) {
        const int toggle = ToggleOf(row.language);
        // The first existing toggle with a nonzero state wins. Before the page is built, none
        // exists and the result is nullopt.
        if (gui::ControlExists(toggle) && gui::GetState(toggle)) return row.language;
    }
    return std::nullopt;
}

void ApplyLanguageChoice(int toggle) {
    if (!isLanguageToggle(toggle)) return;
    // Playback is enabled again only when no worker runs.
    if (!ScriptWorkerAlive()) gui::DisableControl(IDC_PLAYBACK_BUTTON, false);
    // The chosen toggle is set and every other one cleared, so exactly one is on; the snippet list
    // is then refilled for that language.
    gui::SetState(toggle, 1);
    for (const LanguageToggle& other : LanguageToggles)
        if (other.toggle != toggle) gui::SetState(other.toggle, 0);
    FillRecorderSnippetCombo();
}

void SelectSessionWindow() {
    const std::wstring text = gui::GetText(IDC_SESSION_COMBO);
    if (text.empty()) {
        gui::SetState(IDC_ADD_STANDARD_CODE_CHECK, 0);
        return;
    }
    // The window id is the text before " = ". Without that separator, find gives npos and the
    // whole text is used.
    const std::wstring windowId = text.substr(0, text.find(L" = "));
    for (const auto& record : ObjectList) {
        if (record.Id == windowId) {
            RaiseWindowOfHandle(record.Handle);
            break;
        }
    }
    // Set for any non-empty text, even when no record in ObjectList matches the id.
    gui::SetState(IDC_ADD_STANDARD_CODE_CHECK, 1);
}

void ShowRecordingStarted() {
    for (int control : {IDC_PLAYBACK_BUTTON, IDC_RECORD_BUTTON, IDC_ADDITIONAL_INFO_BUTTON, IDC_SESSION_COMBO})
        gui::DisableControl(control, true);
    // Cleared at the start so that a report left over from an earlier recording is not taken for
    // this one.
    endReported = false;
    recordingShown = true;
}

void ShowRecordingEnded() {
    recordingShown = false;
    gui::DisableControl(IDC_PLAYBACK_BUTTON, false);
    gui::DisableControl(IDC_RECORD_BUTTON, false);
    gui::SetState(IDC_RECORD_BUTTON, 0);
    gui::DisableControl(IDC_SESSION_COMBO, false);
    gui::DisableControl(IDC_ADDITIONAL_INFO_BUTTON, false);
}

bool RecordingShown() { return recordingShown; }

void ReportRecordingEnded() {
    // A sent message: it queues behind the texts the recorder program sent before
    // it ended, so those still come while the recording shows.
    endReported = true;
    if (HWND window = gui::WindowHandle(WIN_MAIN)) SendMessageW(window, RecordingEndedMessage, 0, 0);
}

// exchange gives true once per report and clears the flag in the same step.
bool RecordingEndReported() { return endReported.exchange(false); }

// The row order sets the toggles' order on the page and their x positions.
const LanguageToggle LanguageToggles[ScriptLanguageCount] = {
    {IDC_LANG_POWERSHELL_BUTTON, IMG_POWERSHELL, ScriptLanguage::PowerShellWindows},
    {IDC_LANG_POWERSHELL_CORE_BUTTON, IMG_POWERSHELL_CORE, ScriptLanguage::PowerShellCore},
    {IDC_LANG_CSHARP_BUTTON, IMG_CSHARP, ScriptLanguage::CSharp},
    {IDC_LANG_CSHARP_FRAMEWORK_BUTTON, IMG_CSHARP_FRAMEWORK, ScriptLanguage::CSharpFramework},
    {IDC_LANG_VBNET_BUTTON, IMG_VBNET, ScriptLanguage::VbNet},
    {IDC_LANG_PYTHON_BUTTON, IMG_PYTHON, ScriptLanguage::Python},
    {IDC_LANG_JSHELL_BUTTON, IMG_JSHELL, ScriptLanguage::JShell},
    {IDC_LANG_AUTOIT_BUTTON, IMG_AUTOIT, ScriptLanguage::AutoIt},
    {IDC_LANG_VBSCRIPT_BUTTON, IMG_VBSCRIPT, ScriptLanguage::VbScript},
    {IDC_LANG_JSCRIPT_BUTTON, IMG_JSCRIPT, ScriptLanguage::JScript},
};

const LanguageToggle* LanguageToggleOf(int toggle) {
    for (const LanguageToggle& t : LanguageToggles)
        if (t.toggle == toggle) return &t;
    return nullptr;
}

// Gives 0 for a language with no toggle; ActiveScriptLanguage then finds no control 0 and goes on.
int ToggleOf(ScriptLanguage language) {
    for (const LanguageToggle& t : LanguageToggles)
        if (t.language == language) return t.toggle;
    return 0;
}

bool HandleRecorderControl(const gui::Event& event) {
    if (event.kind != gui::EventControl) return false;
    // The script file buttons are tried first, then the language toggles, then the switch.
    if (HandleScriptFileControl(event)) return true;
    const int n = event.number;
    if (isLanguageToggle(n)) {
        ApplyLanguageChoice(n);
        return true;
    }
    switch (n) {
    case IDC_SESSION_COMBO:
        // Only a change acts, but every event of the chooser is consumed.
        if (event.type == gui::TypeChange) SelectSessionWindow();
        return true;
    case IDC_RECORDER_EDITOR:
        if (event.type == gui::TypeRightClick) gui::DisplayPopupMenu(IDC_EDITOR_POPUP_MENU, WIN_MAIN);
        return true;
    case IDC_REC_SNIPPET_COMBO:
        if (event.type == gui::TypeChange) {
            InsertRecorderSnippet();
            // Focus goes back to the editor so typing continues at the inserted snippet.
            SetFocus(gui::ControlHandle(IDC_RECORDER_EDITOR));
        }
        return true;
    case IDC_REC_CUT_BUTTON:
        EditorCut();
        return true;
    case IDC_REC_COPY_BUTTON:
        EditorCopy();
        return true;
    case IDC_REC_PASTE_BUTTON:
        EditorPaste();
        return true;
    case IDC_REC_UNDO_BUTTON:
        EditorUndo();
        return true;
    case IDC_REC_REDO_BUTTON:
        EditorRedo();
        return true;
    default:
        return false;
    }
}

bool HandleRecorderCommand(const gui::Event& event) {
    // The editor menu's first five commands share the toolbar buttons' functions; the XML copy is
    // left to HandleRunCommand.
    if (event.kind != gui::EventMenu) return false;
    switch (event.number) {
    case IDM_EDITOR_CUT:
        EditorCut();
        return true;
    case IDM_EDITOR_COPY:
        EditorCopy();
        return true;
    case IDM_EDITOR_PASTE:
        EditorPaste();
        return true;
    case IDM_EDITOR_UNDO:
        EditorUndo();
        return true;
    case IDM_EDITOR_REDO:
        EditorRedo();
        return true;
    case IDM_EDITOR_ADD_COMMENT:
        CommentSelectedLines();
        return true;
    case IDM_EDITOR_REMOVE_COMMENT:
        UncommentSelectedLines();
        return true;
    case IDM_EDITOR_ADD_TWO_SPACES:
        IndentSelectedLines(2);
        return true;
    case IDM_EDITOR_ADD_FOUR_SPACES:
        IndentSelectedLines(4);
        return true;
    default:
        return false;
    }
}
