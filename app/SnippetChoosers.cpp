/*
 * Reads the program folder's "Snippets.xml" into SnippetList and fills the snippet choosers from
 * that list, then inserts the chosen snippet's code at an editor's caret. LoadSnippets must run
 * before any filling, since every chooser is built from SnippetList. The composer's choosers
 * depend on one another: the language list is built from the UI type chooser's current text, and
 * the title list from both, so they are filled in that order. A file that does not parse is
 * reported through the replaceable ShowSnippetsError.
 */
#include "app/SnippetChoosers.h"

#include "app/ComposerPages.h"
#include "app/Globals.h"
#include "app/Ids.h"
#include "app/RecorderPage.h"
#include "app/SourceEditors.h"
#include "gui/Gui.h"
#include "scripts/Snippets.h"
#include "common/Text.h"

#include <windows.h>

#include <algorithm>
#include <new>
#include <vector>

// Points at the message box by default; tests can swap in their own function to capture the text.
void (*ShowSnippetsError)(const std::wstring& text) = SnippetsErrorBox;

namespace {

// The whole file, or false when it cannot be opened or read to its end. Throws
// std::bad_alloc when the file is more than the process can hold.
bool readFile(const std::wstring& path, std::string& bytes, bool& readError) {
    // Returns true even when reading fails part-way; readError then carries the failure, so an
    // unreadable file shows a box while a missing one does not.
    readError = false;
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size{};
    bool ok = GetFileSizeEx(h, &size) != 0;
    if (ok && size.QuadPart > 0) {
        // Too large to hold (or larger than a string can be in a 32-bit program): the
        // caller's read error, with the file closed.
        try {
            // Checking before the cast keeps a size beyond size_t in a 32-bit build from wrapping
            // to a small length.
            if (static_cast<unsigned long long>(size.QuadPart) >= bytes.max_size()) throw std::bad_alloc();
            bytes.resize(static_cast<size_t>(size.QuadPart));
        } catch (const std::bad_alloc&) {
            // The handle is closed here because the rethrow skips the CloseHandle below.
            CloseHandle(h);
            throw;
        }
        size_t at = 0;
        while (ok && at < bytes.size()) {
            DWORD got = 0;
            // ReadFile takes a DWORD count, so the file is read in pieces of at most 16 MiB (1 <<
            // 24 bytes).
            DWORD want = static_cast<DWORD>(std::min<size_t>(bytes.size() - at, 1u << 24));
            // A read of zero bytes before the end counts as a failure, as when the file shrank
            // after its size was taken.
            ok = ReadFile(h, bytes.data() + at, want, &got, nullptr) && got > 0;
            at += got;
        }
        readError = !ok;
    }
    CloseHandle(h);
    return true;
}

void fill(int chooser, const std::vector<std::wstring>& items) {
    if (!gui::ControlExists(chooser)) return;
    gui::ClearItems(chooser);
    // The position -1 appends each item, which keeps the order the list function returned.
    for (const auto& item : items) gui::AddItem(chooser, -1, item);
}

void insertInto(int editor, const Snippet* snippet) {
    // No matching snippet for the chosen texts inserts nothing.
    if (!snippet) return;
    ScintillaEditor e(editor);
    if (e.Exists()) InsertCodeAtCaret(e, ToUtf8(snippet->Code));
}

} // namespace

void SnippetsErrorBox(const std::wstring& text) {
    MessageBoxW(gui::WindowHandle(WIN_MAIN), text.c_str(), L"XML error in snippets.xml", MB_OK);
}

int LoadSnippets() {
    // Swapping with an empty vector frees the old capacity, where clear would keep it.
    std::vector<Snippet>().swap(SnippetList);
    SnippetParseError error;
    SnippetParse result = SnippetParse::Malformed;
    try {
        std::string bytes;
        bool readError = false;
        if (!readFile(ProgramFolder() + L"Snippets.xml", bytes, readError)) return 0;
        // An existing but empty file is treated like a missing one: 0 and no box.
        if (bytes.empty() && !readError) return 0;
        if (readError)
            error = SnippetParseError{L"file read error", 0, 0};
        else
            result = ParseSnippets(bytes, SnippetList, error);
    } catch (const std::bad_alloc&) {
        // More than this process can hold: a file that cannot be read, not the program's end.
        std::vector<Snippet>().swap(SnippetList);
        error = SnippetParseError{L"file read error", 0, 0};
        result = SnippetParse::Malformed;
    }
    if (result == SnippetParse::Malformed) {
        // Drops any snippets added before the parse failed, so no partial list is used.
        SnippetList.clear();
        ShowSnippetsError(error.text + L"\r\nError in line " + std::to_wstring(error.line) + L" at position " +
                          std::to_wstring(error.column));
        return 0;
    }
    // Any result other than Loaded or Malformed gives 0 without a box.
    return result == SnippetParse::Loaded ? 1 : 0;
}

std::wstring ActiveSnippetLanguage() {
    const auto language = ActiveScriptLanguage();
    if (!language) return L"";
    const wchar_t* word = LanguageOf(*language).snippetLanguage;
    return word ? word : L"";
}

void FillRecorderSnippetCombo() {
    fill(IDC_REC_SNIPPET_COMBO, RecorderSnippetTitles(SnippetList, ActiveSnippetLanguage()));
}

void InsertRecorderSnippet() {
    insertInto(IDC_RECORDER_EDITOR,
               FindRecorderSnippet(SnippetList, ActiveSnippetLanguage(), gui::GetText(IDC_REC_SNIPPET_COMBO)));
}

void FillSnippetUiCombo() { fill(IDC_SNIPPET_UI_TYPE_COMBO, SnippetUiTypes(SnippetList)); }

void FillSnippetLanguageCombo() {
    fill(IDC_SNIPPET_LANGUAGE_COMBO, SnippetLanguagesForUi(SnippetList, gui::GetText(IDC_SNIPPET_UI_TYPE_COMBO)));
}

void FillSnippetTitleCombo() {
    fill(IDC_SNIPPET_COMBO, SnippetTitlesFor(SnippetList, gui::GetText(IDC_SNIPPET_UI_TYPE_COMBO),
                                             gui::GetText(IDC_SNIPPET_LANGUAGE_COMBO)));
}

void InsertComposerSnippet() {
    insertInto(IDC_COMPOSER_EDITOR,
               FindComposerSnippet(SnippetList, gui::GetText(IDC_SNIPPET_UI_TYPE_COMBO),
                                   gui::GetText(IDC_SNIPPET_LANGUAGE_COMBO), gui::GetText(IDC_SNIPPET_COMBO)));
}

void FillSnippetChoosers() {
    if (gui::ControlExists(IDC_REC_SNIPPET_COMBO)) FillRecorderSnippetCombo();
    FillSnippetUiCombo();
    // The UI type is set before the language list is filled, because that list is built from this
    // chooser's text.
    gui::SetText(IDC_SNIPPET_UI_TYPE_COMBO, L"Web");
    FillSnippetLanguageCombo();
    gui::SetText(IDC_SNIPPET_LANGUAGE_COMBO, L"PowerShell");
    FillSnippetTitleCombo();
    ApplyConverterEnableRule();
}
