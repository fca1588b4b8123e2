// The line commands and the snippet insertion of the source editors, free of
// windows: they talk to the editor component only through its message interface.
#pragma once

#include "scripts/LanguageTable.h"

#include <cstdint>
#include <optional>
#include <string>

// A source editor as the commands see it: the editor component's messages.
class SourceEditor {
public:
    virtual ~SourceEditor() = default;
    virtual intptr_t Call(unsigned message, uintptr_t wParam = 0, intptr_t lParam = 0) = 0;
};

// The lines a line command acts on: from the line of the selection's start to
// the line of its end, both included (the caret's line for an empty selection).
struct LineRange {
    intptr_t first = 0;
    intptr_t last = 0;
};
LineRange SelectedLineRange(SourceEditor& editor);

// The line-comment prefix of a language; "" when no language is active.
std::wstring CommentPrefixOf(std::optional<ScriptLanguage> language);

// Each line's change is an undo step of its own.
// Puts `prefix` (UTF-8) at the start of every selected line; "" changes nothing.
void CommentLines(SourceEditor& editor, const std::string& prefix);
// Takes `prefix` off every selected line that starts with it exactly.
void UncommentLines(SourceEditor& editor, const std::string& prefix);
// Puts `count` blanks at the start of every selected line; only 2 and 4 do anything.
void IndentLines(SourceEditor& editor, int count);

// Inserts `code` (UTF-8) at the caret, then moves the caret to the start of the
// line that holds the end of the inserted text and scrolls it into view.
void InsertCodeAtCaret(SourceEditor& editor, const std::string& code);

// Whether a notification closes an undo step: a typed character (character added).
bool IsCharacterAdded(unsigned notificationCode);
// Closes the undo step of a typed character, so the next one gets its own.
void CloseTypingUndoStep(SourceEditor& editor);
