// The recorder editor's script in and out of files: open, save (with or
// without the standard code), clear with the offer to save, and the round trip
// through the user's own editor program. The byte work is scripts/ScriptFiles.
#pragma once

#include "gui/Gui.h"

#include <string>

// Open dialog "Open a script file", then the file into editor 132.
void OpenScript();
// Save dialog "Save script file"; the path with the language's extension rule
// applied, "" when cancelled.
std::wstring AskScriptSavePath();
// Editor 132's text (framed by the standard code when asked) to a file the
// user chooses, in the language's save encoding.
void SaveScript(bool withStandardCode);
// Offers to save a modified text, then empties editor 132.
void ClearEditor();
// Writes the text to the editor file in the temporary folder and starts the
// language's editor program on it without waiting.
void OpenInExternalEditor(bool withStandardCode);
// Reads the editor file of the active language back into editor 132.
void ReloadFromExternalEditor();

// Control events 120 to 123, 180 and 181; true when the event was one of them.
bool HandleScriptFileControl(const gui::Event& event);

// The open and save dialogs of the script files, so a test can answer what the
// real dialogs never return (a folder). Each gets the language's "name|pattern"
// filter and returns the chosen path, "" when cancelled.
struct ScriptFileDialogs {
    std::wstring (*open)(const std::wstring& filter);
    std::wstring (*save)(const std::wstring& filter);
};
extern ScriptFileDialogs ScriptDialogs;
std::wstring OpenScriptDialog(const std::wstring& filter);
std::wstring SaveScriptDialog(const std::wstring& filter);
