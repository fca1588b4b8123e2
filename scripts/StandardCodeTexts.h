// The lines of the standard code of every language, as data. Placeholders in
// a line are filled when the text is built:
//   %ROOT%         "SAPGUI", or "SAPGUISERVER" for an NWBC session
//   %CON%, %SES%   the connection and session index texts
//   %SHORTFOLDER%  the short form of the program folder, with its backslash
#pragma once

#include "scripts/LanguageTable.h"

#include <cstddef>

// When a line or block is part of the text.
enum class LineWhen {
    Always,
    CSharpLambdas, // the C# lambda option is set
    CSharpMethods, // it is clear
    PythonNoExit,  // the Python no-exit option is set
    JShellExit,    // the JShell no-exit option is clear
};

struct CodeLine {
    const wchar_t* text;
    LineWhen when = LineWhen::Always;
};

struct CodeBlock {
    const CodeLine* lines;
    std::size_t count;
    LineWhen when;
};

struct StandardCodeText {
    const CodeBlock* header;
    std::size_t headerBlocks;
    const CodeBlock* footer; // the lines after the leading CR LF CR LF
    std::size_t footerBlocks;
};

// The texts the language rows point to; both PowerShell languages share one,
// and both C# texts share their footer.
extern const StandardCodeText PowerShellCode, CSharpFrameworkCode, CSharpCode, VbNetCode, VbScriptCode, JScriptCode,
    AutoItCode, PythonCode, JShellCode;
