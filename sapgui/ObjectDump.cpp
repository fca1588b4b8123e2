// The state dump of one SAP GUI object: its DumpState collection, one text per line.
#include "sapgui/Inspect.h"

#include "autocom/AutoComHeld.h"

namespace {

const std::wstring kNwbcMarker = L" (NWBC)";

bool IsOpcode(const std::wstring& s) { return s == L"GPR" || s == L"MR" || s == L"GP" || s == L"M"; }

} // namespace

void DumpWriter::Add(const std::wstring& element) {
    if (IsOpcode(element)) {
        // An empty line between groups, none before the very first line.
        if (hasText_) lines_.push_back(L"");
        lines_.push_back(element);
    } else {
        lines_.push_back(L"  " + element);
    }
    hasText_ = true;
}

std::wstring DumpWriter::Text() const {
    std::wstring text;
    for (size_t i = 0; i < lines_.size(); ++i) {
        if (i) text += L"\r\n";
        text += lines_[i];
    }
    return text;
}

void DumpStateCollection(AutoComObject* collection, DumpWriter& out) {
    if (!collection) return;
    const long long n = collection->GetIntegerProperty(L"Count()");
    for (long long i = 0; i < n; ++i) {
        const std::wstring command = L"ElementAt(" + std::to_wstring(i) + L" As Long)";
        AutoComHeld element(collection->GetObjectProperty(command.c_str()));
        if (element) {
            DumpStateCollection(element.get(), out);
        } else {
            out.Add(collection->GetStringProperty(command.c_str()));
        }
    }
}

bool DumpObjectState(const std::wstring& sessionEntry, const std::wstring& id, const std::wstring& innerObject,
                     DumpWriter& out) {
    const bool nwbc =
        sessionEntry.size() >= kNwbcMarker.size() &&
        sessionEntry.compare(sessionEntry.size() - kNwbcMarker.size(), kNwbcMarker.size(), kNwbcMarker) == 0;
    AutoComHeld root(AutoCom_GetObject(nwbc ? L"SAPGUISERVER" : L"SAPGUI", L"", 1));
    if (!root) return false;
    AutoComHeld engine = root.Object(L"GetScriptingEngine()");
    if (!engine) return false;
    const std::wstring prefix = EntryWindowId(sessionEntry);
    // An id given relative to the window (such as /usr/...) is completed with
    // the chosen session's window id.
    const std::wstring fullId = id.compare(0, prefix.size(), prefix) == 0 ? id : prefix + id;
    AutoComHeld object = engine.Object(L"findById('" + EscapeQuotedArgument(fullId) + L"')");
    if (!object) return false;
    AutoComHeld state = object.Object(L"DumpState('" + EscapeQuotedArgument(innerObject) + L"')");
    if (!state) return false;
    DumpStateCollection(state.get(), out);
    return true;
}
