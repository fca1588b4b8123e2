/*
 * Gives the parsed model its behaviour: path-style ids over the node tree, removal of sessions and
 * nodes, a bounded call log and a highlight list that share one mutex, and access to the type
 * library embedded as a byte array. Nodes are found by walking id parts down from a root's engine
 * node. Detach marks a whole subtree removed, so scripting objects that still hold those nodes can
 * tell. The type library is loaded once per Model through a temporary file. Its dispatch
 * interfaces are cached by name for the scripting objects, and its coclasses drive ProgID
 * registration.
 */
#include "standin/sapgui/Internal.h"

#include "common/Text.h"

#include <algorithm>
#include <cstdio>

extern const unsigned char kStandInTypeLibrary[];
extern const std::size_t kStandInTypeLibrarySize;

namespace sapgui_standin {

std::wstring FixtureError::Text() const { return file + L":" + std::to_wstring(line) + L": " + message; }

// Builds the absolute id by joining the id parts of all ancestors under "/app", for example
// "/app/con[0]/ses[0]/wnd[0]". A node whose parent no longer exists is placed directly under
// "/app".
std::wstring Node::Id() const {
    if (kind == NodeKind::Engine) return L"/app";
    auto p = parent.lock();
    return (p ? p->Id() : std::wstring(L"/app")) + L"/" + segment;
}

// A node is detached when it or any ancestor is marked removed. It is also detached when its
// parent chain breaks before reaching an engine node.
bool IsDetached(const Node& node) {
    if (node.removed) return true;
    auto p = node.parent.lock();
    if (!p) return node.kind != NodeKind::Engine;
    return IsDetached(*p);
}

// Splits path at "/" and takes, at each level, the first child with that id part. An empty part,
// as in "a//b" or a trailing "/", fails the whole walk. Example: from a session, "wnd[0]/usr"
// reaches the usr node of its first window.
std::shared_ptr<Node> WalkPath(const std::shared_ptr<Node>& base, const std::wstring& path) {
    if (!base || path.empty()) return nullptr;
    std::shared_ptr<Node> cur = base;
    size_t pos = 0;
    while (pos <= path.size()) {
        size_t slash = path.find(L'/', pos);
        if (slash == std::wstring::npos) slash = path.size();
        std::wstring seg = path.substr(pos, slash - pos);
        if (seg.empty()) return nullptr;
        std::shared_ptr<Node> next;
        for (const auto& c : cur->children)
            if (c->segment == seg) {
                next = c;
                break;
            }
        if (!next) return nullptr;
        cur = next;
        pos = slash + 1;
        if (slash == path.size()) break;
    }
    return cur;
}

// Examples: "/app" gives engine, "/app/con[0]" walks "con[0]" from engine, "/apps/x" gives null,
// and "wnd[0]" walks from base.
std::shared_ptr<Node> ResolveId(const std::shared_ptr<Node>& engine, const std::shared_ptr<Node>& base,
                                const std::wstring& id) {
    if (id.empty() || !engine) return nullptr;
    if (id[0] == L'/') {
        if (id == L"/app") return engine;
        if (id.compare(0, 5, L"/app/") != 0) return nullptr;
        return WalkPath(engine, id.substr(5));
    }
    return WalkPath(base, id);
}

Model::~Model() {
    for (auto& i : interfaces_) i.info->Release();
    if (typeLib_) typeLib_->Release();
}

// Only absolute ids are accepted here; a relative id returns null instead of being resolved from
// the engine. An empty id also gives null, through ResolveId.
std::shared_ptr<Node> Model::Find(size_t rootIndex, const std::wstring& id) const {
    if (rootIndex >= roots.size()) return nullptr;
    auto& engine = roots[rootIndex].engine;
    if (!id.empty() && id[0] != L'/') return nullptr;
    return ResolveId(engine, engine, id);
}

// Takes node out of its parent's children and marks it and everything below it removed. It returns
// false for a node without a live parent, such as an engine.
static bool Detach(Model& model, const std::shared_ptr<Node>& node) {
    auto parent = node->parent.lock();
    if (!parent) return false;
    std::wstring id = node->Id();
    // Everything below goes too: objects still held by clients fail from now on.
    std::vector<Node*> stack{node.get()};
    while (!stack.empty()) {
        Node* n = stack.back();
        stack.pop_back();
        n->removed = true;
        for (auto& c : n->children) stack.push_back(c.get());
    }
    auto& sib = parent->children;
    // std::remove compares the shared pointers themselves, so only this exact node leaves the
    // sibling list.
    sib.erase(std::remove(sib.begin(), sib.end(), node), sib.end());
    // Highlighted returns a copy, so SetHighlight can change the real list during this loop
    // without holding the mutex across it. The prefix test includes the "/", so removing
    // ".../ses[1]" does not clear ".../ses[10]".
    for (const auto& h : model.Highlighted())
        if (h == id || h.compare(0, id.size() + 1, id + L"/") == 0) model.SetHighlight(h, false);
    return true;
}

// The id must be absolute and name a session; Find gives null for anything else.
bool Model::CloseSession(size_t rootIndex, const std::wstring& sessionId, std::wstring* error) {
    auto n = Find(rootIndex, sessionId);
    if (!n || n->kind != NodeKind::Session) {
        if (error) *error = L"no session " + sessionId;
        return false;
    }
    return Detach(*this, n);
}

bool Model::SetBusy(size_t rootIndex, const std::wstring& sessionId, bool busy, std::wstring* error) {
    auto n = Find(rootIndex, sessionId);
    if (!n || n->kind != NodeKind::Session) {
        if (error) *error = L"no session " + sessionId;
        return false;
    }
    n->busy = busy;
    return true;
}

bool Model::RemoveNode(size_t rootIndex, const std::wstring& id, std::wstring* error) {
    auto n = Find(rootIndex, id);
    if (!n || n->kind == NodeKind::Engine) {
        if (error) *error = L"no object " + id;
        return false;
    }
    return Detach(*this, n);
}

// Each counter is read on its own, so under concurrent changes the three values need not come from
// the same moment.
Stats Model::GetStats() const {
    Stats s;
    s.liveObjects = liveObjects.load();
    s.outstandingRefs = outstandingRefs.load();
    s.rootObjects = rootObjects.load();
    return s;
}

// The log keeps the latest calls only, so a long volume run cannot eat the memory.
static const size_t kMaxLog = 20000;

// Once the limit is reached, the oldest half is dropped: at 20000 lines the first 10000 go.
// callCount_ is never trimmed, so it counts every logged call since the last ClearCallLog. The
// configured delay runs after the lock is released, so a slow call does not hold up logging on
// other threads.
void Model::Log(std::wstring line) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++callCount_;
        if (log_.size() >= kMaxLog) log_.erase(log_.begin(), log_.begin() + kMaxLog / 2);
        log_.push_back(std::move(line));
    }
    if (unsigned delay = callDelayMs.load()) Sleep(delay);
}

