/*
 * Builds the "Composer" and "Notes" pages from one EditorPage description each and handles their
 * buttons, file loading and saving, and the snippet and converter controls. buildPage creates the
 * eight buttons, the page's own extras, the encoding chooser and the editor. pageOf maps an editor
 * number back to its description, so load and save use the right page's chooser. A load sets the
 * chooser from the file's detected text form. A save reads the chooser's text to choose UTF-8 with
 * BOM or the system's 8-bit code page. A failed load or save that got as far as reading or writing
 * ends in a message box.
 */
#include "app/ComposerPages.h"

#include "app/Globals.h"
#include "app/Ids.h"
#include "app/MainWindow.h"
#include "app/ObjectPopup.h"
#include "app/Settings.h"
#include "app/SnippetChoosers.h"
#include "app/SourceEditors.h"
#include "sapgui/Inspect.h"
#include "scripts/ScriptEditor.h"
#include "scripts/ScriptFiles.h"
#include "scripts/WebDriverConversion.h"
#include "common/Files.h"
#include "common/Text.h"

#include <Scintilla.h>

#include <new>

// The default opens the file dialog with no preset file name; the pointer can be reassigned to
// answer without a window.
std::wstring (*PageFileDialog)(bool save, const std::wstring& title, const std::wstring& filter) =
    [](bool save, const std::wstring& title, const std::wstring& filter) {
        return RunFileDialog(save, title, L"", filter);
    };

