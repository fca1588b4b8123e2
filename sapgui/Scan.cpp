// The hierarchy scan: engine, connections, sessions, windows and their
// elements into ObjectList, depth first.
#include "autocom/AutoComHeld.h"
#include "sapgui/Reporter.h"
#include "sapgui/SapGui.h"

// Advanced by CollectObjectTree and wrapped from 250 to 0. The final ScanProgress(0) does not
// reset it, so the next scan continues from the stored value.
std::atomic<int> ScanProgressCounter{0};

namespace {

long long IntegerOf(AutoComObject* from, const wchar_t* command) { return from->GetIntegerProperty(command); }

// The record keeps the low 32 bits of the getter's 64-bit value.
int32_t Low32(long long value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }

std::wstring StringOf(AutoComObject* from, const wchar_t* command) { return from->GetStringProperty(command); }

// Builds an indexed call such as Children(3 As Long). Engine, connection and session objects
// answer it with their child at that position.
std::wstring Indexed(const wchar_t* member, long long index) {
    return std::wstring(member) + L"(" + std::to_wstring(index) + L" As Long)";
}

// Count() of a collection got from `owner`; the collection is released at once.
long long CollectionCount(const AutoComHeld& owner, const wchar_t* member, bool* got) {
    AutoComHeld collection = owner.Object(member);
    *got = static_cast<bool>(collection);
    return collection ? IntegerOf(collection.get(), L"Count()") : 0;
}

// A session whose Busy() reads -1 (true) is skipped whole, so none of its objects reach the list.
void ScanSession(const AutoComHeld& session, uint8_t isNwbc) {
    if (IntegerOf(session.get(), L"Busy()") == -1) return;
    std::wstring systemName, sessionNumber, client, user, program;
    int32_t screenNumber = 0;
    {
        // Scoped to this block so the Info object is released before the window trees are walked.
        // Without Info the session is skipped.
        AutoComHeld info = session.Object(L"Info()");
        if (!info) return;
        systemName = StringOf(info.get(), L"SystemName()");
        sessionNumber = std::to_wstring(IntegerOf(info.get(), L"SessionNumber()"));
        client = StringOf(info.get(), L"Client()");
        user = StringOf(info.get(), L"User()");
        screenNumber = Low32(IntegerOf(info.get(), L"ScreenNumber()"));
        program = StringOf(info.get(), L"Program()");
    }

    AutoComHeld windows = session.Object(L"Children()");
    if (!windows) return;
    long long count = IntegerOf(windows.get(), L"Count()");
    // Each window starts a tree at level 0 with the parent id "root" and passes the session's
    // fields down into every record below it.
    for (long long k = 0; k < count; ++k) {
        // Asked of the session, not of the collection.
        AutoComHeld window = session.Object(Indexed(L"Children", k));
        if (!window) continue;
        CollectObjectTree(window.get(), systemName, sessionNumber, client, user, isNwbc, 0, L"root", screenNumber,
                          program);
    }
}

void ScanRoot(const std::wstring& rootName) {
    uint8_t isNwbc = rootName == L"SAPGUISERVER" ? 1 : 0;
    // Only the first SAPGUISERVER entry of the running object table is bound. isNwbc 1 marks every
    // record taken from that root.
    AutoComHeld root(isNwbc ? GetRotObject(L"SAPGUISERVER", 1) : AutoCom_GetObject(L"SAPGUI", L"", 1));
    if (!root) return;
    AutoComHeld engine = root.Object(L"GetScriptingEngine()");
    if (!engine) return;
    bool got = false;
    // The counts come from Connections() and Sessions(), but each item is fetched as Children(i)
    // of its owner. A missing item is skipped and the loop goes on.
    long long connections = CollectionCount(engine, L"Connections()", &got);
    for (long long i = 0; got && i < connections; ++i) {
        AutoComHeld connection = engine.Object(Indexed(L"Children", i));
        if (!connection) continue;
        bool gotSessions = false;
        long long sessions = CollectionCount(connection, L"Sessions()", &gotSessions);
        for (long long j = 0; gotSessions && j < sessions; ++j) {
            AutoComHeld session = connection.Object(Indexed(L"Children", j));
            if (session) ScanSession(session, isNwbc);
        }
    }
}

} // namespace

