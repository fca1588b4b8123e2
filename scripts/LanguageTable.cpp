#include "scripts/LanguageTable.h"

namespace {
constexpr ScriptEncoding Utf8 = ScriptEncoding::Utf8Bom;
constexpr ScriptEncoding Ansi = ScriptEncoding::System8Bit;
constexpr ScriptEncoding CodePage = ScriptEncoding::CodePage8Bit;
constexpr RunHostKind Setting = RunHostKind::Setting;
constexpr RunHostKind CommandFile = RunHostKind::ProgramFolderFile;
constexpr RunHostKind Wsh = RunHostKind::ScriptHost;
} // namespace

const LanguageInfo LanguageTable[ScriptLanguageCount] = {
    {ScriptLanguage::PowerShellWindows, 164, L"PowerShell Windows", L"PS1", L"ps1", L"PS1", L"# ", L"PowerShell",
     L"Script file (*.ps1)|*.ps1|All files (*.*)|*.*", Setting, L"PowerShell", Utf8, Utf8, Utf8, L"EditorExternalPS1"},
    {ScriptLanguage::PowerShellCore, 165, L"PowerShell Core", L"PS1", L"ps1", L"PS1", L"# ", L"PowerShell",
     L"Script file (*.ps1)|*.ps1|All files (*.*)|*.*", Setting, L"PowerShellCore", Utf8, Utf8, Utf8,
     L"EditorExternalCorePS1"},
    {ScriptLanguage::CSharpFramework, 160, L"C# .NET Framework", L"CS", L"cs", L"CS", L"// ", L"CSharp",
     L"Script file (*.cs)|*.cs|All files (*.*)|*.*", CommandFile, L"Velquin.cs2exe.cmd", Utf8, Utf8, Utf8,
     L"EditorExternalCS"},
    {ScriptLanguage::CSharp, 161, L"C# .NET", L"CS", L"cs", L"CS", L"// ", L"CSharp",
     L"Script file (*.cs)|*.cs|All files (*.*)|*.*", CommandFile, L"Velquin.cs2exe.net.cmd", Utf8, Utf8, Utf8,
     L"EditorExternalCS"},
    {ScriptLanguage::VbNet, 159, L"Visual Basic .NET Framework", L"VB", L"vb", L"VB", L"' ", L"VBNet",
     L"Script file (*.vb)|*.vb|All files (*.*)|*.*", CommandFile, L"Velquin.vb2exe.cmd", Utf8, Utf8, Utf8,
     L"EditorExternalVB"},
    {ScriptLanguage::VbScript, 157, L"Visual Basic for Applications (VBA) and Windows Script Host VBScript", L"VBS",
     L"vbs", L"VBS", L"' ", L"VBScript", L"Script file (*.vbs)|*.vbs|All files (*.*)|*.*", Wsh, nullptr, Ansi, Ansi,
     CodePage, L"EditorExternalWSH"},
    {ScriptLanguage::JScript, 158, L"Windows Script Host JScript", L"JS", L"js", L"JS", L"// ", nullptr,
     L"Script file (*.js)|*.js|All files (*.*)|*.*", Wsh, nullptr, Ansi, Utf8, Utf8, L"EditorExternalWSH"},
    {ScriptLanguage::AutoIt, 163, L"AutoIt", L"AU3", L"au3", L"AU3", L"; ", L"AutoIt",
     L"Script file (*.au3)|*.au3|All files (*.*)|*.*", Setting, L"AutoIt", Utf8, Utf8, Utf8, L"EditorExternalAU3"},
    {ScriptLanguage::Python, 167, L"Python", L"PY", L"py", L"PY", L"# ", L"Python",
     L"Script file (*.py)|*.py|All files (*.*)|*.*", Setting, L"Python", Utf8, Utf8, Utf8, L"EditorExternalPY"},
    {ScriptLanguage::JShell, 166, L"JShell", L"JAVA", L"jsh", L"JSH", L"// ", L"Java",
     L"Script file (*.jsh)|*.jsh|All files (*.*)|*.*", Setting, L"JShell", Ansi, Ansi, Utf8, L"EditorExternalJSH"},
};

const LanguageInfo& LanguageOf(ScriptLanguage language) { return LanguageTable[static_cast<std::size_t>(language)]; }

const LanguageInfo* LanguageOfButton(int button) {
    for (const LanguageInfo& row : LanguageTable)
        if (row.button == button) return &row;
    return nullptr;
}
