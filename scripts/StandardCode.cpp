// Building the standard code from its texts and the plain inputs.
#include "scripts/StandardCode.h"
#include "scripts/StandardCodeTexts.h"

#include <windows.h>

#include <algorithm>

namespace {

const wchar_t NewLine[] = L"\r\n";

bool Pressed(const StandardCodeInputs& inputs, ScriptLanguage language) {
    return std::find(inputs.pressed.begin(), inputs.pressed.end(), language) != inputs.pressed.end();
}

bool Applies(LineWhen when, const StandardCodeInputs& inputs) {
    switch (when) {
    case LineWhen::Always:
        return true;
    case LineWhen::CSharpLambdas:
        return inputs.csharpLambdas;
    case LineWhen::CSharpMethods:
        return !inputs.csharpLambdas;
    case LineWhen::PythonNoExit:
        return inputs.pythonNoExit;
    case LineWhen::JShellExit:
        return !inputs.jshellNoExit;
    }
    return false;
}

// Appends the line with its placeholders filled in one pass, so a value is
// never read as a placeholder itself.
void AppendLine(std::wstring& out, const wchar_t* line, const StandardCodeInputs& inputs) {
    const std::wstring root = inputs.session.nwbc ? L"SAPGUISERVER" : L"SAPGUI";
    const struct {
        const wchar_t* name;
        const std::wstring& value;
    } placeholders[] = {
        {L"%ROOT%", root},
        {L"%CON%", inputs.session.connectionIndex},
        {L"%SES%", inputs.session.sessionIndex},
        {L"%SHORTFOLDER%", inputs.shortProgramFolder},
    };
    const std::wstring text = line;
    size_t at = 0;
    while (at < text.size()) {
        bool filled = false;
        if (text[at] == L'%') {
            for (const auto& p : placeholders) {
                const size_t length = wcslen(p.name);
                if (text.compare(at, length, p.name) == 0) {
                    out += p.value;
                    at += length;
                    filled = true;
                    break;
                }
            }
        }
        if (!filled) out += text[at++];
    }
    out += NewLine;
}

void AppendBlocks(std::wstring& out, const CodeBlock* blocks, size_t count, const StandardCodeInputs& inputs) {
    for (size_t b = 0; b < count; ++b) {
        if (!Applies(blocks[b].when, inputs)) continue;
        for (size_t i = 0; i < blocks[b].count; ++i)
            if (Applies(blocks[b].lines[i].when, inputs)) AppendLine(out, blocks[b].lines[i].text, inputs);
    }
}

// The order the toggles are tested in; a group stands for one text.
struct Group {
    ScriptLanguage first, second;
};
const Group HeaderOrder[] = {
    {ScriptLanguage::PowerShellWindows, ScriptLanguage::PowerShellCore},
    {ScriptLanguage::CSharpFramework, ScriptLanguage::CSharpFramework},
    {ScriptLanguage::CSharp, ScriptLanguage::CSharp},
    {ScriptLanguage::VbNet, ScriptLanguage::VbNet},
    {ScriptLanguage::VbScript, ScriptLanguage::VbScript},
    {ScriptLanguage::JScript, ScriptLanguage::JScript},
    {ScriptLanguage::AutoIt, ScriptLanguage::AutoIt},
    {ScriptLanguage::Python, ScriptLanguage::Python},
    {ScriptLanguage::JShell, ScriptLanguage::JShell},
};
const Group FooterOrder[] = {
    {ScriptLanguage::PowerShellWindows, ScriptLanguage::PowerShellCore},
    {ScriptLanguage::CSharpFramework, ScriptLanguage::CSharp},
    {ScriptLanguage::VbNet, ScriptLanguage::VbNet},
    {ScriptLanguage::VbScript, ScriptLanguage::VbScript},
    {ScriptLanguage::JScript, ScriptLanguage::JScript},
    {ScriptLanguage::AutoIt, ScriptLanguage::AutoIt},
    {ScriptLanguage::Python, ScriptLanguage::Python},
    {ScriptLanguage::JShell, ScriptLanguage::JShell},
};

bool Pressed(const StandardCodeInputs& inputs, const Group& group) {
    return Pressed(inputs, group.first) || Pressed(inputs, group.second);
}

bool IsBlank(const std::wstring& text) { return text.find_first_not_of(L' ') == std::wstring::npos; }

// Field `n` (from 1) of the text split at "/"; "" when it has fewer fields.
std::wstring SlashField(const std::wstring& text, size_t n) {
    size_t start = 0;
    for (size_t field = 1; field < n; ++field) {
        start = text.find(L'/', start);
        if (start == std::wstring::npos) return L"";
        ++start;
    }
    return text.substr(start, text.find(L'/', start) - start);
}

} // namespace

SessionInputs DeriveSessionInputs(const std::wstring& sessionChoice, SessionIndexLookup& lookup) {
    SessionInputs inputs;
    if (IsBlank(sessionChoice)) return inputs;
    const std::wstring nwbcMark = L" (NWBC)";
    inputs.nwbc = sessionChoice.size() >= nwbcMark.size() &&
                  sessionChoice.compare(sessionChoice.size() - nwbcMark.size(), nwbcMark.size(), nwbcMark) == 0;
    const std::wstring connectionPath = L"/" + SlashField(sessionChoice, 2) + L"/" + SlashField(sessionChoice, 3);
    const std::wstring sessionPath = connectionPath + L"/" + SlashField(sessionChoice, 4);
    inputs.connectionIndex = lookup.ConnectionIndex(connectionPath, inputs.nwbc);
    inputs.sessionIndex = lookup.SessionIndex(sessionPath, inputs.nwbc);
    return inputs;
}

std::wstring BuildScriptHeader(const StandardCodeInputs& inputs) {
    // Each pressed toggle replaces what was built before it.
    const Group* last = nullptr;
    for (const Group& group : HeaderOrder)
        if (Pressed(inputs, group)) last = &group;
    std::wstring header;
    if (last) {
        const StandardCodeText& text = StandardCodeTextOf(last->first);
        AppendBlocks(header, text.header, text.headerBlocks, inputs);
    }
    return header;
}

std::wstring BuildScriptFooter(const StandardCodeInputs& inputs) {
    std::wstring footer = std::wstring(NewLine) + NewLine;
    for (const Group& group : FooterOrder) {
        if (!Pressed(inputs, group)) continue;
        const StandardCodeText& text = StandardCodeTextOf(group.first);
        AppendBlocks(footer, text.footer, text.footerBlocks, inputs);
    }
    return footer;
}

std::wstring StandardCode(const StandardCodeInputs& inputs, const std::wstring& editorText) {
    return BuildScriptHeader(inputs) + editorText + BuildScriptFooter(inputs);
}

std::wstring GetShortPath(const std::wstring& path) {
    const DWORD needed = GetShortPathNameW(path.c_str(), nullptr, 0);
    if (needed == 0) return L"";
    std::wstring buffer(needed, L'\0');
    const DWORD written = GetShortPathNameW(path.c_str(), &buffer[0], needed);
    // The path may have changed between the two calls.
    if (written == 0 || written >= needed) return L"";
    buffer.resize(written);
    return buffer;
}
