// The hierarchy scan: engine, connections, sessions, windows and their
// elements into ObjectList, depth first.
#include "app/Globals.h"
#include "gui/Gui.h"
#include "sapgui/SapGui.h"

namespace {

const int kStatusBar = 105;
const int kProgressBars[] = {58, 59, 60};

AutoComObject* Object(AutoComObject* from, const std::wstring& command) {
    return static_cast<AutoComObject*>(from->GetObjectProperty(command.c_str(), nullptr, VT_DISPATCH));
}

long long Integer(AutoComObject* from, const wchar_t* command) { return from->GetIntegerProperty(command); }

// The record keeps the low 32 bits of the getter's 64-bit value.
int32_t Low32(long long value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }

std::wstring String(AutoComObject* from, const wchar_t* command) { return from->GetStringProperty(command); }

std::wstring Indexed(const wchar_t* member, long long index) {
    return std::wstring(member) + L"(" + std::to_wstring(index) + L" As Long)";
}

void SetProgressBars(int value) {
    for (int bar : kProgressBars)
        if (gui::ControlExists(bar)) gui::SetState(bar, value);
}

void SetStatusField(int field, const std::wstring& text) {
    if (gui::StatusBarExists(kStatusBar)) gui::StatusBarText(kStatusBar, field, text);
}

// Count() of a collection got from `owner`; the collection is released at once.
long long CollectionCount(AutoComObject* owner, const wchar_t* member, bool* got) {
    AutoComObject* collection = Object(owner, member);
    *got = collection != nullptr;
    if (!collection) return 0;
    long long count = Integer(collection, L"Count()");
    collection->Release();
    return count;
}

void ScanSession(AutoComObject* session, uint8_t isNwbc) {
    if (Integer(session, L"Busy()") == -1) return;
    AutoComObject* info = Object(session, L"Info()");
    if (!info) return;
    std::wstring systemName = String(info, L"SystemName()");
    std::wstring sessionNumber = std::to_wstring(Integer(info, L"SessionNumber()"));
    std::wstring client = String(info, L"Client()");
    std::wstring user = String(info, L"User()");
    int32_t screenNumber = Low32(Integer(info, L"ScreenNumber()"));
    std::wstring program = String(info, L"Program()");
    info->Release();

    AutoComObject* windows = Object(session, L"Children()");
    if (!windows) return;
    long long count = Integer(windows, L"Count()");
    for (long long k = 0; k < count; ++k) {
        // Asked of the session, not of the collection.
        AutoComObject* window = Object(session, Indexed(L"Children", k));
        if (!window) continue;
        CollectObjectTree(window, systemName, sessionNumber, client, user, isNwbc, 0, L"root", screenNumber, program);
        window->Release();
    }
    windows->Release();
}

void ScanRoot(const std::wstring& rootName) {
    uint8_t isNwbc = rootName == L"SAPGUISERVER" ? 1 : 0;
    AutoComObject* root = isNwbc ? GetRotObject(L"SAPGUISERVER", 1) : AutoCom_GetObject(L"SAPGUI", L"", 1);
    if (!root) return;
    AutoComObject* engine = Object(root, L"GetScriptingEngine()");
    if (!engine) {
        root->Release();
        return;
    }
    bool got = false;
    long long connections = CollectionCount(engine, L"Connections()", &got);
    for (long long i = 0; got && i < connections; ++i) {
        AutoComObject* connection = Object(engine, Indexed(L"Children", i));
        if (!connection) continue;
        bool gotSessions = false;
        long long sessions = CollectionCount(connection, L"Sessions()", &gotSessions);
        for (long long j = 0; gotSessions && j < sessions; ++j) {
            AutoComObject* session = Object(connection, Indexed(L"Children", j));
            if (!session) continue;
            ScanSession(session, isNwbc);
            session->Release();
        }
        connection->Release();
    }
    engine->Release();
    root->Release();
}

} // namespace

