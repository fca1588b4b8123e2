/*
 * Carries out the source editors' line commands and snippet insertion only through
 * SourceEditor::Call messages. Commenting and indenting share insertAtLineStarts, while
 * uncommenting reads each line's first bytes and deletes a matching prefix. All three take their
 * lines from SelectedLineRange before any edit, ask for each line's start anew because earlier
 * edits shift positions, and wrap each line's edit in its own begin/end undo pair.
 */
#include "scripts/EditorCommands.h"

#include <Scintilla.h>

#include <vector>

namespace {

// One change of one line, kept apart from its neighbours in the undo history.
template <class Change>
void asUndoStep(SourceEditor& editor, Change change) {
    editor.Call(SCI_BEGINUNDOACTION);
    change();
    editor.Call(SCI_ENDUNDOACTION);
}

void insertAtLineStarts(SourceEditor& editor, const std::string& text) {
    if (text.empty()) return;
    const LineRange range = SelectedLineRange(editor);
    const auto data = reinterpret_cast<intptr_t>(text.c_str());
    for (intptr_t line = range.first; line <= range.last; ++line) {
        // Asked anew for every line: the lines before it have just grown.
        const intptr_t start = editor.Call(SCI_POSITIONFROMLINE, static_cast<uintptr_t>(line));
        // The lambda runs inside asUndoStep before the loop moves on, so capturing start and data
        // by reference is enough.
        asUndoStep(editor, [&] { editor.Call(SCI_INSERTTEXT, static_cast<uintptr_t>(start), data); });
    }
}

} // namespace

LineRange SelectedLineRange(SourceEditor& editor) {
    const intptr_t start = editor.Call(SCI_GETSELECTIONSTART);
    const intptr_t end = editor.Call(SCI_GETSELECTIONEND);
    LineRange range;
    range.first = editor.Call(SCI_LINEFROMPOSITION, static_cast<uintptr_t>(start));
    range.last = editor.Call(SCI_LINEFROMPOSITION, static_cast<uintptr_t>(end));
    return range;
}

std::wstring CommentPrefixOf(std::optional<ScriptLanguage> language) {
    return language ? LanguageOf(*language).commentPrefix : L"";
}

void CommentLines(SourceEditor& editor, const std::string& prefix) { insertAtLineStarts(editor, prefix); }

void IndentLines(SourceEditor& editor, int count) {
    // Any other count, such as 3 or 8, leaves the text as it is.
    if (count == 2 || count == 4) insertAtLineStarts(editor, std::string(static_cast<size_t>(count), ' '));
}

void UncommentLines(SourceEditor& editor, const std::string& prefix) {
    if (prefix.empty()) return;
    const LineRange range = SelectedLineRange(editor);
    const intptr_t n = static_cast<intptr_t>(prefix.size());
    // One byte more than the prefix, for the NUL that SCI_GETTEXTRANGE writes after the range.
    std::vector<char> buffer(prefix.size() + 1);
    for (intptr_t line = range.first; line <= range.last; ++line) {
        const intptr_t start = editor.Call(SCI_POSITIONFROMLINE, static_cast<uintptr_t>(line));
        // A last line shorter than the prefix cannot hold it.
        if (start + n > editor.Call(SCI_GETLENGTH)) continue;
        Sci_TextRange text{};
        text.chrg.cpMin = static_cast<Sci_PositionCR>(start);
        text.chrg.cpMax = static_cast<Sci_PositionCR>(start + n);
        text.lpstrText = buffer.data();
        buffer.assign(buffer.size(), '\0');
        editor.Call(SCI_GETTEXTRANGE, 0, reinterpret_cast<intptr_t>(&text));
        // Byte-exact and case-sensitive: with prefix "# ", a line starting "#x" keeps its text.
        if (prefix.compare(0, prefix.size(), buffer.data(), prefix.size()) != 0) continue;
        // SCI_DELETERANGE takes a start and a length, here the prefix's byte count.
        asUndoStep(editor, [&] { editor.Call(SCI_DELETERANGE, static_cast<uintptr_t>(start), n); });
    }
}

void InsertCodeAtCaret(SourceEditor& editor, const std::string& code) {
    const intptr_t linesBefore = editor.Call(SCI_GETLINECOUNT);
    editor.Call(SCI_INSERTTEXT, static_cast<uintptr_t>(-1), reinterpret_cast<intptr_t>(code.c_str()));
    const intptr_t added = editor.Call(SCI_GETLINECOUNT) - linesBefore;
    const intptr_t caretLine =
        editor.Call(SCI_LINEFROMPOSITION, static_cast<uintptr_t>(editor.Call(SCI_GETCURRENTPOS)));
    // Moves the caret, drops the selection and scrolls the line into view.
    editor.Call(SCI_GOTOLINE, static_cast<uintptr_t>(caretLine + added));
}

bool IsCharacterAdded(unsigned notificationCode) { return notificationCode == SCN_CHARADDED; }

void CloseTypingUndoStep(SourceEditor& editor) {
    editor.Call(SCI_BEGINUNDOACTION);
    editor.Call(SCI_ENDUNDOACTION);
}