namespace {

// The chooser's item indexes, in the order encodingChoice adds them.
enum : int { ChoiceUtf8 = 0, ChoiceAscii = 1 };

// The eight buttons above each page's editor, in this order and at these places.
enum ButtonRole : int { RoleClear, RoleOpen, RoleSave, RoleCut, RoleCopy, RolePaste, RoleUndo, RoleRedo, ButtonRoles };
// The buttons are 24 wide, so each group of three touches: clear/open/save, cut/copy/paste and
// undo/redo. Groups are 34 apart: 53 + 34 = 87 and 135 + 34 = 169.
const int ButtonX[ButtonRoles] = {5, 29, 53, 87, 111, 135, 169, 193};
const int ButtonImage[ButtonRoles] = {IMG_CLEAR, IMG_OPEN, IMG_SAVE, IMG_CUT, IMG_COPY, IMG_PASTE, IMG_UNDO, IMG_REDO};
// The clear button's tip is nullptr here; buildPage takes it from the page's clearTip instead.
const wchar_t* const ButtonTip[ButtonRoles] = {
    nullptr, L"Open file...", L"Save file...", L"Cut to clipboard", L"Copy to clipboard", L"Paste from clipboard",
    L"Undo", L"Redo"};
// What the editing buttons send to the editor.
const unsigned EditorMessage[ButtonRoles] = {SCI_CLEARALL, 0, 0, SCI_CUT, SCI_COPY, SCI_PASTE, SCI_UNDO, SCI_REDO};

// What differs between the "Composer" and the "Notes" page.
struct EditorPage {
    const wchar_t* tab;
    int buttons[ButtonRoles];
    const wchar_t* clearTip;
    int encodingChoice, encodingX;
    // editorY leaves room for the row below the buttons: 68 on Composer, with its snippet choosers
    // at 34, and 34 on Notes.
    int editor, editorY;
    // The editor's size is the panel's less these.
    int widthMargin, heightMargin;
    const wchar_t* openTitle;
    const wchar_t* saveTitle;
    const wchar_t* filter;
    // Controls of the page's own: beside the buttons, and in the row below them.
    void (*besideButtons)();
    void (*belowButtons)();
    void (*setupEditor)(int editor);
};

void converterButton() {
    gui::ButtonControl(IDC_CSHARP_TO_POWERSHELL_BUTTON, 227, 5, 125, 24, L"C# to PowerShell");
    // Disabled when built; only ApplyConverterEnableRule enables it.
    gui::DisableControl(IDC_CSHARP_TO_POWERSHELL_BUTTON, true);
    gui::SetToolTip(IDC_CSHARP_TO_POWERSHELL_BUTTON, L"Convert selected C# WebDriver code to PowerShell convention");
}

void listChooser(int number, int x, int width, const wchar_t* tooltip) {
    gui::ComboBoxControl(number, x, 34, width, 24, gui::ComboList);
    gui::SetToolTip(number, tooltip);
}

void snippetChoosers() {
    listChooser(IDC_SNIPPET_UI_TYPE_COMBO, 5, 100, L"Choose code snippet UI type");
    listChooser(IDC_SNIPPET_LANGUAGE_COMBO, 115, 100, L"Choose code snippet programming language");
    listChooser(IDC_SNIPPET_COMBO, 225, 300, L"Choose code snippet to insert on actual caret position");
}

void setupScriptEditor(int editor) { SetupSourceEditor(editor); }

void setupNotesEditor(int editor) {
    ScintillaEditor e(editor);
    if (!e.Exists()) return;
    // SCI_STYLESETFONT takes a narrow string, so the wide font name is converted to the ANSI code
    // page first.
    const std::string face = ToCodePage(CP_ACP, CurrentSettings.NotesFont);
    e.Call(SCI_STYLESETFONT, STYLE_DEFAULT, reinterpret_cast<intptr_t>(face.c_str()));
    e.Call(SCI_STYLESETSIZE, STYLE_DEFAULT, CurrentSettings.NotesFontSize);
    // With a monospaced font the editor places plain ASCII text by counting
    // instead of measuring every character: a line of megabytes lays out at once.
    e.Call(SCI_STYLESETCHECKMONOSPACED, STYLE_DEFAULT, 1);
    // SCI_STYLECLEARALL copies the default style to every style, so the font settings above must
    // come before it.
    e.Call(SCI_STYLECLEARALL);
    e.Call(SCI_SETWRAPMODE, SC_WRAP_WORD);
    e.Call(SCI_SETWRAPVISUALFLAGS, SC_WRAPVISUALFLAG_END);
    e.Call(SCI_SETCODEPAGE, SC_CP_UTF8);
    // A width of 0 hides margin 1.
    e.Call(SCI_SETMARGINWIDTHN, 1, 0);
}

const EditorPage Composer = {
    L"Composer",
    {IDC_CMP_CLEAR_BUTTON, IDC_CMP_OPEN_BUTTON, IDC_CMP_SAVE_BUTTON, IDC_CMP_CUT_BUTTON, IDC_CMP_COPY_BUTTON,
     IDC_CMP_PASTE_BUTTON, IDC_CMP_UNDO_BUTTON, IDC_CMP_REDO_BUTTON},
    L"Clear editor",
    IDC_CMP_ENCODING_COMBO,
    362,
    IDC_COMPOSER_EDITOR,
    68,
    15,
    101,
    L"Open a script file",
    L"Save script file",
    L"Script files|*.ps1;*.vbs;*.au3;*.py;*.java|All files (*.*)|*.*",
    converterButton,
    snippetChoosers,
    setupScriptEditor,
};

const EditorPage Notes = {
    L"Notes",
    {IDC_NOTE_CLEAR_BUTTON, IDC_NOTE_OPEN_BUTTON, IDC_NOTE_SAVE_BUTTON, IDC_NOTE_CUT_BUTTON, IDC_NOTE_COPY_BUTTON,
     IDC_NOTE_PASTE_BUTTON, IDC_NOTE_UNDO_BUTTON, IDC_NOTE_REDO_BUTTON},
    L"Clear note",
    IDC_NOTE_ENCODING_COMBO,
    227,
    IDC_NOTES_EDITOR,
    34,
    17,
    69,
    L"Open a note file",
    L"Save note file",
    L"Text files (*.txt)|*.txt|Preference files (*.ini)|*.ini|XML files (*.xml)|*.xml|All files (*.*)|*.*",
    nullptr,
    nullptr,
    setupNotesEditor,
};

// Any editor number other than the Notes editor maps to Composer.
const EditorPage& pageOf(int editor) { return editor == IDC_NOTES_EDITOR ? Notes : Composer; }

void encodingChoice(int number, int x) {
    gui::ComboBoxControl(number, x, 5, 60, 24, gui::ComboList);
    gui::AddItem(number, -1, L"UTF8");
    gui::AddItem(number, -1, L"ASCII");
    // UTF8 is chosen until a load or the user changes it.
    gui::SetState(number, ChoiceUtf8);
    gui::SetToolTip(number, L"Encoding");
}

void layoutPage(const EditorPage& page, int GW, int GH) {
    gui::ResizeControl(page.editor, gui::Ignore, gui::Ignore, GW - page.widthMargin, GH - page.heightMargin);
}

void buildPage(const EditorPage& page) {
    const int GW = gui::ControlWidth(IDC_PANEL);
    const int GH = gui::ControlHeight(IDC_PANEL);
    gui::AddPanelPage(IDC_PANEL, page.tab);
    gui::SetDefaultFont(FNT_PAGE);
    for (int role = 0; role < ButtonRoles; ++role) {
        gui::ImageButtonControl(page.buttons[role], ButtonX[role], 5, 24, 24, ButtonImage[role]);
        gui::SetToolTip(page.buttons[role], role == RoleClear ? page.clearTip : ButtonTip[role]);
    }
    if (page.besideButtons) page.besideButtons();
    encodingChoice(page.encodingChoice, page.encodingX);
    if (page.belowButtons) page.belowButtons();
    // Setup and registration happen only when the editor was created; the layout runs either way.
    if (gui::ScintillaControl(page.editor, 5, page.editorY, 0, 0)) {
        page.setupEditor(page.editor);
        RegisterSourceEditor(page.editor);
    }
    layoutPage(page, GW, GH);
    gui::SetDefaultFont(FNT_MESSAGE);
    gui::CloseControlList();
}

std::string editorText(int editor) {
    ScintillaEditor e(editor);
    if (!e.Exists()) return {};
    const auto length = static_cast<size_t>(e.Call(SCI_GETLENGTH));
    // SCI_GETTEXT writes the text plus a terminating zero, so the buffer has one extra byte that
    // is cut off afterwards: 10 bytes of text need 11.
    std::string text(length + 1, '\0');
    e.Call(SCI_GETTEXT, length + 1, reinterpret_cast<intptr_t>(text.data()));
    text.resize(length);
    return text;
}

void sendToEditor(int editor, unsigned message) {
    ScintillaEditor e(editor);
    e.Call(message);
}

// The page whose tab reads "Notes": its index depends on the optional pages.
void showNotesPage() {
    // When no tab is titled "Notes", the shown page stays the same.
    for (int i = 0; i < gui::CountPanelPages(IDC_PANEL); ++i) {
        if (gui::PanelPageTitle(IDC_PANEL, i) == Notes.tab) {
            gui::SetState(IDC_PANEL, i);
            return;
        }
    }
}

void openPageFile(const EditorPage& page) {
    LoadFileIntoPage(page.editor, PageFileDialog(false, page.openTitle, page.filter));
}

// The eight buttons of the page; true when `number` is one of them.
bool handleEditorButton(const EditorPage& page, int number) {
    for (int role = 0; role < ButtonRoles; ++role) {
        if (page.buttons[role] != number) continue;
        if (role == RoleOpen)
            openPageFile(page);
        else if (role == RoleSave)
            SaveEditorToFile(page.editor);
        else
            sendToEditor(page.editor, EditorMessage[role]);
        return true;
    }
    return false;
}

} // namespace

