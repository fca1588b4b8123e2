// Connection and session indices, the session information and the screen key.
#include "sapgui/Inspect.h"

#include "autocom/AutoComHeld.h"

namespace {

// Chooses the root entry from the NWBC flag of the record.
const wchar_t* RootName(uint8_t isNwbc) { return isNwbc ? L"SAPGUISERVER" : L"SAPGUI"; }

// Root and engine of the chosen root entry, bound on this thread.
bool BindEngine(uint8_t isNwbc, AutoComHeld& root, AutoComHeld& engine) {
    // The root and engine are bound afresh on every call on this thread.
    root.Reset(AutoCom_GetObject(RootName(isNwbc), L"", 1));
    if (!root) return false;
    engine.Reset(root->GetObjectProperty(L"GetScriptingEngine()"));
    return static_cast<bool>(engine);
}

// Call text of the child at a decimal index, e.g. "Children(2 As Long)".
std::wstring Children(const std::wstring& index) { return L"Children(" + index + L" As Long)"; }

// `ok` is false when the collection cannot be bound; the count is then 0.
long long CountOf(AutoComObject* object, const wchar_t* collection, bool& ok) {
    AutoComHeld list(object->GetObjectProperty(collection));
    ok = static_cast<bool>(list);
    return ok ? list->GetIntegerProperty(L"Count()") : 0;
}

// Root, engine, connection, session and info of the session that holds `id`;
// released in the reverse order of binding.
struct OpenSession {
    AutoComHeld root, engine, connection, session, info;
    ~OpenSession() {
        info.Reset();
        session.Reset();
        connection.Reset();
        engine.Reset();
        root.Reset();
    }
    // Each step needs the object bound by the one before; on failure the members bound so far are
    // left to the destructor.
    bool Open(const std::wstring& id, uint8_t isNwbc) {
        if (!BindEngine(isNwbc, root, engine)) return false;
        // The connection and session indices come from their own lookups, each binding its own
        // root and engine.
        std::wstring c = GetConnectionIndex(ConnectionPathOf(id), isNwbc);
        if (c.empty()) return false;
        connection.Reset(engine->GetObjectProperty(Children(c).c_str()));
        if (!connection) return false;
        // SessionPathOf keeps the "con[...]" field, so only a session of that connection can
        // match.
        std::wstring s = GetSessionIndex(SessionPathOf(id), isNwbc);
        if (s.empty()) return false;
        session.Reset(connection->GetObjectProperty(Children(s).c_str()));
        if (!session) return false;
        info.Reset(session->GetObjectProperty(L"Info()"));
        return static_cast<bool>(info);
    }
};

} // namespace

// "/app/con[0]/ses[1]/wnd[0] = ABC(2)" gives "/app/con[0]" here and "/app/con[0]/ses[1]" below;
// entry texts work because the text after " = " lies in later fields.
std::wstring ConnectionPathOf(const std::wstring& idOrEntry) { return IdPathOf(idOrEntry, 2); }
std::wstring SessionPathOf(const std::wstring& idOrEntry) { return IdPathOf(idOrEntry, 3); }

namespace {
// The position of the first child of `parent` (among the `collection`'s count)
// whose id equals `wanted` (lower case), as decimal text; "" when none does.
std::wstring FindChildIndex(AutoComObject* parent, const wchar_t* collection, const std::wstring& wanted) {
    bool ok = false;
    long long n = CountOf(parent, collection, ok);
    if (!ok) return L"";
    // The result is the child's position in the collection; a child that cannot be bound is passed
    // over.
    for (long long i = 0; i < n; ++i) {
        const std::wstring index = std::to_wstring(i);
        AutoComHeld child(parent->GetObjectProperty(Children(index).c_str()));
        if (!child) continue;
        if (LowerText(child->GetStringProperty(L"Id()")) == wanted) return index;
    }
    return L"";
}
} // namespace

