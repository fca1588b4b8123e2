// The shell's side of the source editors: their common setup, the edit and line
// commands of the recorder editor 132, and the notification callback shared by
// the recorder, composer and notes editors.
#pragma once

#include "scripts/EditorCommands.h"

#include <windows.h>

#include <string>

// A Scintilla control of the main window, called directly (no message queue).
class ScintillaEditor : public SourceEditor {
public:
    explicit ScintillaEditor(int number);
    bool Exists() const { return function_ != nullptr; }
    intptr_t Call(unsigned message, uintptr_t wParam = 0, intptr_t lParam = 0) override;

private:
    using DirectFunction = intptr_t (*)(void*, unsigned, uintptr_t, intptr_t);
    DirectFunction function_ = nullptr;
    void* pointer_ = nullptr;
};

// Font, line-number margin, caret line, word wrap, edge at column 72, UTF-8.
void SetupSourceEditor(int number);
// Makes EditorNotifyCallback the editor's notification callback.
void RegisterSourceEditor(int number);

// Cut, copy, paste, undo and redo of the recorder editor.
void EditorCut();
void EditorCopy();
void EditorPaste();
void EditorUndo();
void EditorRedo();
// The comment prefix of the language whose toggle is pressed; "" for none.
std::wstring GetCommentPrefix();
void CommentSelectedLines();
void UncommentSelectedLines();
void IndentSelectedLines(int count);

// Every typed character in editors 132, 133 and 217 becomes an undo step of its own.
// The editor number is not consulted: the record's sender tells the editor. Always 0.
int EditorNotifyCallback(int editorNumber, const NMHDR* notification);