void BuildComposerPage() { buildPage(Composer); }
void BuildNotesPage() { buildPage(Notes); }
void LayoutComposerPage(int GW, int GH) { layoutPage(Composer, GW, GH); }
void LayoutNotesPage(int GW, int GH) { layoutPage(Notes, GW, GH); }

void LoadFileIntoPage(int editor, const std::wstring& path) {
    // These cases return without a message; only a failed read or decode shows one.
    if (IsBlank(path) || !FileExists(path) || !FileOpensForReading(path) || !gui::ControlExists(editor)) return;
    bool loaded = false;
    try {
        std::string bytes;
        // A read fails for a file too large to hold. A zero character: only part
        // of the file would show, and a save would cut it there.
        if (ReadWholeFile(path, bytes) == FileResult::Ok && !HasZeroCharacter(bytes)) {
            // Any detected form other than plain code-page text sets the chooser to UTF8; plain
            // text sets it to ASCII.
            const bool marked = DetectFileText(bytes).form != FileTextForm::CodePage;
            ScriptTextReader text;
            if (text.Start(bytes, SystemCodePage)) {
                // When the reader does not read from the raw bytes, swapping with an empty string
                // releases their memory before the editor's copy is made.
                if (!text.ReadsBytes()) std::string().swap(bytes);
                loaded = PutEditorText(gui::ControlHandle(editor), text);
                // The chooser changes only after the text is in the editor.
                if (loaded) gui::SetState(pageOf(editor).encodingChoice, marked ? ChoiceUtf8 : ChoiceAscii);
            }
        }
    } catch (const std::bad_alloc&) {
        // No room for the decoded text: as with any other file that cannot be held.
    }
    // A file that is there but cannot be shown whole must not pass for loaded.
    if (!loaded) MessageBoxW(gui::WindowHandle(WIN_MAIN), L"Can not open file", L"Important hint", MB_OK);
}