std::vector<std::wstring> Model::CallLog() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return log_;
}

void Model::ClearCallLog() {
    std::lock_guard<std::mutex> lock(mutex_);
    log_.clear();
    callCount_ = 0;
}

size_t Model::CallCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return callCount_;
}

// Returns a copy taken under the lock, so callers can iterate while others change the list.
std::vector<std::wstring> Model::Highlighted() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return highlighted_;
}

// Adds id at most once and removes it if present. Turning on an id that is already on, or off one
// that is absent, changes nothing.
void Model::SetHighlight(const std::wstring& id, bool on) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = std::find(highlighted_.begin(), highlighted_.end(), id);
    if (on && it == highlighted_.end()) highlighted_.push_back(id);
    if (!on && it != highlighted_.end()) highlighted_.erase(it);
}

const unsigned char* TypeLibraryBytes(size_t* size) {
    if (size) *size = kStandInTypeLibrarySize;
    return kStandInTypeLibrary;
}

// There is no way to load a type library from memory: it goes through a
// temporary file that is deleted once loaded.
static ITypeLib* LoadEmbeddedTypeLibrary() {
    // The file is written and closed before LoadTypeLibEx opens it, and REGKIND_NONE loads the
    // library without registering it. Any failure gives null; once created, the file is deleted
    // whatever happened.
    wchar_t dir[MAX_PATH], path[MAX_PATH];
    if (!GetTempPathW(MAX_PATH, dir) || !GetTempFileNameW(dir, L"sgs", 0, path)) return nullptr;
    HANDLE h = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY, nullptr);
    if (h == INVALID_HANDLE_VALUE) return nullptr;
    DWORD written = 0;
    BOOL ok = WriteFile(h, kStandInTypeLibrary, (DWORD)kStandInTypeLibrarySize, &written, nullptr);
    CloseHandle(h);
    ITypeLib* lib = nullptr;
    // The library is loaded only when the write completed in full.
    if (ok && written == kStandInTypeLibrarySize && FAILED(LoadTypeLibEx(path, REGKIND_NONE, &lib))) lib = nullptr;
    DeleteFileW(path);
    return lib;
}

