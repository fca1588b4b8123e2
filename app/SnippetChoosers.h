// "Snippets.xml" read at start-up, and the snippet choosers: 184 on the
// "Recorder" page, 186 (UI type), 187 (language) and 185 (title) on the
// "Composer" page. Each chooser is touched only when it exists.
#pragma once

#include <string>

// Reads the program folder's "Snippets.xml" into SnippetList: 1 when read, 0 when
// the file is missing, empty or not well-formed (then a box tells where). A file
// too large for the process's memory is a file that cannot be read ("file read
// error" in the box) and leaves the list empty.
int LoadSnippets();
// The box for a file that does not parse; replaceable so tests can read it.
extern void (*ShowSnippetsError)(const std::wstring& text);
void SnippetsErrorBox(const std::wstring& text);

// The snippet language of the pressed language toggle ("" for JScript or none).
std::wstring ActiveSnippetLanguage();

void FillRecorderSnippetCombo();
// Inserts the snippet chosen in 184 at the caret of editor 132.
void InsertRecorderSnippet();
void FillSnippetUiCombo();
void FillSnippetLanguageCombo();
void FillSnippetTitleCombo();
// Inserts the snippet chosen in 185 (with 186 and 187) at the caret of editor 133.
void InsertComposerSnippet();

// The first filling at start-up: 184 (when the "Recorder" page exists), then the
// composer's choosers with "Web" and "PowerShell" chosen.
void FillSnippetChoosers();