std::wstring GetConnectionIndex(const std::wstring& path, uint8_t isNwbc) {
    AutoComHeld root, engine;
    if (!BindEngine(isNwbc, root, engine)) return L"";
    return FindChildIndex(engine.get(), L"Connections()", LowerText(path));
}

std::wstring GetSessionIndex(const std::wstring& path, uint8_t isNwbc) {
    AutoComHeld root, engine;
    if (!BindEngine(isNwbc, root, engine)) return L"";
    bool ok = false;
    long long n = CountOf(engine.get(), L"Connections()", ok);
    if (!ok) return L"";
    const std::wstring wanted = LowerText(path);
    // Searches the sessions of every connection in turn; the first one found wins.
    for (long long i = 0; i < n; ++i) {
        AutoComHeld connection(engine->GetObjectProperty(Children(std::to_wstring(i)).c_str()));
        if (!connection) continue;
        std::wstring index = FindChildIndex(connection.get(), L"Sessions()", wanted);
        if (!index.empty()) return index;
    }
    return L"";
}

// One "Name: value" line per field, each ended with CR LF; the three server fields are left out
// when empty.
std::wstring SessionInformationText(const SessionInformation& info) {
    const std::wstring nl = L"\r\n";
    std::wstring text;
    text += L"SystemName: " + info.SystemName + nl;
    text += L"Session: " + std::to_wstring(info.SessionNumber) + nl;
    text += L"Client: " + info.Client + nl;
    text += L"User: " + info.User + nl;
    text += L"Language: " + info.Language + nl;
    text += L"Program: " + info.Program + nl;
    text += L"ScreenNumber: " + std::to_wstring(info.ScreenNumber) + nl;
    text += L"Transaction: " + info.Transaction + nl;
    text += L"LowSpeedConnection: " + std::to_wstring(info.IsLowSpeedConnection) + nl;
    if (!info.ApplicationServer.empty()) text += L"ApplicationServer: " + info.ApplicationServer + nl;
    if (!info.MessageServer.empty()) text += L"MessageServer: " + info.MessageServer + nl;
    if (!info.Group.empty()) text += L"Group: " + info.Group + nl;
    text += L"SystemNumber: " + std::to_wstring(info.SystemNumber) + nl;
    return text;
}

// `out` is written only after the whole chain is bound; on false it is untouched.
bool ReadSessionInformation(const std::wstring& id, uint8_t isNwbc, SessionInformation& out) {
    OpenSession s;
    if (!s.Open(id, isNwbc)) return false;
    AutoComObject* info = s.info.get();
    // Read in the order the box lists them.
    out.SystemName = info->GetStringProperty(L"SystemName()");
    out.SessionNumber = info->GetIntegerProperty(L"SessionNumber()");
    out.Client = info->GetStringProperty(L"Client()");
    out.User = info->GetStringProperty(L"User()");
    out.Language = info->GetStringProperty(L"Language()");
    out.Program = info->GetStringProperty(L"Program()");
    out.ScreenNumber = info->GetIntegerProperty(L"ScreenNumber()");
    out.Transaction = info->GetStringProperty(L"Transaction()");
    out.IsLowSpeedConnection = info->GetIntegerProperty(L"IsLowSpeedConnection()");
    out.ApplicationServer = info->GetStringProperty(L"ApplicationServer()");
    out.MessageServer = info->GetStringProperty(L"MessageServer()");
    out.Group = info->GetStringProperty(L"Group()");
    out.SystemNumber = info->GetIntegerProperty(L"SystemNumber()");
    return true;
}

// Joins system, program and screen with "_", e.g. "ABC_PROGRAM1_100"; empty when the session
// cannot be bound.
std::wstring GetScreenKey(const std::wstring& id, uint8_t isNwbc) {
    OpenSession s;
    if (!s.Open(id, isNwbc)) return L"";
    std::wstring key = s.info->GetStringProperty(L"SystemName()");
    key += L"_" + s.info->GetStringProperty(L"Program()");
    key += L"_" + std::to_wstring(s.info->GetIntegerProperty(L"ScreenNumber()"));
    return key;
}
