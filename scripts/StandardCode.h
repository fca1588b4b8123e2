// Standard code: the header and footer that turn the recorder editor's
// statements into a script that attaches to SAP GUI, obtains engine,
// connection and session, and gives them back at the end.
//
// Window-free: the shell reads the controls and passes plain values; the
// texts themselves live in StandardCodeTexts.cpp.
#pragma once

#include "scripts/LanguageTable.h"

#include <string>
#include <vector>

// What the header needs of the chosen session.
struct SessionInputs {
    std::wstring connectionIndex = L"0"; // decimal text, "" when the lookup found none
    std::wstring sessionIndex = L"0";
    bool nwbc = false; // the choice ends with " (NWBC)"
};

// The connection and session lookups of SAP GUI access, behind an interface
// so the derivation can be checked without SAP GUI.
class SessionIndexLookup {
public:
    virtual ~SessionIndexLookup() = default;
    // Index texts as SAP GUI access gives them: decimal, or "" for none.
    virtual std::wstring ConnectionIndex(const std::wstring& connectionPath, bool nwbc) = 0;
    virtual std::wstring SessionIndex(const std::wstring& sessionPath, bool nwbc) = 0;
};

// The inputs of the header for a session choice (the text of the session
// chooser). An empty or blank choice gives "0", "0" and no NWBC flag without
// asking SAP GUI; otherwise both lookups are asked once each and their texts
// are taken as they come, "" included.
SessionInputs DeriveSessionInputs(const std::wstring& sessionChoice, SessionIndexLookup& lookup);

struct StandardCodeInputs {
    // The pressed language toggles; one in practice. Several are resolved the
    // way the toggles are tested: the header of the last in header order, the
    // footers of all in footer order. None: "" and a bare CR LF CR LF.
    std::vector<ScriptLanguage> pressed;
    SessionInputs session;
    bool csharpLambdas = false;      // check "Use lambda expressions instead of methods"
    bool pythonNoExit = false;       // check "Python session does not exit after running" in state 1
    bool jshellNoExit = false;       // check "JShell session does not exit after running" in state 1
    std::wstring shortProgramFolder; // short form of the program folder with its backslash, or ""
};

// Every line ends with CR LF.
std::wstring BuildScriptHeader(const StandardCodeInputs& inputs);
// CR LF CR LF, then the footer lines.
std::wstring BuildScriptFooter(const StandardCodeInputs& inputs);
// Header, the editor text unchanged, footer; nothing between them.
std::wstring StandardCode(const StandardCodeInputs& inputs, const std::wstring& editorText);

// The short (8.3) form of an existing path as the system gives it; "" when it
// gives none.
std::wstring GetShortPath(const std::wstring& path);