void ScanSapGuiHierarchy() {
    ObjectList.clear();
    SetStatusField(2, L"");
    SetStatusField(3, L"");

    std::vector<std::wstring> roots;
    if (CountRotEntries(L"SAPGUI") > 0) {
        SetStatusField(2, L"SAPGUI");
        roots.push_back(L"SAPGUI");
    }
    int32_t servers = CountRotEntries(L"SAPGUISERVER");
    if (servers > 0) {
        SetStatusField(3, L"SAPGUISERVER (" + std::to_wstring(servers) + L")");
        roots.push_back(L"SAPGUISERVER");
    }
    if (servers > 1 && ShowServerInstancesHint == 1) {
        std::wstring text = std::to_wstring(servers) +
                            L" instances of SAPGUISERVER are running,\r\nbut only the first entry of the ROT will "
                            L"be analysed.\r\n\r\nShow this message again?";
        if (MessageBoxW(gui::WindowHandle(0), text.c_str(), L"Important Hint", MB_YESNO) == IDNO)
            ShowServerInstancesHint = 0;
    }

    for (const std::wstring& root : roots) ScanRoot(root);
    SetProgressBars(0);
}

void CollectObjectTree(AutoComObject* object, const std::wstring& systemName, const std::wstring& sessionNumber,
                       const std::wstring& client, const std::wstring& user, uint8_t isNwbc, int32_t level,
                       const std::wstring& parentId, int32_t screenNumber, const std::wstring& program) {
    ScriptingObject r;
    r.Num = static_cast<int32_t>(ObjectList.size() + 1);
    r.SystemName = systemName;
    r.SessionNumber = sessionNumber;
    r.Client = client;
    r.User = user;
    r.Id = String(object, L"Id()");
    r.Type = String(object, L"Type()");
    r.TypeAsNumber = Low32(Integer(object, L"TypeAsNumber()"));
    r.SubType = String(object, L"SubType()");
    if (r.Type != L"GuiShell" && r.SubType != L"TextEdit") r.Text = String(object, L"Text()");
    r.Name = String(object, L"Name()");
    r.ScreenLeft = Low32(Integer(object, L"Screenleft()"));
    r.ScreenTop = Low32(Integer(object, L"Screentop()"));
    r.Left = Low32(Integer(object, L"Left()"));
    r.Top = Low32(Integer(object, L"Top()"));
    r.Height = Low32(Integer(object, L"Height()"));
    r.Width = Low32(Integer(object, L"Width()"));
    r.Handle = Low32(Integer(object, L"Handle()"));
    r.Tooltip = String(object, L"Tooltip()");
    r.DefaultTooltip = String(object, L"DefaultTooltip()");
    r.IconName = String(object, L"IconName()");
    r.Key = String(object, L"Key()");
    r.Changeable = Low32(Integer(object, L"Changeable()"));
    r.ContainerType = Low32(Integer(object, L"ContainerType()"));
    r.IsNwbc = isNwbc;
    r.Level = level;
    r.ParentId = parentId;
    r.ScreenNumber = screenNumber;
    r.Program = program;
    ObjectList.push_back(r);
    const std::wstring id = r.Id;

    AutoComObject* children = Object(object, L"Children()");
    if (!children) return;
    long long count = Integer(children, L"Count()");
    for (long long i = 0; i < count; ++i) {
        AutoComObject* child = Object(children, Indexed(L"Item", i));
        if (!child) continue;
        CollectObjectTree(child, systemName, sessionNumber, client, user, isNwbc, level + 1, id, screenNumber,
                          program);
        child->Release();
        int progress = ScanProgressCounter + 1;
        if (progress > 250) progress = 0;
        ScanProgressCounter = progress;
        SetProgressBars(progress);
    }
    children->Release();
}

std::wstring GetScriptingVersion() {
    AutoComObject* root = AutoCom_GetObject(L"SAPGUI", L"", 1);
    if (!root) root = AutoCom_GetObject(L"SAPGUISERVER", L"", 1);
    if (!root) return L"";
    AutoComObject* engine = Object(root, L"GetScriptingEngine()");
    if (!engine) {
        root->Release();
        return L"";
    }
    long long major = Integer(engine, L"MajorVersion()");
    long long minor = Integer(engine, L"MinorVersion()");
    engine->Release();
    root->Release();
    return L"Version " + std::to_wstring(major) + L"." + std::to_wstring(minor);
}
