// Every per-language value of the ten script languages, in one table.
//
// The active language is never stored: whoever needs it reads the ten toggles
// of the Recorder page at that moment (see the shell) and looks it up here.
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

struct LanguageInfo {
    ScriptLanguage language;
    int button;             // toggle's control number
    const wchar_t* tooltip; // also the display name
    const wchar_t* recorderFileType;
    const wchar_t* extension; // without the dot
    const wchar_t* saveExtensionWord;
    const wchar_t* commentPrefix;
    const wchar_t* snippetLanguage; // nullptr: matches no snippet
    const wchar_t* dialogPattern;   // "name|pattern|name|pattern"
    RunHostKind runHostKind;
    const wchar_t* runHost; // setting name or command file; nullptr for the script hosts
    ScriptEncoding runFileEncoding;
    ScriptEncoding editFileEncoding;
    ScriptEncoding saveFileEncoding;
    const wchar_t* externalEditorKey;
};

constexpr std::size_t ScriptLanguageCount = 10;

// Rows in the order of ScriptLanguage.
extern const LanguageInfo LanguageTable[ScriptLanguageCount];

const LanguageInfo& LanguageOf(ScriptLanguage language);
// nullptr when the number is not one of the ten toggles.
const LanguageInfo* LanguageOfButton(int button);
