// The "Composer" page (editor 133 with its file, clipboard and undo buttons, the
// snippet choosers and the C# to PowerShell converter) and the "Notes" page
// (editor 217, which also shows "Velquin.ini" or "Snippets.xml" on request from
// the "Customizing" page). Each page has an encoding choice: "UTF8" (UTF-8 with
// a byte-order mark) or "ASCII" (8-bit text in the system code page).
#pragma once

#include "gui/Gui.h"

#include <string>

// Add the tab "Composer" or "Notes" to panel 153 and create the page's controls.
// Both pages are one editor page: what differs between them is data.
void BuildComposerPage();
void BuildNotesPage();
// Place the controls whose layout follows the panel's size (creation and resize).
void LayoutComposerPage(int GW, int GH);
void LayoutNotesPage(int GW, int GH);

// Loads the file into the notes editor 217 and sets choice 235 from it: "UTF8"
// for a byte-order mark (UTF-8, UTF-16 or UTF-32, decoded as the mark says),
// "ASCII" for 8-bit text in the system code page. A blank path or a file that
// is missing or cannot be opened for reading changes nothing and says nothing.
// A file that opens but cannot be shown whole (too large for the memory left,
// a zero character in it, an editor that cannot take the text) gives "Can not
// open file" and leaves editor and choice as they were.
void LoadFileIntoEditor(const std::wstring& path);
// The same for editor 133 (Composer, choice 143) or 217 (Notes, choice 235).
void LoadFileIntoPage(int editor, const std::wstring& path);
// Button 135: the open dialog "Open a script file", then the load into 133.
void OpenEditorFile();
// Buttons 136 and 229: the save dialog of the editor's page, then WriteEditorFile.
void SaveEditorToFile(int editor);
// Writes the editor's text to `path` in the format of its page's choice. A blank
// path writes nothing. A file that cannot be created or written is reported
// ("Can not create file") and the former file stays as it was. True when written.
bool WriteEditorFile(int editor, const std::wstring& path);
// Button 142: the selection of 133 converted through the clipboard.
void ConvertCSharpToPowerShell();
// Button 142 is enabled only while 186 shows "Web" and 187 "PowerShell".
void ApplyConverterEnableRule();
// Buttons 251 and 252: the "Notes" page comes to front with the program
// folder's "Velquin.ini" or "Snippets.xml" loaded.
void EditPreferenceFile();
void EditSnippetFile();

// The open and save dialogs of both pages; replaceable so tests can answer them.
// Each returns the chosen path, "" when cancelled.
extern std::wstring (*PageFileDialog)(bool save, const std::wstring& title, const std::wstring& filter);

// Control events of the pages; true when the event was one of them.
// Composer: 134-142 and the snippet choosers 185-187.
bool HandleComposerControl(const gui::Event& event);
// Notes: 227-234, and the Customizing page's buttons 251 and 252 that bring it to front.
bool HandleNotesControl(const gui::Event& event);
