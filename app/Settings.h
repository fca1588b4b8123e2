// The settings file "Velquin.ini" beside the program, and path variables in its values.
//
// The text work (decoding, parsing, applying, rewriting) takes and gives plain
// strings so it is tested without files or windows; ReadSettings and
// SaveWindowPosition add the file and the window around it.
#pragma once

#include <string>

// Font settings that BuildMainWindow hands to the editors it makes.
extern std::wstring EditorFont, NotesFont;
extern int EditorFontSize, NotesFontSize;
// "sapfewse.ocx" in the SAP GUI folder; "" when the setting `sapfewse` is empty.
extern std::wstring SapGuiTypeLibraryPath;
// The folder part of SapGuiTypeLibraryPath, with its trailing backslash ("" when it has none).
std::wstring SapGuiFolder();

// Reads "Velquin.ini" of the program folder into the settings and ToolList.
void ReadSettings();
// Replaces the known environment references in a setting value, without regard to case.
std::wstring ExpandPathVariables(const std::wstring& value);
// Writes the position and inner size of window 0 into "Velquin.ini" (only when the file
// exists and is not read-only).
void SaveWindowPosition();

// ---- The portable core ------------------------------------------------------
// File bytes as text: UTF-8 after a UTF-8 byte-order mark, else the system code page.
std::wstring DecodeSettingsBytes(const std::string& bytes);
// Whether the file's bytes can be read back as the text the write-back produces:
// not so with a UTF-16 or UTF-32 byte-order mark or with any zero byte.
bool SettingsBytesAreText(const std::string& bytes);
// Sets the settings and fills ToolList from the text of an existing settings file.
void ApplySettingsText(const std::wstring& text);
// Sets the values that hold when there is no settings file.
void ApplyNoSettingsFile();
// A decimal integer at the start of a value (blanks, sign, digits); 0 when there is none.
int SettingInteger(const std::wstring& value);
// The file's text with the window position written into its (last) "ProgramConfiguration"
// group, laid out as the write-back lays out every line; CR LF line ends, no byte-order mark.
std::wstring RewriteWindowPosition(const std::wstring& text, int x, int y, int innerWidth, int innerHeight);
// The path of "sapfewse.ocx" in the SAP GUI folder named by the setting `sapfewse`.
std::wstring SapGuiTypeLibraryPathFrom(const std::wstring& folder);
