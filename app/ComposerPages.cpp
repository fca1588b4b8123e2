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
#include "common/Text.h"

#include <Scintilla.h>

#include <new>

std::wstring (*PageFileDialog)(bool save, const std::wstring& title, const std::wstring& filter) =
    [](bool save, const std::wstring& title, const std::wstring& filter) {
        return RunFileDialog(save, title, L"", filter);
    };

namespace {

const wchar_t ScriptFilter[] = L"Script files|*.ps1;*.vbs;*.au3;*.py;*.java|All files (*.*)|*.*";
const wchar_t NoteFilter[] =
    L"Text files (*.txt)|*.txt|Preference files (*.ini)|*.ini|XML files (*.xml)|*.xml|All files (*.*)|*.*";

// What differs between the two pages' editors.
struct PageEditor {
    int editor, encodingChoice;
    const wchar_t* saveTitle;
    const wchar_t* filter;
};
const PageEditor Composer = {IDC_COMPOSER_EDITOR, IDC_CMP_ENCODING_COMBO, L"Save script file", ScriptFilter};
const PageEditor Notes = {IDC_NOTES_EDITOR, IDC_NOTE_ENCODING_COMBO, L"Save note file", NoteFilter};

const PageEditor& pageOf(int editor) { return editor == IDC_NOTES_EDITOR ? Notes : Composer; }

enum : int { ChoiceUtf8 = 0, ChoiceAscii = 1 };

struct ButtonSpec {
    int number, x, image;
    const wchar_t* tooltip;
};

void imageButtons(const ButtonSpec* first, const ButtonSpec* last) {
    for (const ButtonSpec* b = first; b != last; ++b) {
        gui::ImageButtonControl(b->number, b->x, 5, 24, 24, b->image);
        gui::SetToolTip(b->number, b->tooltip);
    }
}

void encodingChoice(int number, int x) {
    gui::ComboBoxControl(number, x, 5, 60, 24, gui::ComboList);
    gui::AddItem(number, -1, L"UTF8");
    gui::AddItem(number, -1, L"ASCII");
    gui::SetState(number, ChoiceUtf8);
    gui::SetToolTip(number, L"Encoding");
}

void listChooser(int number, int x, int width, const wchar_t* tooltip) {
    gui::ComboBoxControl(number, x, 34, width, 24, gui::ComboList);
    gui::SetToolTip(number, tooltip);
}

void setupNotesEditor() {
    ScintillaEditor e(IDC_NOTES_EDITOR);
    if (!e.Exists()) return;
    const std::string face = ToCodePage(CP_ACP, CurrentSettings.NotesFont);
    e.Call(SCI_STYLESETFONT, STYLE_DEFAULT, reinterpret_cast<intptr_t>(face.c_str()));
    e.Call(SCI_STYLESETSIZE, STYLE_DEFAULT, CurrentSettings.NotesFontSize);
    e.Call(SCI_STYLECLEARALL);
    e.Call(SCI_SETWRAPMODE, SC_WRAP_WORD);
    e.Call(SCI_SETWRAPVISUALFLAGS, SC_WRAPVISUALFLAG_END);
    e.Call(SCI_SETCODEPAGE, SC_CP_UTF8);
    e.Call(SCI_SETMARGINWIDTHN, 1, 0);
}

std::string editorText(int editor) {
    ScintillaEditor e(editor);
    if (!e.Exists()) return {};
    const auto length = static_cast<size_t>(e.Call(SCI_GETLENGTH));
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
    for (int i = 0; i < gui::CountPanelPages(IDC_PANEL); ++i) {
        if (gui::PanelPageTitle(IDC_PANEL, i) == L"Notes") {
            gui::SetState(IDC_PANEL, i);
            return;
        }
    }
}

} // namespace

