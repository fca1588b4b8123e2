#include "app/ScriptFileCommands.h"

#include "app/Globals.h"
#include "app/Ids.h"
#include "app/MainWindow.h"
#include "app/ObjectPopup.h"
#include "app/RecorderPage.h"
#include "app/Settings.h"
#include "app/StandardCodeReader.h"
#include "scripts/Playback.h"
#include "scripts/ScriptEditor.h"
#include "scripts/ScriptFiles.h"
#include "common/Text.h"

#include <Scintilla.h>

#include <new>
#include <optional>

namespace {

enum class SaveOutcome { Saved, Cancelled, Failed };

HWND recorderEditor() { return gui::ControlHandle(IDC_RECORDER_EDITOR); }

void importantHint(const wchar_t* text) { MessageBoxW(gui::WindowHandle(WIN_MAIN), text, L"Important hint", MB_OK); }

// The folder of the temporary script files, after field 220 got its final
// backslash (the user sees it) when it names an existing folder.
std::wstring tempFolder() {
    if (!gui::ControlExists(IDC_TEMP_PATH_FIELD)) return ProgramFolder();
    const std::wstring field = gui::GetText(IDC_TEMP_PATH_FIELD);
    const std::wstring normal = NormaliseTempFolder(field);
    if (normal != field) gui::SetText(IDC_TEMP_PATH_FIELD, normal);
    return TempFolder(normal, ProgramFolder());
}

// The value of the setting that the language's external editor key names.
std::wstring editorCommand(const LanguageInfo& info) { return CurrentScriptSettings().Editor(info.language); }

// Header, text and footer of the active language for the session chosen now.
std::string withStandardCode(const std::string& text) {
    return ToUtf8(BuildScriptHeader()) + text + ToUtf8(BuildScriptFooter());
}

// A script file into the recorder editor, replacing its text and setting the
// save point. False when the file cannot be read or held, when it holds a zero
// character (the text would end there, and a save would cut the file), or when
// the editor cannot take it (read-only during a playback); the editor then
// keeps its text and its save point.
bool loadScriptFile(const std::wstring& path) {
    try {
        std::string bytes;
        if (ReadWholeFile(path, bytes) != FileResult::Ok || HasZeroCharacter(bytes)) return false;
        ScriptTextReader text;
        if (!text.Start(bytes, static_cast<unsigned>(CurrentSettings.CodePage))) return false;
        if (!text.ReadsBytes()) std::string().swap(bytes);
        return ReplaceEditorText(recorderEditor(), text);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// The editor's text encoded for `language`'s saved files, written safely.
bool writeScriptFile(const std::wstring& path, const std::string& text, ScriptEncoding encoding) {
    try {
        std::string bytes;
        return EncodeScriptText(text, encoding, static_cast<unsigned>(CurrentSettings.CodePage), bytes) &&
               WriteFileSafely(path, bytes) == FileResult::Ok;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

SaveOutcome saveScript(bool standardCode) {
    const HWND editor = recorderEditor();
    const std::optional<ScriptLanguage> language = ActiveScriptLanguage();
    if (!editor || !language) return SaveOutcome::Cancelled;
    const std::wstring path = AskScriptSavePath();
    if (path.empty()) return SaveOutcome::Cancelled;
    std::string text = ReadEditorText(editor);
    if (standardCode) text = withStandardCode(text);
    if (!writeScriptFile(path, text, LanguageOf(*language).saveFileEncoding)) {
        importantHint(L"Can not create file");
        return SaveOutcome::Failed;
    }
    SendMessageW(editor, SCI_SETSAVEPOINT, 0, 0);
    return SaveOutcome::Saved;
}

// The dialog asks before replacing the name as typed; a name that the
// extension rule changed is asked about here, and No goes back to the dialog.
bool mayReplace(const std::wstring& path) {
    const std::wstring question = path + L" already exists.\r\nDo you want to replace it?";
    return MessageBoxW(gui::WindowHandle(WIN_MAIN), question.c_str(), L"Save script file", MB_YESNO | MB_ICONWARNING) ==
           IDYES;
}

} // namespace

std::wstring OpenScriptDialog(const std::wstring& filter) {
    return RunFileDialog(false, L"Open a script file", L"", filter);
}

std::wstring SaveScriptDialog(const std::wstring& filter) {
    return RunFileDialog(true, L"Save script file", L"", filter);
}

ScriptFileDialogs ScriptDialogs = {OpenScriptDialog, SaveScriptDialog};

void OpenScript() {
    const std::optional<ScriptLanguage> language = ActiveScriptLanguage();
    if (!recorderEditor() || !language) return;
    const std::wstring path = ScriptDialogs.open(LanguageOf(*language).dialogPattern);
    if (IsBlank(path)) return;
    if (!FileExists(path) || !loadScriptFile(path)) importantHint(L"Can not open file");
}

std::wstring AskScriptSavePath() {
    const std::optional<ScriptLanguage> language = ActiveScriptLanguage();
    if (!language) return {};
    for (;;) {
        const std::wstring chosen = ScriptDialogs.save(LanguageOf(*language).dialogPattern);
        const std::wstring path = ScriptSavePath(chosen, *language);
        if (path.empty() || path == chosen || !FileExists(path) || mayReplace(path)) return path;
    }
}

void SaveScript(bool withStandardCode) { saveScript(withStandardCode); }

void ClearEditor() {
    const HWND editor = recorderEditor();
    if (!editor) return;
    // A text the user chose to save but that could not be written stays.
    if (SendMessageW(editor, SCI_GETMODIFY, 0, 0) && saveScript(false) == SaveOutcome::Failed) return;
    SendMessageW(editor, SCI_CLEARALL, 0, 0);
}

void OpenInExternalEditor(bool standardCode) {
    const HWND editor = recorderEditor();
    const std::optional<ScriptLanguage> language = ActiveScriptLanguage();
    if (!editor || !language) return;
    std::string text = ReadEditorText(editor);
    if (text.empty()) return;
    // Wrapped once, whichever of the two asks for it.
    if (standardCode || gui::GetState(IDC_ADD_STANDARD_CODE_CHECK) == 1) text = withStandardCode(text);
    const LanguageInfo& info = LanguageOf(*language);
    const std::wstring file = EditorFilePath(tempFolder(), *language);
    if (!writeScriptFile(file, text, info.editFileEncoding)) {
        importantHint(L"Can not create file");
        return;
    }
    if (!StartExternalEditor(editorCommand(info), file)) importantHint(L"Can not open editor");
}

void ReloadFromExternalEditor() {
    const std::optional<ScriptLanguage> language = ActiveScriptLanguage();
    if (!recorderEditor() || !language) return;
    const std::wstring file = EditorFilePath(tempFolder(), *language);
    if (!FileExists(file)) {
        importantHint(L"File does not exists");
        return;
    }
    if (!loadScriptFile(file)) importantHint(L"Can not open file");
}

bool HandleScriptFileControl(const gui::Event& event) {
    if (event.kind != gui::EventControl) return false;
    switch (event.number) {
    case IDC_REC_CLEAR_BUTTON:
        ClearEditor();
        return true;
    case IDC_REC_OPEN_BUTTON:
        OpenScript();
        return true;
    case IDC_REC_SAVE_BUTTON:
        SaveScript(false);
        return true;
    case IDC_REC_SAVE_STANDARD_BUTTON:
        SaveScript(true);
        return true;
    // The left Shift key as the thread saw it at the click; the right one does not count.
    case IDC_REC_EXTERNAL_EDIT_BUTTON:
        OpenInExternalEditor(GetKeyState(VK_LSHIFT) < 0);
        return true;
    case IDC_REC_RELOAD_BUTTON:
        ReloadFromExternalEditor();
        return true;
    default:
        return false;
    }
}
