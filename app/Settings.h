// The settings file "Velquin.ini" beside the program, and path variables in its values.
//
// The text work (decoding, parsing, rewriting) takes and gives plain values so
// it is tested without files or windows; ReadSettings and SaveWindowPosition add
// the file and the window around it.
#pragma once

#include "scripts/ScriptSettings.h"

#include <string>
#include <vector>

// A user tool of the toolbar: button and command 226 + its list position.
struct ToolEntry {
    std::wstring Name;
    std::wstring Command;
};

// Every value of the settings file. A member's initial value is its preset, the
// value when the file has no group for it; the few keys whose value differs when
// the key is missing or the file does not exist say so in the key table of
// Settings.cpp. Adding a setting: a member here and a row there.
struct Settings {
    // "SCRIPTINGENGINES"
    std::wstring AutoIt, AutoItHelp, PowerShell, PowerShellCore, Python, JShell;
    int AMSIAcceptedRiskLevel = 1;
    // "PROGRAMCONFIGURATION"
    std::wstring EditorFont = L"Consolas";
    int EditorFontSize = 11;
    std::wstring EditorExternalWSH = L"notepad.exe", EditorExternalAU3 = L"notepad.exe",
                 EditorExternalPS1 = L"C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell_ise.exe",
                 EditorExternalVB = L"notepad.exe", EditorExternalCS = L"notepad.exe",
                 EditorExternalCorePS1 = L"notepad.exe", EditorExternalPY = L"notepad.exe",
                 EditorExternalJSH = L"notepad.exe";
    int WindowPosSave = 0, WindowPosX = 10, WindowPosY = 10, WindowPosWidth = 680, WindowPosHeight = 760;
    std::wstring sapfewse; // the SAP GUI folder
    int CodePage = 1252;
    std::wstring NotesFont = L"Calibri";
    int NotesFontSize = 11;
    // "TOOLS": entry i is toolbar button and command 226 + i.
    std::vector<ToolEntry> ToolList;
};

// The settings of this run: the presets until ReadSettings, then what it read.
extern Settings CurrentSettings;
// A text setting by its key name (without regard to case); nullptr for no such key.
const std::wstring* SettingText(const Settings& settings, const wchar_t* key);
// What script workers and commands started now are handed: the host and editor
// settings each language names, the code page, the antimalware library and level,
// the program folder.
ScriptSettings CurrentScriptSettings();

// "sapfewse.ocx" in the SAP GUI folder; "" when the setting `sapfewse` is empty.
extern std::wstring SapGuiTypeLibraryPath;
// The folder part of SapGuiTypeLibraryPath, with its trailing backslash ("" when it has none).
std::wstring SapGuiFolder();

// Reads "Velquin.ini" of the program folder into CurrentSettings.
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
// The settings an existing file with this text gives.
Settings ParseSettingsText(const std::wstring& text);
// The settings when there is no file, or it cannot be opened.
Settings NoSettingsFile();
// A decimal integer at the start of a value (blanks, sign, digits); 0 when there is none.
int SettingInteger(const std::wstring& value);
// The file's text with the window position written into its (last) "ProgramConfiguration"
// group, laid out as the write-back lays out every line; CR LF line ends, no byte-order mark.
std::wstring RewriteWindowPosition(const std::wstring& text, int x, int y, int innerWidth, int innerHeight);
// The path of "sapfewse.ocx" in the SAP GUI folder named by the setting `sapfewse`.
std::wstring SapGuiTypeLibraryPathFrom(const std::wstring& folder);