void BuildComposerPage() {
    const int GW = gui::ControlWidth(IDC_PANEL);
    const int GH = gui::ControlHeight(IDC_PANEL);
    gui::AddPanelPage(IDC_PANEL, L"Composer");
    gui::SetDefaultFont(FNT_PAGE);
    static const ButtonSpec Buttons[] = {
        {IDC_CMP_CLEAR_BUTTON, 5, IMG_CLEAR, L"Clear editor"},
        {IDC_CMP_OPEN_BUTTON, 29, IMG_OPEN, L"Open file..."},
        {IDC_CMP_SAVE_BUTTON, 53, IMG_SAVE, L"Save file..."},
        {IDC_CMP_CUT_BUTTON, 87, IMG_CUT, L"Cut to clipboard"},
        {IDC_CMP_COPY_BUTTON, 111, IMG_COPY, L"Copy to clipboard"},
        {IDC_CMP_PASTE_BUTTON, 135, IMG_PASTE, L"Paste from clipboard"},
        {IDC_CMP_UNDO_BUTTON, 169, IMG_UNDO, L"Undo"},
        {IDC_CMP_REDO_BUTTON, 193, IMG_REDO, L"Redo"},
    };
    imageButtons(std::begin(Buttons), std::end(Buttons));
    gui::ButtonControl(IDC_CSHARP_TO_POWERSHELL_BUTTON, 227, 5, 125, 24, L"C# to PowerShell");
    gui::DisableControl(IDC_CSHARP_TO_POWERSHELL_BUTTON, true);
    gui::SetToolTip(IDC_CSHARP_TO_POWERSHELL_BUTTON, L"Convert selected C# WebDriver code to PowerShell convention");
    encodingChoice(IDC_CMP_ENCODING_COMBO, 362);
    listChooser(IDC_SNIPPET_UI_TYPE_COMBO, 5, 100, L"Choose code snippet UI type");
    listChooser(IDC_SNIPPET_LANGUAGE_COMBO, 115, 100, L"Choose code snippet programming language");
    listChooser(IDC_SNIPPET_COMBO, 225, 300, L"Choose code snippet to insert on actual caret position");
    if (gui::ScintillaControl(IDC_COMPOSER_EDITOR, 5, 68, 0, 0)) {
        SetupSourceEditor(IDC_COMPOSER_EDITOR);
        RegisterSourceEditor(IDC_COMPOSER_EDITOR);
    }
    LayoutComposerPage(GW, GH);
    gui::SetDefaultFont(FNT_MESSAGE);
    gui::CloseControlList();
}

void LayoutComposerPage(int GW, int GH) {
    gui::ResizeControl(IDC_COMPOSER_EDITOR, gui::Ignore, gui::Ignore, GW - 15, GH - 101);
}

void BuildNotesPage() {
    const int GW = gui::ControlWidth(IDC_PANEL);
    const int GH = gui::ControlHeight(IDC_PANEL);
    gui::AddPanelPage(IDC_PANEL, L"Notes");
    gui::SetDefaultFont(FNT_PAGE);
    static const ButtonSpec Buttons[] = {
        {IDC_NOTE_CLEAR_BUTTON, 5, IMG_CLEAR, L"Clear note"},
        {IDC_NOTE_OPEN_BUTTON, 29, IMG_OPEN, L"Open file..."},
        {IDC_NOTE_SAVE_BUTTON, 53, IMG_SAVE, L"Save file..."},
        {IDC_NOTE_CUT_BUTTON, 87, IMG_CUT, L"Cut to clipboard"},
        {IDC_NOTE_COPY_BUTTON, 111, IMG_COPY, L"Copy to clipboard"},
        {IDC_NOTE_PASTE_BUTTON, 135, IMG_PASTE, L"Paste from clipboard"},
        {IDC_NOTE_UNDO_BUTTON, 169, IMG_UNDO, L"Undo"},
        {IDC_NOTE_REDO_BUTTON, 193, IMG_REDO, L"Redo"},
    };
    imageButtons(std::begin(Buttons), std::end(Buttons));
    encodingChoice(IDC_NOTE_ENCODING_COMBO, 227);
    if (gui::ScintillaControl(IDC_NOTES_EDITOR, 5, 34, 0, 0)) {
        setupNotesEditor();
        RegisterSourceEditor(IDC_NOTES_EDITOR);
    }
    LayoutNotesPage(GW, GH);
    gui::SetDefaultFont(FNT_MESSAGE);
    gui::CloseControlList();
}

void LayoutNotesPage(int GW, int GH) {
    gui::ResizeControl(IDC_NOTES_EDITOR, gui::Ignore, gui::Ignore, GW - 17, GH - 69);
}

void LoadFileIntoPage(int editor, const std::wstring& path) {
    if (IsBlank(path) || !FileExists(path) || !gui::ControlExists(editor)) return;
    bool loaded = false;
    try {
        std::string bytes;
        if (ReadWholeFile(path, bytes) != FileResult::Ok) return;
        // Only part of such a file would show, and a save would cut it there.
        if (!HasZeroCharacter(bytes)) {
            const bool marked = DetectFileText(bytes).form != FileTextForm::CodePage;
            ScriptTextReader text;
            if (!text.Start(bytes, SystemCodePage)) return;
            if (!text.ReadsBytes()) std::string().swap(bytes);
            loaded = PutEditorText(gui::ControlHandle(editor), text);
            if (loaded) gui::SetState(pageOf(editor).encodingChoice, marked ? ChoiceUtf8 : ChoiceAscii);
        }
    } catch (const std::bad_alloc&) {
        // Too large to hold: like an unreadable file, nothing changes.
        return;
    }
    // A file that is there but cannot be shown whole must not pass for loaded.
    if (!loaded) MessageBoxW(gui::WindowHandle(WIN_MAIN), L"Can not open file", L"Important hint", MB_OK);
}

