// Connection and session indices, the session information box and the screen key.
#include "sapgui/Inspect.h"

#include "gui/Gui.h"

#include <cstring>

namespace {

// Gives its object back when it goes out of scope.
class Held {
public:
    explicit Held(void* object = nullptr) : object_(static_cast<AutoComObject*>(object)) {}
    ~Held() { Reset(); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    void Reset(void* object = nullptr) {
        if (object_) object_->Release();
        object_ = static_cast<AutoComObject*>(object);
    }
    AutoComObject* get() const { return object_; }
    AutoComObject* operator->() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }

private:
    AutoComObject* object_;
};

const wchar_t* RootName(uint8_t isNwbc) { return isNwbc ? L"SAPGUISERVER" : L"SAPGUI"; }

// Root and engine of the chosen root entry, bound on this thread.
bool BindEngine(uint8_t isNwbc, Held& root, Held& engine) {
    root.Reset(AutoCom_GetObject(RootName(isNwbc), L"", 1));
    if (!root) return false;
    engine.Reset(root->GetObjectProperty(L"GetScriptingEngine()"));
    return static_cast<bool>(engine);
}

std::wstring Children(const std::wstring& index) { return L"Children(" + index + L" As Long)"; }

long long CountOf(AutoComObject* object, const wchar_t* collection, bool& ok) {
    Held list(object->GetObjectProperty(collection));
    ok = static_cast<bool>(list);
    return ok ? list->GetIntegerProperty(L"Count()") : 0;
}

std::vector<std::wstring> SplitSlash(const std::wstring& text) {
    std::vector<std::wstring> fields;
    size_t start = 0;
    for (;;) {
        size_t slash = text.find(L'/', start);
        fields.push_back(text.substr(start, slash == std::wstring::npos ? std::wstring::npos : slash - start));
        if (slash == std::wstring::npos) break;
        start = slash + 1;
    }
    return fields;
}

std::wstring PathOf(const std::wstring& text, size_t lastField) {
    std::vector<std::wstring> fields = SplitSlash(text);
    std::wstring path;
    for (size_t i = 1; i <= lastField; ++i) path += L"/" + (i < fields.size() ? fields[i] : std::wstring());
    return path;
}

// Root, engine, connection, session and info of the session that holds `id`;
// released in the reverse order of binding.
struct OpenSession {
    Held root, engine, connection, session, info;
    ~OpenSession() {
        info.Reset();
        session.Reset();
        connection.Reset();
        engine.Reset();
        root.Reset();
    }
    bool Open(const std::wstring& id, uint8_t isNwbc) {
        if (!BindEngine(isNwbc, root, engine)) return false;
        std::wstring c = GetConnectionIndex(ConnectionPathOf(id), isNwbc);
        if (c.empty()) return false;
        connection.Reset(engine->GetObjectProperty(Children(c).c_str()));
        if (!connection) return false;
        std::wstring s = GetSessionIndex(SessionPathOf(id), isNwbc);
        if (s.empty()) return false;
        session.Reset(connection->GetObjectProperty(Children(s).c_str()));
        if (!session) return false;
        info.Reset(session->GetObjectProperty(L"Info()"));
        return static_cast<bool>(info);
    }
};

} // namespace

std::wstring ConnectionPathOf(const std::wstring& idOrEntry) { return PathOf(idOrEntry, 2); }
std::wstring SessionPathOf(const std::wstring& idOrEntry) { return PathOf(idOrEntry, 3); }

namespace {
// The position of the first child of `parent` (among the `collection`'s count)
// whose id equals `wanted` (lower case), as decimal text; "" when none does.
std::wstring FindChildIndex(AutoComObject* parent, const wchar_t* collection, const std::wstring& wanted) {
    bool ok = false;
    long long n = CountOf(parent, collection, ok);
    if (!ok) return L"";
    for (long long i = 0; i < n; ++i) {
        const std::wstring index = std::to_wstring(i);
        Held child(parent->GetObjectProperty(Children(index).c_str()));
        if (!child) continue;
        if (LowerText(child->GetStringProperty(L"Id()")) == wanted) return index;
    }
    return L"";
}
} // namespace

std::wstring GetConnectionIndex(const std::wstring& path, uint8_t isNwbc) {
    Held root, engine;
    if (!BindEngine(isNwbc, root, engine)) return L"";
    return FindChildIndex(engine.get(), L"Connections()", LowerText(path));
}

std::wstring GetSessionIndex(const std::wstring& path, uint8_t isNwbc) {
    Held root, engine;
    if (!BindEngine(isNwbc, root, engine)) return L"";
    bool ok = false;
    long long n = CountOf(engine.get(), L"Connections()", ok);
    if (!ok) return L"";
    const std::wstring wanted = LowerText(path);
    for (long long i = 0; i < n; ++i) {
        Held connection(engine->GetObjectProperty(Children(std::to_wstring(i)).c_str()));
        if (!connection) continue;
        std::wstring index = FindChildIndex(connection.get(), L"Sessions()", wanted);
        if (!index.empty()) return index;
    }
    return L"";
}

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

void ShowSessionInformation(const std::wstring& id, uint8_t isNwbc) {
    SessionInformation info;
    if (!ReadSessionInformation(id, isNwbc, info)) return;
    const std::wstring text = SessionInformationText(info);
    const wchar_t* title = L"Information about SAP GUI session";
    PutClipboardText(std::wstring(title) + L"\r\n" + text);
    const std::wstring message = text + L"\r\nThis information is also available in the clipboard now.";
    MessageBoxW(gui::WindowHandle(0), message.c_str(), title, MB_OK);
}

std::wstring GetScreenKey(const std::wstring& id, uint8_t isNwbc) {
    OpenSession s;
    if (!s.Open(id, isNwbc)) return L"";
    std::wstring key = s.info->GetStringProperty(L"SystemName()");
    key += L"_" + s.info->GetStringProperty(L"Program()");
    key += L"_" + std::to_wstring(s.info->GetIntegerProperty(L"ScreenNumber()"));
    return key;
}

namespace {
// Another program may hold the clipboard for a moment.
bool openClipboard() {
    for (int attempt = 0; attempt < 10; ++attempt) {
        if (OpenClipboard(gui::WindowHandle(0))) return true;
        Sleep(10);
    }
    return false;
}
} // namespace

std::optional<std::wstring> GetClipboardText() {
    if (!openClipboard()) return std::nullopt;
    std::optional<std::wstring> text;
    if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
        if (auto* p = static_cast<const wchar_t*>(GlobalLock(h))) {
            text = std::wstring(p);
            GlobalUnlock(h);
        }
    }
    CloseClipboard();
    return text;
}

bool PutClipboardText(const std::wstring& text) {
    if (!openClipboard()) return false;
    bool done = false;
    EmptyClipboard();
    const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (memory) {
        if (void* p = GlobalLock(memory)) {
            std::memcpy(p, text.c_str(), bytes);
            GlobalUnlock(memory);
            done = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
        }
        if (!done) GlobalFree(memory);
    }
    CloseClipboard();
    return done;
}
