/*
 * Builds the display texts, tree labels and search hits for scanned ScriptingObject records, and
 * defines the shared ObjectList they are made from. Id paths are cut by splitting an id at "/" and
 * rejoining a leading number of fields, which the session and window lookups build on. Search
 * lower-cases each candidate field per call and expects an already lower-cased needle.
 * EscapeQuotedArgument prepares any text for the inside of a quoted command argument.
 */
#include "sapgui/ScriptingObject.h"

#include "common/Text.h"

#include <windows.h>

#include <cstdio>

std::vector<ScriptingObject> ObjectList;

std::wstring SessionEntryText(const ScriptingObject& r) {
    std::wstring text = r.Id + L" = " + r.SystemName + L"(" + r.SessionNumber + L")";
    // Only the value 1 adds the tag.
    if (r.IsNwbc == 1) text += L" (NWBC)";
    return text;
}

std::wstring ScreenEntryText(const ScriptingObject& r) {
    return r.Id + L" = " + r.SystemName + L"(" + r.SessionNumber + L") " + r.Program + L" " +
           std::to_wstring(r.ScreenNumber);
}

std::wstring TreeItemText(const ScriptingObject& r) {
    if (r.Level == 0) return r.Id;
    // Skips the parent's id and the "/" after it: id "/w/usr/tabpSU01\TAB1" with parent "/w/usr"
    // skips 7 characters and gives "tabpSU01\TAB1".
    size_t skip = r.ParentId.size() + 1;
    // An id no longer than that gives an empty text.
    return skip < r.Id.size() ? r.Id.substr(skip) : std::wstring();
}

std::wstring TypeFieldText(const ScriptingObject& r) {
    std::wstring text = r.Type + L" (" + std::to_wstring(r.TypeAsNumber) + L")";
    if (!r.SubType.empty()) text += L" - SubType: " + r.SubType;
    return text;
}

std::wstring HandleFieldText(int32_t handle) {
    wchar_t hex[24];
    // Widening to 64 bits first sign-extends, so -1 prints as sixteen F digits; 24 characters hold
    // those and the terminator.
    swprintf(hex, 24, L"%llX", static_cast<unsigned long long>(static_cast<int64_t>(handle)));
    return std::to_wstring(handle) + L" ($" + hex + L")";
}

std::wstring IdPathOf(const std::wstring& id, size_t lastField) {
    // Fields are counted from the empty text before the leading "/".
    const std::vector<std::wstring> fields = SplitText(id, L'/');
    std::wstring path;
    // "/app/con[0]/ses[1]/wnd[0]/usr" splits into "", "app", "con[0]", "ses[1]", "wnd[0]", "usr";
    // lastField 4 gives "/app/con[0]/ses[1]/wnd[0]".
    for (size_t f = 1; f <= lastField; ++f) path += L"/" + (f < fields.size() ? fields[f] : std::wstring());
    return path;
}

std::wstring WindowIdOf(const std::wstring& id) { return IdPathOf(id, 4); }

std::wstring LowerText(const std::wstring& text) {
    std::wstring lower = text;
    if (!lower.empty()) CharLowerBuffW(lower.data(), static_cast<DWORD>(lower.size()));
    return lower;
}

bool RecordMatches(const ScriptingObject& r, const std::wstring& lowered) {
    for (const std::wstring* field : {&r.Id, &r.Text, &r.Type, &r.Name, &r.Tooltip, &r.DefaultTooltip})
        if (LowerText(*field).find(lowered) != std::wstring::npos) return true;
    return false;
}

int FindRecord(const std::vector<ScriptingObject>& list, const std::wstring& lowered, size_t from) {
    // An empty needle finds nothing rather than every record.
    if (lowered.empty()) return -1;
    for (size_t i = from; i < list.size(); ++i)
        if (RecordMatches(list[i], lowered)) return static_cast<int>(i);
    return -1;
}

std::wstring EscapeQuotedArgument(const std::wstring& text) {
    std::wstring out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        // "$" is escaped too, so a literal "$0027" in the text stays as written instead of being
        // read as an escape.
        if (c == L'\'')
            out += L"$0027";
        else if (c == L'$')
            out += L"$0024";
        else
            out += c;
    }
    return out;
}