ITypeLib* Model::TypeLibrary() {
    // Runs once per Model, even with concurrent callers. Each dispatch interface is kept with its
    // name, type info and IID. The extra AddRef holds the type info until the destructor releases
    // it.
    std::call_once(typeLibOnce_, [this] {
        typeLib_ = LoadEmbeddedTypeLibrary();
        if (!typeLib_) return;
        UINT count = typeLib_->GetTypeInfoCount();
        for (UINT i = 0; i < count; ++i) {
            TYPEKIND kind;
            if (FAILED(typeLib_->GetTypeInfoType(i, &kind)) || kind != TKIND_DISPATCH) continue;
            ITypeInfo* ti = nullptr;
            if (FAILED(typeLib_->GetTypeInfo(i, &ti))) continue;
            BSTR name = nullptr;
            TYPEATTR* attr = nullptr;
            if (SUCCEEDED(typeLib_->GetDocumentation(i, &name, nullptr, nullptr, nullptr)) &&
                SUCCEEDED(ti->GetTypeAttr(&attr))) {
                interfaces_.push_back({name, ti, attr->guid});
                ti->AddRef();
            }
            if (attr) ti->ReleaseTypeAttr(attr);
            SysFreeString(name);
            ti->Release();
        }
    });
    return typeLib_;
}

// Returns the cached pointer without an AddRef; it stays valid as long as this Model lives. The
// library is loaded first if needed. A null iid skips the IID copy.
ITypeInfo* Model::InterfaceInfo(const std::wstring& name, IID* iid) {
    TypeLibrary();
    for (auto& i : interfaces_)
        if (i.name == name) {
            if (iid) *iid = i.iid;
            return i.info;
        }
    return nullptr;
}

// Example: the coclass "X" gets the ProgID "SapGuiStandIn.X".
std::wstring ProgIdOf(const std::wstring& coclassName) { return L"SapGuiStandIn." + coclassName; }

// Creates the key as needed and writes its default value. The byte count includes the terminating
// null. Failures are not reported.
static void SetKeyValue(HKEY root, const std::wstring& sub, const std::wstring& value) {
    HKEY k;
    if (RegCreateKeyExW(root, sub.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr) == ERROR_SUCCESS) {
        RegSetValueExW(k, nullptr, 0, REG_SZ, (const BYTE*)value.c_str(),
                       (DWORD)((value.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(k);
    }
}

static void DeleteTree(HKEY root, const std::wstring& sub) {
    // RegDeleteTreeW is Vista and later, which is what we target.
    RegDeleteTreeW(root, sub.c_str());
    RegDeleteKeyW(root, sub.c_str());
}

// For each coclass in the library, writes or deletes its CLSID key and ProgID key under
// HKEY_CLASSES_ROOT. After writing, it reopens one of the new keys; if that fails, the result
// becomes E_ACCESSDENIED, but the remaining coclasses are still processed.
HRESULT RegisterProgIds(bool unregister) {
    // The local Model serves only to load the library and is released on return.
    Model holder; // only for its type library
    ITypeLib* lib = holder.TypeLibrary();
    if (!lib) return TYPE_E_CANTLOADLIBRARY;
    HRESULT result = S_OK;
    UINT count = lib->GetTypeInfoCount();
    for (UINT i = 0; i < count; ++i) {
        TYPEKIND kind;
        if (FAILED(lib->GetTypeInfoType(i, &kind)) || kind != TKIND_COCLASS) continue;
        ITypeInfo* ti = nullptr;
        if (FAILED(lib->GetTypeInfo(i, &ti))) continue;
        TYPEATTR* attr = nullptr;
        BSTR name = nullptr;
        if (SUCCEEDED(ti->GetTypeAttr(&attr)) &&
            SUCCEEDED(lib->GetDocumentation(i, &name, nullptr, nullptr, nullptr))) {
            wchar_t clsid[64];
            StringFromGUID2(attr->guid, clsid, 64);
            std::wstring progId = ProgIdOf(name);
            std::wstring key = std::wstring(L"CLSID\\") + clsid;
            if (unregister) {
                DeleteTree(HKEY_CLASSES_ROOT, key);
                DeleteTree(HKEY_CLASSES_ROOT, progId);
            } else {
                SetKeyValue(HKEY_CLASSES_ROOT, key, name);
                // The versioned form "<progId>.1" is stored under the CLSID, and the ProgID key
                // points back to the CLSID.
                SetKeyValue(HKEY_CLASSES_ROOT, key + L"\\ProgID", progId + L".1");
                SetKeyValue(HKEY_CLASSES_ROOT, key + L"\\VersionIndependentProgID", progId);
                SetKeyValue(HKEY_CLASSES_ROOT, progId, name);
                SetKeyValue(HKEY_CLASSES_ROOT, progId + L"\\CLSID", clsid);
                HKEY check;
                if (RegOpenKeyExW(HKEY_CLASSES_ROOT, (key + L"\\VersionIndependentProgID").c_str(), 0, KEY_READ,
                                  &check) == ERROR_SUCCESS)
                    RegCloseKey(check);
                else
                    result = E_ACCESSDENIED;
            }
        }
        if (name) SysFreeString(name);
        if (attr) ti->ReleaseTypeAttr(attr);
        ti->Release();
    }
    return result;
}

std::wstring Utf8ToWide(const std::string& s) { return FromUtf8(s); }

std::string WideToUtf8(const std::wstring& w) { return ToUtf8(w); }

} // namespace sapgui_standin
