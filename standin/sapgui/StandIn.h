// Stand-in for SAP GUI Scripting: a live object model built from a fixture
// file, answered through IDispatch objects that carry type information.
// Used in-process by tests and by the server program SapGuiStandIn.exe.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace sapgui_standin {

enum class NodeKind { Engine, Connection, Session, Element };

struct SessionInfo {
    std::wstring systemName, client, user, language, program, transaction;
    std::wstring applicationServer, messageServer, group;
    long sessionNumber = 0, screenNumber = 0, systemNumber = 0;
    bool lowSpeed = false;
};

// One scripting object of the model: engine, connection, session or an
// element of a session window (windows are elements too).
struct Node {
    NodeKind kind = NodeKind::Element;
    std::wstring segment; // last part of the id: "con[0]", "wnd[0]", "usr", "txtUSER"
    std::weak_ptr<Node> parent;
    std::vector<std::shared_ptr<Node>> children;
    bool removed = false; // closed or removed while running
    int line = 0;         // line in the fixture

    // elements
    std::wstring type, subType, text, name, tooltip, defaultTooltip, iconName, key;
    long typeAsNumber = 0, screenLeft = 0, screenTop = 0, left = 0, top = 0;
    long width = 0, height = 0, handle = 0;
    bool changeable = false, containerType = false;

    // engine
    long majorVersion = 0, minorVersion = 0;
    bool historyEnabled = true;
    // connection
    std::wstring description;
    bool disabledByServer = false;
    // session
    bool busy = false, infoFails = false;
    SessionInfo info;

    std::wstring Id() const; // full id, "/app/con[0]/ses[0]/wnd[0]/usr"
};

// One running object table entry of the fixture with its own engine.
struct RootEntry {
    std::wstring name; // "SAPGUI" or "SAPGUISERVER"
    std::shared_ptr<Node> engine;
};

struct Stats {
    long liveObjects = 0;     // scripting objects handed out and not yet destroyed
    long outstandingRefs = 0; // references held on them (roots not counted)
    long rootObjects = 0;     // root objects (ROT entries) alive
};

struct FixtureError {
    std::wstring file;
    int line = 0;
    std::wstring message;
    std::wstring Text() const; // "file:line: message"
};

class Model {
public:
    std::vector<RootEntry> roots;

    ~Model();

    // Finds a node by full id (or "/app") below the engine of root rootIndex.
    std::shared_ptr<Node> Find(size_t rootIndex, const std::wstring& id) const;

    // Changes made while running; false with a message when the id is unknown.
    bool CloseSession(size_t rootIndex, const std::wstring& sessionId, std::wstring* error);
    bool SetBusy(size_t rootIndex, const std::wstring& sessionId, bool busy, std::wstring* error);
    bool RemoveNode(size_t rootIndex, const std::wstring& id, std::wstring* error);

    Stats GetStats() const;

    // Calls received, one line each: object id, TAB, member, TAB, arguments,
    // TAB, "ok" or the failure code in hexadecimal.
    std::vector<std::wstring> CallLog() const;
    void ClearCallLog();
    size_t CallCount() const;
    // Milliseconds every call waits before it answers: makes a scan slow on
    // purpose, whatever the speed of the machine.
    std::atomic<unsigned> callDelayMs{0};

    // Ids currently highlighted by Visualize(1), in the order they were switched on.
    std::vector<std::wstring> Highlighted() const;

    // Used by the objects.
    void Log(std::wstring line);
    void SetHighlight(const std::wstring& id, bool on);
    std::atomic<long> liveObjects{0}, outstandingRefs{0}, rootObjects{0};
    ITypeLib* TypeLibrary(); // loaded on first use, released with the model
    // Type information of a dispatch interface of the library, owned by the model.
    ITypeInfo* InterfaceInfo(const std::wstring& name, IID* iid = nullptr);

private:
    mutable std::mutex mutex_;
    std::vector<std::wstring> log_;
    size_t callCount_ = 0;
    std::vector<std::wstring> highlighted_;
    struct Interface {
        std::wstring name;
        ITypeInfo* info;
        IID iid;
    };
    ITypeLib* typeLib_ = nullptr;
    std::vector<Interface> interfaces_;
    std::once_flag typeLibOnce_;
};

// Fixture loading. On failure the result is null and *error names the file
// and line; no part of a model is ever returned.
std::shared_ptr<Model> LoadFixtureFile(const std::wstring& path, FixtureError* error);
std::shared_ptr<Model> LoadFixtureText(const std::string& xml, const std::wstring& name, FixtureError* error);

// A fixture of one "SAPGUI" root with the given numbers of connections,
// sessions per connection and windows per session, each window holding about
// elementsPerWindow elements in nested containers.
std::string GenerateLargeFixture(int connections, int sessionsPerConnection, int windowsPerSession,
                                 int elementsPerWindow);

// Type number of a type name ("GuiMainWindow" -> 21); -1 when unknown.
long TypeNumberOf(const std::wstring& typeName);

// The root object of entry rootIndex (one new reference), answering
// "GetScriptingEngine()".
HRESULT CreateRootObject(const std::shared_ptr<Model>& model, size_t rootIndex, IDispatch** out);

// The type library's bytes, as built into this library.
const unsigned char* TypeLibraryBytes(size_t* size);

// Registers (or removes) the ProgIDs of the type library's coclasses under
// HKEY_CLASSES_ROOT: CLSID\{...}\ProgID, \VersionIndependentProgID and the ProgID keys.
HRESULT RegisterProgIds(bool unregister);
std::wstring ProgIdOf(const std::wstring& coclassName); // "SapGuiStandIn.GuiSession"

// Runs one control command on the model (see README.md); the server program
// runs them on its main thread. "stop" is the server's own.
std::wstring ExecuteControlCommand(Model& model, const std::wstring& command);

} // namespace sapgui_standin
