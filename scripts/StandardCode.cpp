// Building the standard code from its texts and the plain inputs.
#include "scripts/StandardCode.h"
#include "scripts/StandardCodeTexts.h"
#include "common/Text.h"

#include <windows.h>

#include <algorithm>

namespace {

const wchar_t NewLine[] = L"\r\n";

bool Pressed(const StandardCodeInputs& inputs, ScriptLanguage language) {
    return std::find(inputs.pressed.begin(), inputs.pressed.end(), language) != inputs.pressed.end();
}

// Serves both block and line conditions; JShellExit holds when its no-exit option is clear, the
// opposite sense of PythonNoExit.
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
    // Reached only for a value outside the enumerators, which drops the line or block.
    return false;
}

// Appends the line with its placeholders filled in one pass, so a value is
// never read as a placeholder itself.
void AppendLine(std::wstring& out, const wchar_t* line, const StandardCodeInputs& inputs) {
    // A named local because the table below holds references to its values.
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
    // Example: "x%CON%y%OTHER%" with connection index "3" gives "x3y%OTHER%"; an unknown or
    // cut-off placeholder is copied one character at a time.
    while (at < text.size()) {
        bool filled = false;
        if (text[at] == L'%') {
            for (const auto& p : placeholders) {
                const size_t length = wcslen(p.name);
                // compare stops at the end of the text, so a trailing "%CO" does not match
                // "%CON%".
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
        // A block's own condition is tested first; when it fails, none of its lines is considered.
        if (!Applies(blocks[b].when, inputs)) continue;
        for (size_t i = 0; i < blocks[b].count; ++i)
            if (Applies(blocks[b].lines[i].when, inputs)) AppendLine(out, blocks[b].lines[i].text, inputs);
    }
}

// Field `n` (from 1) of the text split at "/"; "" when it has fewer fields.
std::wstring SlashField(const std::wstring& text, size_t n) {
    size_t start = 0;
    for (size_t field = 1; field < n; ++field) {
        start = text.find(L'/', start);
        if (start == std::wstring::npos) return L"";
        ++start;
    }
    // npos minus start still lies beyond the text, so the last field runs to its end; for
    // "/app/con[0]/ses[1]", field 2 is "app" and field 4 is "ses[1]".
    return text.substr(start, text.find(L'/', start) - start);
}

} // namespace

SessionInputs DeriveSessionInputs(const std::wstring& sessionChoice, SessionIndexLookup& lookup) {
    SessionInputs inputs;
    if (IsBlank(sessionChoice, L" ")) return inputs;
    const std::wstring nwbcMark = L" (NWBC)";
    // The size test keeps the subtraction from wrapping for choices shorter than the mark.
    inputs.nwbc = sessionChoice.size() >= nwbcMark.size() &&
                  sessionChoice.compare(sessionChoice.size() - nwbcMark.size(), nwbcMark.size(), nwbcMark) == 0;
    // For "/app/con[0]/ses[1]" this gives "/app/con[0]", and the session path adds "/ses[1]";
    // field 1, before the first slash, is left out.
    const std::wstring connectionPath = L"/" + SlashField(sessionChoice, 2) + L"/" + SlashField(sessionChoice, 3);
    const std::wstring sessionPath = connectionPath + L"/" + SlashField(sessionChoice, 4);
    inputs.connectionIndex = lookup.ConnectionIndex(connectionPath, inputs.nwbc);
    inputs.sessionIndex = lookup.SessionIndex(sessionPath, inputs.nwbc);
    return inputs;
}

std::wstring BuildScriptHeader(const StandardCodeInputs& inputs) {
    // In table order, each pressed language replaces what was built before it.
    const StandardCodeText* last = nullptr;
    for (const LanguageInfo& row : LanguageTable)
        if (Pressed(inputs, row.language)) last = row.standardCode;
    std::wstring header;
    // With no pressed language, last stays null and the header is empty.
    if (last) AppendBlocks(header, last->header, last->headerBlocks, inputs);
    return header;
}

std::wstring BuildScriptFooter(const StandardCodeInputs& inputs) {
    // In table order, every footer of a pressed language once (neighbouring rows share theirs).
    std::wstring footer = std::wstring(NewLine) + NewLine;
    const CodeBlock* previous = nullptr;
    for (const LanguageInfo& row : LanguageTable) {
        const StandardCodeText& text = *row.standardCode;
        // Only the footer appended last is compared, so a shared footer is skipped only when no
        // other pressed footer came between.
        if (!Pressed(inputs, row.language) || text.footer == previous) continue;
        previous = text.footer;
        AppendBlocks(footer, text.footer, text.footerBlocks, inputs);
    }
    return footer;
}

std::wstring StandardCode(const StandardCodeInputs& inputs, const std::wstring& editorText) {
    return BuildScriptHeader(inputs) + editorText + BuildScriptFooter(inputs);
}

std::wstring GetShortPath(const std::wstring& path) {
    const DWORD needed = GetShortPathNameW(path.c_str(), nullptr, 0);
    // The size query counts the terminating null; 0 means the call failed.
    if (needed == 0) return L"";
    std::wstring buffer(needed, L'\0');
    const DWORD written = GetShortPathNameW(path.c_str(), &buffer[0], needed);
    // The path may have changed between the two calls.
    if (written == 0 || written >= needed) return L"";
    // On success written excludes the null (needed 12, written 11), so resizing drops it; a result
    // not below needed is a request for a larger buffer.
    buffer.resize(written);
    return buffer;
}
