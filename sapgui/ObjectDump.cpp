// The state dump of one SAP GUI object: its DumpState collection, one text per line.
#include "sapgui/Inspect.h"

#include "gui/Gui.h"

namespace {

enum : int { kDumpResult = 211, kDumpSessions = 214 };

const std::wstring kNwbcMarker = L" (NWBC)";

bool IsOpcode(const std::wstring& s) { return s == L"GPR" || s == L"MR" || s == L"GP" || s == L"M"; }

void ReleaseAll(std::initializer_list<AutoComObject*> objects) {
    for (AutoComObject* o : objects)
        if (o) o->Release();
}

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
        auto* element = static_cast<AutoComObject*>(collection->GetObjectProperty(command.c_str()));
        if (element) {
            DumpStateCollection(element, out);
            element->Release();
        } else {
            out.Add(collection->GetStringProperty(command.c_str()));
        }
    }
}

bool DumpObjectState(const std::wstring& sessionEntry, const std::wstring& id, const std::wstring& innerObject,
                     DumpWriter& out) {
    const bool nwbc = sessionEntry.size() >= kNwbcMarker.size() &&
                      sessionEntry.compare(sessionEntry.size() - kNwbcMarker.size(), kNwbcMarker.size(),
                                           kNwbcMarker) == 0;
    AutoComObject* root = AutoCom_GetObject(nwbc ? L"SAPGUISERVER" : L"SAPGUI", L"", 1);
    if (!root) return false;
    auto* engine = static_cast<AutoComObject*>(root->GetObjectProperty(L"GetScriptingEngine()"));
    if (!engine) {
        ReleaseAll({root});
        return false;
    }
    const std::wstring prefix = EntryWindowId(sessionEntry);
    // An id given relative to the window (such as /usr/...) is completed with
    // the chosen session's window id.
    const std::wstring fullId = id.compare(0, prefix.size(), prefix) == 0 ? id : prefix + id;
    const std::wstring find = L"findById('" + EscapeQuotedArgument(fullId) + L"')";
    auto* object = static_cast<AutoComObject*>(engine->GetObjectProperty(find.c_str()));
    if (!object) {
        ReleaseAll({engine, root});
        return false;
    }
    const std::wstring dump = L"DumpState('" + EscapeQuotedArgument(innerObject) + L"')";
    auto* state = static_cast<AutoComObject*>(object->GetObjectProperty(dump.c_str()));
    if (!state) {
        ReleaseAll({object, engine, root});
        return false;
    }
    DumpStateCollection(state, out);
    ReleaseAll({state, object, engine, root});
    return true;
}

void DumpObjectState(const std::wstring& id, const std::wstring& innerObject) {
    DumpWriter out(!gui::GetText(kDumpResult).empty());
    DumpObjectState(gui::GetText(kDumpSessions), id, innerObject, out);
    AppendFieldLines(kDumpResult, out.Lines());
}

void DumpStateCollection(AutoComObject* collection) {
    DumpWriter out(!gui::GetText(kDumpResult).empty());
    DumpStateCollection(collection, out);
    AppendFieldLines(kDumpResult, out.Lines());
}
