/*
 * Holds the ten language rows as one constant array and finds a row by the enum's value. Nothing
 * here changes at run time.
 */
#include "scripts/LanguageTable.h"

#include "scripts/StandardCodeTexts.h"

namespace {
// Short names for the enum values the rows repeat, so each row stays readable.
constexpr ScriptEncoding Utf8 = ScriptEncoding::Utf8Bom;
constexpr ScriptEncoding Ansi = ScriptEncoding::System8Bit;
constexpr ScriptEncoding CodePage = ScriptEncoding::CodePage8Bit;
constexpr RunHostKind Setting = RunHostKind::Setting;
constexpr RunHostKind CommandFile = RunHostKind::ProgramFolderFile;
constexpr RunHostKind Wsh = RunHostKind::ScriptHost;
constexpr HostArguments PowerShellFile = HostArguments::PowerShellFile;
constexpr HostArguments NoArguments = HostArguments::None;
constexpr HostArguments QuotedFile = HostArguments::File;
} // namespace

// LanguageOf indexes by the enumerator's number, so rows must follow the enum's order: Python is
// enumerator 8 and so row 8. The array's size is ScriptLanguageCount, so an eleventh row does not
// compile and a missing last row would be left zero-filled. The three encodings of a row are, in
// order, run file, edit file and save file; VbScript runs and edits in the system code page and
// saves in the CodePage setting's page, and JScript alone has no snippet language.
const LanguageInfo LanguageTable[ScriptLanguageCount] = {
    {ScriptLanguage::PowerShellWindows, L"PowerShell Windows", L"PS1", L"ps1", L"PS1", L"# ", true, L"PowerShell",
     L"Script file (*.ps1)|*.ps1|All files (*.*)|*.*", Setting, L"PowerShell", PowerShellFile, Utf8, Utf8, Utf8,
     L"EditorExternalPS1", &PowerShellCode, false},
    {ScriptLanguage::PowerShellCore, L"PowerShell Core", L"PS1", L"ps1", L"PS1", L"# ", true, L"PowerShell",
     L"Script file (*.ps1)|*.ps1|All files (*.*)|*.*", Setting, L"PowerShellCore", PowerShellFile, Utf8, Utf8, Utf8,
     L"EditorExternalCorePS1", &PowerShellCode, false},
    {ScriptLanguage::CSharpFramework, L"C# .NET Framework", L"CS", L"cs", L"CS", L"// ", false, L"CSharp",
     L"Script file (*.cs)|*.cs|All files (*.*)|*.*", CommandFile, L"Velquin.cs2exe.cmd", NoArguments, Utf8, Utf8, Utf8,
     L"EditorExternalCS", &CSharpFrameworkCode, false},
    {ScriptLanguage::CSharp, L"C# .NET", L"CS", L"cs", L"CS", L"// ", false, L"CSharp",
     L"Script file (*.cs)|*.cs|All files (*.*)|*.*", CommandFile, L"Velquin.cs2exe.net.cmd", NoArguments, Utf8, Utf8,
     Utf8, L"EditorExternalCS", &CSharpCode, false},
    {ScriptLanguage::VbNet, L"Visual Basic .NET Framework", L"VB", L"vb", L"VB", L"' ", false, L"VBNet",
     L"Script file (*.vb)|*.vb|All files (*.*)|*.*", CommandFile, L"Velquin.vb2exe.cmd", NoArguments, Utf8, Utf8, Utf8,
     L"EditorExternalVB", &VbNetCode, false},
    {ScriptLanguage::VbScript, L"Visual Basic for Applications (VBA) and Windows Script Host VBScript", L"VBS", L"vbs",
     L"VBS", L"' ", true, L"VBScript", L"Script file (*.vbs)|*.vbs|All files (*.*)|*.*", Wsh, nullptr, QuotedFile, Ansi,
     Ansi, CodePage, L"EditorExternalWSH", &VbScriptCode, false},
    {ScriptLanguage::JScript, L"Windows Script Host JScript", L"JS", L"js", L"JS", L"// ", false, nullptr,
     L"Script file (*.js)|*.js|All files (*.*)|*.*", Wsh, nullptr, QuotedFile, Ansi, Utf8, Utf8, L"EditorExternalWSH",
     &JScriptCode, false},
    {ScriptLanguage::AutoIt, L"AutoIt", L"AU3", L"au3", L"AU3", L"; ", true, L"AutoIt",
     L"Script file (*.au3)|*.au3|All files (*.*)|*.*", Setting, L"AutoIt", QuotedFile, Utf8, Utf8, Utf8,
     L"EditorExternalAU3", &AutoItCode, false},
    {ScriptLanguage::Python, L"Python", L"PY", L"py", L"PY", L"# ", false, L"Python",
     L"Script file (*.py)|*.py|All files (*.*)|*.*", Setting, L"Python", QuotedFile, Utf8, Utf8, Utf8,
     L"EditorExternalPY", &PythonCode, false},
    {ScriptLanguage::JShell, L"JShell", L"JAVA", L"jsh", L"JSH", L"// ", false, L"Java",
     L"Script file (*.jsh)|*.jsh|All files (*.*)|*.*", Setting, L"JShell", QuotedFile, Ansi, Ansi, Utf8,
     L"EditorExternalJSH", &JShellCode, true},
};

// The value is the index unchanged, so it must be one of the ten enumerators; the returned
// reference points into the static table and stays valid.
const LanguageInfo& LanguageOf(ScriptLanguage language) { return LanguageTable[static_cast<std::size_t>(language)]; }