void ScanSapGuiHierarchy() {
    SapGuiReporter& report = Reporter();
    // The list is emptied before anything is bound. When neither entry is in the table, the scan
    // leaves the list empty and both status fields blank.
    ObjectList.clear();
    report.ScanStatus(2, L"");
    report.ScanStatus(3, L"");

    std::vector<std::wstring> roots;
    if (CountRotEntries(L"SAPGUI") > 0) {
        report.ScanStatus(2, L"SAPGUI");
        roots.push_back(L"SAPGUI");
    }
    int32_t servers = CountRotEntries(L"SAPGUISERVER");
    if (servers > 0) {
        report.ScanStatus(3, L"SAPGUISERVER (" + std::to_wstring(servers) + L")");
        roots.push_back(L"SAPGUISERVER");
    }
    // The hint states the count: 3 entries give "3 instances of SAPGUISERVER are running", because
    // ScanRoot reads only the first.
    if (servers > 1)
        report.ServerInstancesHint(std::to_wstring(servers) +
                                   L" instances of SAPGUISERVER are running,\r\nbut only the first entry of the ROT "
                                   L"will be analysed.\r\n\r\nShow this message again?");

    // SAPGUI is scanned before SAPGUISERVER, so its records come first and record numbers continue
    // across both.
    for (const std::wstring& root : roots) ScanRoot(root);
    // The shown progress returns to 0, while ScanProgressCounter keeps its last value.
    report.ScanProgress(0);
}

void CollectObjectTree(AutoComObject* object, const std::wstring& systemName, const std::wstring& sessionNumber,
                       const std::wstring& client, const std::wstring& user, uint8_t isNwbc, int32_t level,
                       const std::wstring& parentId, int32_t screenNumber, const std::wstring& program) {
    ScriptingObject r;
    // Num is the 1-based position the record takes: with 4 records already listed it is 5. Each
    // record is appended before its children, giving pre-order.
    r.Num = static_cast<int32_t>(ObjectList.size() + 1);
    r.SystemName = systemName;
    r.SessionNumber = sessionNumber;
    r.Client = client;
    r.User = user;
    r.Id = StringOf(object, L"Id()");
    r.Type = StringOf(object, L"Type()");
    r.TypeAsNumber = Low32(IntegerOf(object, L"TypeAsNumber()"));
    r.SubType = StringOf(object, L"SubType()");
    // Text stays empty for any GuiShell and for any TextEdit subtype. It is read only when both
    // tests fail.
    if (r.Type != L"GuiShell" && r.SubType != L"TextEdit") r.Text = StringOf(object, L"Text()");
    r.Name = StringOf(object, L"Name()");
    r.ScreenLeft = Low32(IntegerOf(object, L"Screenleft()"));
    r.ScreenTop = Low32(IntegerOf(object, L"Screentop()"));
    r.Left = Low32(IntegerOf(object, L"Left()"));
    r.Top = Low32(IntegerOf(object, L"Top()"));
    r.Height = Low32(IntegerOf(object, L"Height()"));
    r.Width = Low32(IntegerOf(object, L"Width()"));
    r.Handle = Low32(IntegerOf(object, L"Handle()"));
    r.Tooltip = StringOf(object, L"Tooltip()");
    r.DefaultTooltip = StringOf(object, L"DefaultTooltip()");
    r.IconName = StringOf(object, L"IconName()");
    r.Key = StringOf(object, L"Key()");
    r.Changeable = Low32(IntegerOf(object, L"Changeable()"));
    r.ContainerType = Low32(IntegerOf(object, L"ContainerType()"));
    r.IsNwbc = isNwbc;
    r.Level = level;
    r.ParentId = parentId;
    r.ScreenNumber = screenNumber;
    r.Program = program;
    ObjectList.push_back(r);
    // The id is kept apart from r, which push_back copied into the list, to become each child's
    // ParentId.
    const std::wstring id = r.Id;

    AutoComHeld children(object->GetObjectProperty(L"Children()"));
    if (!children) return;
    long long count = IntegerOf(children.get(), L"Count()");
    for (long long i = 0; i < count; ++i) {
        {
            AutoComHeld child = children.Object(Indexed(L"Item", i));
            if (!child) continue;
            CollectObjectTree(child.get(), systemName, sessionNumber, client, user, isNwbc, level + 1, id, screenNumber,
                              program);
        }
        // The counter moves once per child that was bound, after its subtree is done. 250 plus 1
        // gives 251, which wraps to 0.
        int progress = ScanProgressCounter + 1;
        if (progress > 250) progress = 0;
        ScanProgressCounter = progress;
        Reporter().ScanProgress(progress);
    }
}

std::wstring GetScriptingVersion() {
    // SAPGUI is tried first and SAPGUISERVER only when SAPGUI cannot be bound. Both go through
    // AutoCom_GetObject, not the table walk.
    AutoComHeld root(AutoCom_GetObject(L"SAPGUI", L"", 1));
    if (!root) root.Reset(AutoCom_GetObject(L"SAPGUISERVER", L"", 1));
    if (!root) return L"";
    AutoComHeld engine = root.Object(L"GetScriptingEngine()");
    if (!engine) return L"";
    long long major = IntegerOf(engine.get(), L"MajorVersion()");
    long long minor = IntegerOf(engine.get(), L"MinorVersion()");
    return L"Version " + std::to_wstring(major) + L"." + std::to_wstring(minor);
}
