// The recorder editor (a Scintilla window) as the script files see it: its
// whole text, and a loaded file that replaces it.
#pragma once

#include "scripts/ScriptFiles.h"

#include <windows.h>

#include <string>

// The editor's whole text (UTF-8), from any thread. From a thread other than
// the editor's it waits at most a few seconds for the editor's thread and
// gives "" when that thread does not answer (a rescue must not hang).
std::string ReadEditorText(HWND editor);

// A loaded file's text in place of the editor's, as one undo step; the undo
// history and the save point are kept. False, with the editor's text as it
// was, when the editor cannot take it: read-only (as during a playback), or
// without room for the new text or for the layout of its longest line.
bool PutEditorText(HWND editor, const std::string& utf8);
// The same for a file's text as the reader hands it out, piece by piece.
bool PutEditorText(HWND editor, ScriptTextReader& text);
// PutEditorText, and on success the text marked as not modified (the save point).
bool ReplaceEditorText(HWND editor, const std::string& utf8);
bool ReplaceEditorText(HWND editor, ScriptTextReader& text);