void LoadFileIntoEditor(const std::wstring& path) { LoadFileIntoPage(IDC_NOTES_EDITOR, path); }

void OpenEditorFile() { openPageFile(Composer); }

bool WriteEditorFile(int editor, const std::wstring& path) {
    if (IsBlank(path)) return false;
    bool written = false;
    try {
        // Any chooser text other than "ASCII" saves as UTF-8 with BOM.
        const ScriptEncoding format = gui::GetText(pageOf(editor).encodingChoice) == L"ASCII"
                                          ? ScriptEncoding::System8Bit
                                          : ScriptEncoding::Utf8Bom;
        std::string bytes;
        // Nothing is written when encoding fails.
        written = EncodeScriptText(editorText(editor), format, SystemCodePage, bytes) &&
                  WriteFileSafely(path, bytes) == FileResult::Ok;
    } catch (const std::bad_alloc&) {
        written = false;
    }
    // A blank or cancelled path returned false above without this message.
    if (!written) MessageBoxW(gui::WindowHandle(WIN_MAIN), L"Can not create file", L"Important hint", MB_OK);
    return written;
}

void SaveEditorToFile(int editor) {
    const EditorPage& page = pageOf(editor);
    WriteEditorFile(editor, PageFileDialog(true, page.saveTitle, page.filter));
}

void ConvertCSharpToPowerShell() {
    if (!gui::ControlExists(IDC_COMPOSER_EDITOR)) return;
    // The selection is cut to the clipboard, converted there and pasted back. The clipboard is
    // emptied at the end, so its earlier content is lost.
    sendToEditor(IDC_COMPOSER_EDITOR, SCI_CUT);
    PutClipboardText(CSharpToPowerShellText(GetClipboardText()));
    sendToEditor(IDC_COMPOSER_EDITOR, SCI_PASTE);
    EmptyClipboardText();
}

void ApplyConverterEnableRule() {
    const bool suits =
        gui::GetText(IDC_SNIPPET_UI_TYPE_COMBO) == L"Web" && gui::GetText(IDC_SNIPPET_LANGUAGE_COMBO) == L"PowerShell";
    gui::DisableControl(IDC_CSHARP_TO_POWERSHELL_BUTTON, !suits);
}

void EditPreferenceFile() {
    // The tab switches even when the file then fails to load.
    showNotesPage();
    LoadFileIntoEditor(ProgramFolder() + L"Velquin.ini");
}

void EditSnippetFile() {
    showNotesPage();
    LoadFileIntoEditor(ProgramFolder() + L"Snippets.xml");
}

bool HandleComposerControl(const gui::Event& event) {
    if (event.kind != gui::EventControl) return false;
    if (handleEditorButton(Composer, event.number)) return true;
    switch (event.number) {
    case IDC_CSHARP_TO_POWERSHELL_BUTTON:
        ConvertCSharpToPowerShell();
        return true;
    case IDC_SNIPPET_UI_TYPE_COMBO:
        // Only a change acts, but the combo's other events are still taken as the page's.
        if (event.type == gui::TypeChange) {
            // Order matters: the language list follows the UI type, the title list follows both,
            // and the converter rule reads both combos.
            FillSnippetLanguageCombo();
            FillSnippetTitleCombo();
            ApplyConverterEnableRule();
        }
        return true;
    case IDC_SNIPPET_LANGUAGE_COMBO:
        if (event.type == gui::TypeChange) {
            FillSnippetTitleCombo();
            ApplyConverterEnableRule();
        }
        return true;
    case IDC_SNIPPET_COMBO:
        if (event.type == gui::TypeChange) {
            InsertComposerSnippet();
            // Focus goes back to the editor so typing can continue at the inserted snippet.
            SetFocus(gui::ControlHandle(IDC_COMPOSER_EDITOR));
        }
        return true;
    default:
        return false;
    }
}

bool HandleNotesControl(const gui::Event& event) {
    if (event.kind != gui::EventControl) return false;
    // The eight editor buttons are checked before the page's own controls.
    if (handleEditorButton(Notes, event.number)) return true;
    switch (event.number) {
    case IDC_EDIT_PREFERENCES_BUTTON:
        EditPreferenceFile();
        return true;
    case IDC_EDIT_SNIPPETS_BUTTON:
        EditSnippetFile();
        return true;
    default:
        return false;
    }
}
