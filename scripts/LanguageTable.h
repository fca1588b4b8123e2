// Everything about the ten script languages, one row per language.
//
// A new language is a row here (and its standard code in StandardCodeTexts.cpp,
// which the row points to); the shell adds its toggle. The active language is
// never stored: whoever needs it reads the toggles of the Recorder page at that
// moment (see the shell) and looks it up here.
#pragma once

#include <cstddef>

enum class ScriptLanguage {
    PowerShellWindows,
    PowerShellCore,
    CSharpFramework,
    CSharp,
    VbNet,
    VbScript,
    JScript,
    AutoIt,
    Python,
    JShell,
};

// Encoding of a file written for a script.
enum class ScriptEncoding {
    Utf8Bom,      // EF BB BF, then UTF-8
    System8Bit,   // the system's ANSI code page, no mark
    CodePage8Bit, // the code page of the CodePage setting, no mark
};

// Which program runs a script.
enum class RunHostKind {
    Setting,           // the program named by setting RunHost
    ProgramFolderFile, // the command file RunHost in the program folder
    ScriptHost,        // WScript.exe, or CScript.exe with the console option
};

// What follows the host program on its command line.
enum class HostArguments {
    PowerShellFile, // the PowerShell options, then -File and the file
    None,           // a command file that finds the file itself
    File,           // the file in double quotes
};

struct StandardCodeText;

struct LanguageInfo {
    ScriptLanguage language;
    const wchar_t* tooltip; // also the display name
    const wchar_t* recorderFileType;
    const wchar_t* extension; // without the dot
    const wchar_t* saveExtensionWord;
    const wchar_t* commentPrefix;
    bool apiLineComment;            // the Scripting API page copies a line as a comment of this language
    const wchar_t* snippetLanguage; // nullptr: matches no snippet
    const wchar_t* dialogPattern;   // "name|pattern|name|pattern"
    RunHostKind runHostKind;
    const wchar_t* runHost; // setting name or command file; nullptr for the script hosts
    HostArguments hostArguments;
    ScriptEncoding runFileEncoding;
    ScriptEncoding editFileEncoding;
    ScriptEncoding saveFileEncoding;
    const wchar_t* externalEditorKey; // the setting naming the external editor
    const StandardCodeText* standardCode;
    bool shortProgramFolder; // its standard code names the program folder in its short form
};

constexpr std::size_t ScriptLanguageCount = 10;

// Rows in the order of ScriptLanguage.
extern const LanguageInfo LanguageTable[ScriptLanguageCount];

const LanguageInfo& LanguageOf(ScriptLanguage language);