void LoadFileIntoEditor(const std::wstring& path) { LoadFileIntoPage(IDC_NOTES_EDITOR, path); }

void OpenEditorFile() {
    LoadFileIntoPage(IDC_COMPOSER_EDITOR, PageFileDialog(false, L"Open a script file", ScriptFilter));
}

bool WriteEditorFile(int editor, const std::wstring& path) {
    if (IsBlank(path)) return false;
    bool written = false;
    try {
        const ScriptEncoding format = gui::GetText(pageOf(editor).encodingChoice) == L"ASCII"
                                          ? ScriptEncoding::System8Bit
                                          : ScriptEncoding::Utf8Bom;
        std::string bytes;
        written = EncodeScriptText(editorText(editor), format, SystemCodePage, bytes) &&
                  WriteFileSafely(path, bytes) == FileResult::Ok;
    } catch (const std::bad_alloc&) {
        written = false;
    }
    if (!written) MessageBoxW(gui::WindowHandle(WIN_MAIN), L"Can not create file", L"Important hint", MB_OK);
    return written;
}

void SaveEditorToFile(int editor) {
    const PageEditor& page = pageOf(editor);
    WriteEditorFile(editor, PageFileDialog(true, page.saveTitle, page.filter));
}

void ConvertCSharpToPowerShell() {
    if (!gui::ControlExists(IDC_COMPOSER_EDITOR)) return;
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
    showNotesPage();
    LoadFileIntoEditor(ProgramFolder() + L"Velquin.ini");
}

void EditSnippetFile() {
    showNotesPage();
    LoadFileIntoEditor(ProgramFolder() + L"Snippets.xml");
}

bool HandleComposerControl(const gui::Event& event) {
    if (event.kind != gui::EventControl) return false;
    switch (event.number) {
    case IDC_CMP_CLEAR_BUTTON:
        sendToEditor(IDC_COMPOSER_EDITOR, SCI_CLEARALL);
        return true;
    case IDC_CMP_OPEN_BUTTON:
        OpenEditorFile();
        return true;
    case IDC_CMP_SAVE_BUTTON:
        SaveEditorToFile(IDC_COMPOSER_EDITOR);
        return true;
    case IDC_CMP_CUT_BUTTON:
        sendToEditor(IDC_COMPOSER_EDITOR, SCI_CUT);
        return true;
    case IDC_CMP_COPY_BUTTON:
        sendToEditor(IDC_COMPOSER_EDITOR, SCI_COPY);
        return true;
    case IDC_CMP_PASTE_BUTTON:
        sendToEditor(IDC_COMPOSER_EDITOR, SCI_PASTE);
        return true;
    case IDC_CMP_UNDO_BUTTON:
        sendToEditor(IDC_COMPOSER_EDITOR, SCI_UNDO);
        return true;
    case IDC_CMP_REDO_BUTTON:
        sendToEditor(IDC_COMPOSER_EDITOR, SCI_REDO);
        return true;
    case IDC_CSHARP_TO_POWERSHELL_BUTTON:
        ConvertCSharpToPowerShell();
        return true;
    case IDC_SNIPPET_UI_TYPE_COMBO:
        if (event.type == gui::TypeChange) {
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
            SetFocus(gui::ControlHandle(IDC_COMPOSER_EDITOR));
        }
        return true;
    case IDC_NOTE_CLEAR_BUTTON:
        sendToEditor(IDC_NOTES_EDITOR, SCI_CLEARALL);
        return true;
    case IDC_NOTE_OPEN_BUTTON:
        LoadFileIntoEditor(PageFileDialog(false, L"Open a note file", NoteFilter));
        return true;
    case IDC_NOTE_SAVE_BUTTON:
        SaveEditorToFile(IDC_NOTES_EDITOR);
        return true;
    case IDC_NOTE_CUT_BUTTON:
        sendToEditor(IDC_NOTES_EDITOR, SCI_CUT);
        return true;
    case IDC_NOTE_COPY_BUTTON:
        sendToEditor(IDC_NOTES_EDITOR, SCI_COPY);
        return true;
    case IDC_NOTE_PASTE_BUTTON:
        sendToEditor(IDC_NOTES_EDITOR, SCI_PASTE);
        return true;
    case IDC_NOTE_UNDO_BUTTON:
        sendToEditor(IDC_NOTES_EDITOR, SCI_UNDO);
        return true;
    case IDC_NOTE_REDO_BUTTON:
        sendToEditor(IDC_NOTES_EDITOR, SCI_REDO);
        return true;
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
