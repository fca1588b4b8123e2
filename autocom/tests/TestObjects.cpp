/*
 * Builds the COM doubles the tests drive: a type library written to a temp file at run time, a
 * scriptable TestObject, a counter served by CreateStdDispatch over that library, and a class
 * factory registered under a ProgID. TestObject resolves names through a fixed lower-case table,
 * answers in Invoke by DISPID and records each call in last. It hands out a connection point that
 * shares its reference count and an IEnumVARIANT over copies of its items. Each TestObject,
 * enumerator and factory adds one to g_alive while it exists, so tests compare TestObjectsAlive
 * before and after to find leaked references.
 */
#include "TestObjects.h"

#include <olectl.h>

#include <cwchar>
#include <map>

// Vtable offsets of a library made at run time are pointer-sized: it must say which.
#ifdef _WIN64
static const SYSKIND kSysKind = SYS_WIN64;
#else
static const SYSKIND kSysKind = SYS_WIN32;
#endif

// The three IDs share all bytes but the last. DIID_TestEvents is both what the connection point
// reports and the interface Advise asks the sink for.
const IID DIID_TestEvents = {0x5A1C0E10, 0x7A3B, 0x4C55, {0x9E, 0x0F, 0x3D, 0x2B, 0x6A, 0x1C, 0x00, 0x01}};
const IID IID_TestCounter = {0x5A1C0E10, 0x7A3B, 0x4C55, {0x9E, 0x0F, 0x3D, 0x2B, 0x6A, 0x1C, 0x00, 0x02}};
static const GUID LIBID_Test = {0x5A1C0E10, 0x7A3B, 0x4C55, {0x9E, 0x0F, 0x3D, 0x2B, 0x6A, 0x1C, 0x00, 0x03}};

// Changed only through Interlocked calls: raised by each TestObject, VariantEnum, PointEnum and
// TestFactory constructor and lowered by the matching destructor.
static volatile LONG g_alive = 0;
LONG TestObjectsAlive() { return g_alive; }

// Gives the current count as the value Release returns after a matching AddRef; this is exact for
// the objects here, whose Release returns the decremented count.
ULONG RefsOf(IUnknown* unknown) {
    unknown->AddRef();
    return unknown->Release();
}

// ---------------------------------------------------------------------------
// Type library.

namespace {

// The file name carries the process ID so concurrent test processes do not write the same file.
// The library is saved, then loaded back with REGKIND_NONE so nothing is registered. Null comes
// back if creation or saving fails.
ITypeLib* BuildTypeLib() {
    wchar_t dir[MAX_PATH], path[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    swprintf(path, MAX_PATH, L"%lsautocom_test_%lu.tlb", dir, GetCurrentProcessId());
    ICreateTypeLib2* ctl = nullptr;
    if (FAILED(CreateTypeLib2(kSysKind, path, &ctl))) return nullptr;
    ctl->SetGuid(LIBID_Test);
    ctl->SetName((LPOLESTR)L"AutoComTestLib");
    ctl->SetVersion(1, 0);
    ctl->SetLcid(0);

    // IDispatch's description from stdole2.tlb becomes the base of both interfaces below; when it
    // cannot be loaded, they are built with no base.
    ITypeLib* stdole = nullptr;
    ITypeInfo* dispatchInfo = nullptr;
    LoadTypeLib(L"stdole2.tlb", &stdole);
    if (stdole) stdole->GetTypeInfoOfGuid(IID_IDispatch, &dispatchInfo);

    TYPEDESC i4 = {};
    i4.vt = VT_I4;
    TYPEDESC bstr = {};
    bstr.vt = VT_BSTR;

    // ICounter: [propget] Value, [propput] Value, [propget] Name.
    ICreateTypeInfo* counter = nullptr;
    ctl->CreateTypeInfo((LPOLESTR)L"ICounter", TKIND_INTERFACE, &counter);
    counter->SetGuid(IID_TestCounter);
    counter->SetTypeFlags(TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDUAL);
    // Reused for the event interface below.
    HREFTYPE href = 0;
    if (dispatchInfo) {
        counter->AddRefTypeInfo(dispatchInfo, &href);
        counter->AddImplType(0, href);
    }
    struct Fn {
        const wchar_t* name;
        INVOKEKIND kind;
        VARTYPE vt;
        bool out;
    } fns[] = {{L"Value", INVOKE_PROPERTYGET, VT_I4, true},
               {L"Value", INVOKE_PROPERTYPUT, VT_I4, false},
               {L"Name", INVOKE_PROPERTYGET, VT_BSTR, true}};
    // An [out, retval] accessor takes a pointer to its type; an input takes the type itself.
    for (UINT i = 0; i < 3; ++i) {
        TYPEDESC ptr = {};
        ptr.vt = VT_PTR;
        ptr.lptdesc = fns[i].vt == VT_I4 ? &i4 : &bstr;
        ELEMDESC param = {};
        if (fns[i].out) {
            param.tdesc = ptr;
            param.paramdesc.wParamFlags = PARAMFLAG_FOUT | PARAMFLAG_FRETVAL;
        } else {
            param.tdesc.vt = fns[i].vt;
            param.paramdesc.wParamFlags = PARAMFLAG_FIN;
        }
        FUNCDESC fd = {};
        // Both Value accessors share member 1, making a get/put pair; Name is 2.
        fd.memid = i == 2 ? 2 : 1;
        fd.funckind = FUNC_PUREVIRTUAL;
        fd.invkind = fns[i].kind;
        fd.callconv = CC_STDCALL;
        fd.cParams = 1;
        fd.lprgelemdescParam = &param;
        fd.elemdescFunc.tdesc.vt = VT_HRESULT;
        // Slots count from 7 because IUnknown's three and IDispatch's four methods come first.
        // get_Value, put_Value and get_Name therefore land at slots 7, 8 and 9 (56, 64 and 72
        // bytes on 64-bit). CounterImpl declares its virtual methods in this same order, and the
        // two must stay aligned.
        fd.oVft = (SHORT)((7 + i) * sizeof(void*));
        counter->AddFuncDesc(i, &fd);
        LPOLESTR names[] = {(LPOLESTR)fns[i].name};
        counter->SetFuncAndParamNames(i, names, 1);
    }
    counter->LayOut();
    counter->Release();

    // _TestEvents: Fired(long n, BSTR s), Changed([in,out] long* n, [in,out] BSTR* s).
    ICreateTypeInfo* events = nullptr;
    ctl->CreateTypeInfo((LPOLESTR)L"_TestEvents", TKIND_DISPATCH, &events);
    events->SetGuid(DIID_TestEvents);
    if (dispatchInfo) {
        events->AddRefTypeInfo(dispatchInfo, &href);
        events->AddImplType(0, href);
    }
    for (UINT i = 0; i < 2; ++i) {
        TYPEDESC pi4 = {}, pbstr = {};
        pi4.vt = VT_PTR;
        pi4.lptdesc = &i4;
        pbstr.vt = VT_PTR;
        pbstr.lptdesc = &bstr;
        ELEMDESC params[2] = {};
        // Fired takes its arguments by value; Changed takes pointers marked [in, out], so a sink
        // may write back through them.
        params[0].tdesc = i == 0 ? i4 : pi4;
        params[1].tdesc = i == 0 ? bstr : pbstr;
        for (auto& p : params) p.paramdesc.wParamFlags = i == 0 ? PARAMFLAG_FIN : (PARAMFLAG_FIN | PARAMFLAG_FOUT);
        FUNCDESC fd = {};
        fd.memid = i == 0 ? EvFired : EvChanged;
        fd.funckind = FUNC_DISPATCH;
        fd.invkind = INVOKE_FUNC;
        fd.callconv = CC_STDCALL;
        fd.cParams = 2;
        fd.lprgelemdescParam = params;
        fd.elemdescFunc.tdesc.vt = VT_VOID;
        events->AddFuncDesc(i, &fd);
        LPOLESTR names[] = {(LPOLESTR)(i == 0 ? L"Fired" : L"Changed"), (LPOLESTR)L"n", (LPOLESTR)L"s"};
        events->SetFuncAndParamNames(i, names, 3);
    }
    events->LayOut();
    events->Release();

    // Everything is released before the result is checked, so a failed save leaks nothing.
    HRESULT hr = ctl->SaveAllChanges();
    ctl->Release();
    if (dispatchInfo) dispatchInfo->Release();
    if (stdole) stdole->Release();
    if (FAILED(hr)) return nullptr;
    ITypeLib* lib = nullptr;
    LoadTypeLibEx(path, REGKIND_NONE, &lib);
    return lib;
}

} // namespace

ITypeLib* TestTypeLib() {
    // Built on the first call only. A failure stays null for the rest of the process, and the
    // library is never released.
    static ITypeLib* lib = BuildTypeLib();
    return lib;
}

// The caller owns the returned reference; the result is null when the library is missing or the
// GUID is not in it.
ITypeInfo* TestTypeInfo(const IID& iid) {
    ITypeInfo* info = nullptr;
    if (TestTypeLib()) TestTypeLib()->GetTypeInfoOfGuid(iid, &info);
    return info;
}

// ---------------------------------------------------------------------------
// Enumerators.

namespace {

// Enumerator over copies of a collection's items taken at creation, so later changes to the
// collection do not show. It starts with one reference for its creator.
class VariantEnum final : public IEnumVARIANT {
public:
    explicit VariantEnum(const std::vector<VARIANT>& items) {
        InterlockedIncrement(&g_alive);
        for (const VARIANT& v : items) {
            VARIANT c;
            VariantInit(&c);
            VariantCopy(&c, const_cast<VARIANT*>(&v));
            items_.push_back(c);
        }
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (riid == IID_IUnknown || riid == IID_IEnumVARIANT) {
            *out = this;
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&refs_); }
    ULONG STDMETHODCALLTYPE Release() override {
        LONG n = InterlockedDecrement(&refs_);
        if (n == 0) delete this;
        return n;
    }
    // Copies into the caller's array and returns S_FALSE when fewer than count remain; asking for
    // 2 with one left gives fetched = 1.
    HRESULT STDMETHODCALLTYPE Next(ULONG count, VARIANT* out, ULONG* fetched) override {
        ULONG got = 0;
        while (got < count && pos_ < items_.size()) {
            VariantInit(&out[got]);
            VariantCopy(&out[got], &items_[pos_++]);
            ++got;
        }
        if (fetched) *fetched = got;
        return got == count ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override {
        // May move past the end; Next then yields nothing, and S_FALSE reports the overrun.
        pos_ += count;
        return pos_ <= items_.size() ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Reset() override {
        pos_ = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(IEnumVARIANT**) override { return E_NOTIMPL; }

private:
    // Private so only Release can delete it; clears the copies it made.
    ~VariantEnum() {
        for (VARIANT& v : items_) VariantClear(&v);
        InterlockedDecrement(&g_alive);
    }
    LONG refs_ = 1;
    size_t pos_ = 0;
    std::vector<VARIANT> items_;
};

// Yields the object's single connection point once. It holds a reference to the point, which
// counts as a reference to the owning TestObject.
class PointEnum final : public IEnumConnectionPoints {
public:
    explicit PointEnum(IConnectionPoint* point) : point_(point) {
        point_->AddRef();
        InterlockedIncrement(&g_alive);
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (riid == IID_IUnknown || riid == IID_IEnumConnectionPoints) {
            *out = this;
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&refs_); }
    ULONG STDMETHODCALLTYPE Release() override {
        LONG n = InterlockedDecrement(&refs_);
        if (n == 0) delete this;
        return n;
    }
    HRESULT STDMETHODCALLTYPE Next(ULONG count, IConnectionPoint** out, ULONG* fetched) override {
        ULONG got = 0;
        // Returns at most one point per call, so asking for more than one gives S_FALSE with
        // fetched = 1.
        if (count > 0 && !done_) {
            out[0] = point_;
            point_->AddRef();
            done_ = true;
            got = 1;
        }
        if (fetched) *fetched = got;
        return got == count ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Skip(ULONG) override { return S_FALSE; }
    HRESULT STDMETHODCALLTYPE Reset() override {
        done_ = false;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(IEnumConnectionPoints**) override { return E_NOTIMPL; }

private:
    ~PointEnum() {
        point_->Release();
        InterlockedDecrement(&g_alive);
    }
    LONG refs_ = 1;
    bool done_ = false;
    IConnectionPoint* point_;
};

} // namespace

// ---------------------------------------------------------------------------
// TestObject and its connection point (a part of it sharing its count).

class TestObject::Point final : public IConnectionPoint {
public:
    // Has no count of its own: AddRef and Release forward to the owner, which deletes this part in
    // its destructor.
    explicit Point(TestObject* owner) : owner_(owner) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (riid == IID_IUnknown || riid == IID_IConnectionPoint) {
            *out = this;
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return owner_->AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return owner_->Release(); }
    HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID* iid) override {
        *iid = DIID_TestEvents;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetConnectionPointContainer(IConnectionPointContainer** out) override {
        *out = owner_;
        owner_->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Advise(IUnknown* sink, DWORD* cookie) override {
        // Allows one sink at a time. The sink must answer QueryInterface for the event interface,
        // and the reference from that call is the one kept.
        if (owner_->sink_) return CONNECT_E_ADVISELIMIT;
        IDispatch* d = nullptr;
        if (FAILED(sink->QueryInterface(DIID_TestEvents, (void**)&d))) return CONNECT_E_CANNOTCONNECT;
        owner_->sink_ = d;
        *cookie = owner_->cookie_ = 77;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Unadvise(DWORD cookie) override {
        // With keepSinkOnUnadvise set, the reference moves to keptSink_, which Fire still uses, so
        // a test can fire events after disconnecting.
        if (!owner_->sink_ || cookie != owner_->cookie_) return CONNECT_E_NOCONNECTION;
        if (owner_->keepSinkOnUnadvise)
            owner_->keptSink_ = owner_->sink_;
        else
            owner_->sink_->Release();
        owner_->sink_ = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections**) override { return E_NOTIMPL; }

private:
    TestObject* owner_;
};

// The connection point lives as long as the object and needs no reference of its own.
TestObject::TestObject() : point_(new Point(this)) {
    InterlockedIncrement(&g_alive);
    VariantInit(&value);
}

// Releases both sink references and every variant it holds, including the copied arguments of the
// last call.
TestObject::~TestObject() {
    if (sink_) sink_->Release();
    if (keptSink_) keptSink_->Release();
    for (VARIANT& v : items) VariantClear(&v);
    for (VARIANT& v : last.args) VariantClear(&v);
    VariantClear(&value);
    delete point_;
    InterlockedDecrement(&g_alive);
}

HRESULT STDMETHODCALLTYPE TestObject::QueryInterface(REFIID riid, void** out) {
    // The connection-point container is offered only when connectionPoints is set, so tests can
    // model an object without events. IPersist is served through IPersistFile.
    if (riid == IID_IUnknown || riid == IID_IDispatch) {
        *out = static_cast<IDispatch*>(this);
    } else if (riid == IID_IPersistFile || riid == IID_IPersist) {
        *out = static_cast<IPersistFile*>(this);
    } else if (riid == IID_IConnectionPointContainer && connectionPoints) {
        *out = static_cast<IConnectionPointContainer*>(this);
    } else {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

ULONG STDMETHODCALLTYPE TestObject::AddRef() { return InterlockedIncrement(&refs_); }

ULONG STDMETHODCALLTYPE TestObject::Release() {
    LONG n = InterlockedDecrement(&refs_);
    if (n == 0) delete this;
    return n;
}

HRESULT STDMETHODCALLTYPE TestObject::GetTypeInfoCount(UINT* count) {
    *count = typeInfoCount;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE TestObject::GetTypeInfo(UINT index, LCID, ITypeInfo** info) {
    *info = nullptr;
    // The only type description given out is ICounter's from the test library, and only while
    // typeInfoCount is nonzero.
    if (index != 0 || typeInfoCount == 0) return DISP_E_BADINDEX;
    *info = TestTypeInfo(IID_TestCounter);
    return *info ? S_OK : E_FAIL;
}

// Keys are lower case; GetIDsOfNames lowers the name first, so lookups ignore case.
static const std::map<std::wstring, DISPID>& MemberTable() {
    static const std::map<std::wstring, DISPID> table = {
        {L"value", DidValue},
        {L"name", DidName},
        {L"echo", DidEcho},
        {L"child", DidChild},
        {L"nothing", DidNothing},
        {L"number", DidNumber},
        {L"text", DidText},
        {L"flag", DidFlag},
        {L"when", DidWhen},
        {L"fail", DidFail},
        {L"items", DidItems},
        {L"numbers", DidNumbers},
        {L"emptyitems", DidEmptyItems},
        {L"nullenum", DidNullEnum},
        {L"nullitems", DidNullItems},
        {L"real", DidReal},
        {L"unknown", DidUnknown},
        {L"failplain", DidFailPlain},
        {L"children", DidChildren},
    };
    return table;
}

HRESULT STDMETHODCALLTYPE TestObject::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
    // Only one name per call is accepted, so named-argument lookups fail with E_INVALIDARG.
    if (count != 1) return E_INVALIDARG;
    std::wstring name(names[0]);
    for (wchar_t& c : name) c = towlower(c);
    auto it = MemberTable().find(name);
    if (it == MemberTable().end()) {
        ids[0] = DISPID_UNKNOWN;
        return DISP_E_UNKNOWNNAME;
    }
    ids[0] = it->second;
    return S_OK;
}

// Object children come first, with values 0, 1, 2 and so on, followed by the plain numbers. Each
// item owns a reference that the collection's destructor clears. For example, (3, {}) gives three
// children and (0, {1, 2, 3}) gives three integers.
TestObject* MakeCollection(int objects, const std::vector<int>& numbers) {
    auto* c = new TestObject();
    c->isCollection = true;
    for (int i = 0; i < objects; ++i) {
        VARIANT v;
        VariantInit(&v);
        auto* child = new TestObject();
        child->value.vt = VT_I4;
        child->value.lVal = i;
        V_VT(&v) = VT_DISPATCH;
        V_DISPATCH(&v) = child; // reference taken over
        c->items.push_back(v);
    }
    for (int n : numbers) {
        VARIANT v;
        VariantInit(&v);
        V_VT(&v) = VT_I4;
        V_I4(&v) = n;
        c->items.push_back(v);
    }
    return c;
}

// With no result slot the new object would be lost, so its creation reference is released here.
static void SetDispatch(VARIANT* result, IDispatch* d) {
    if (result) {
        V_VT(result) = VT_DISPATCH;
        V_DISPATCH(result) = d;
    } else if (d) {
        d->Release();
    }
}

HRESULT STDMETHODCALLTYPE TestObject::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                             EXCEPINFO* excep, UINT*) {
    ++invokeCount;
    // The previous call's copies are cleared before the record is replaced, so nothing leaks
    // between calls.
    for (VARIANT& v : last.args) VariantClear(&v);
    last = InvokeRecord();
    last.flags = flags;
    last.hadResult = result != nullptr;
    if (params) {
        last.cArgs = params->cArgs;
        last.cNamedArgs = params->cNamedArgs;
        // Only the first named DISPID is kept.
        if (params->cNamedArgs) last.named = params->rgdispidNamedArgs[0];
        for (UINT i = 0; i < params->cArgs; ++i) {
            VARIANT c;
            VariantInit(&c);
            // Copied in rgvarg order, which lists arguments last to first.
            VariantCopy(&c, &params->rgvarg[i]);
            last.args.push_back(c);
        }
    }
    if (result) VariantInit(result);
    switch (id) {
    case DISPID_NEWENUM: {
        // A nullEnum object answers with a null VT_UNKNOWN and S_OK before the isCollection check.
        if (nullEnum) {
            if (result) {
                V_VT(result) = VT_UNKNOWN;
                V_UNKNOWN(result) = nullptr;
            }
            return S_OK;
        }
        if (!isCollection) return DISP_E_MEMBERNOTFOUND;
        if (result) {
            V_VT(result) = VT_UNKNOWN;
            // The enumerator's starting reference passes to the caller; with no result slot, none
            // is made.
            V_UNKNOWN(result) = new VariantEnum(items);
        }
        return S_OK;
    }
    case DidValue:
        last.member = L"Value";
        // Put and putref store a copy of the right-hand value; any other call reads a copy of it.
        if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
            if (!params || params->cArgs < 1) return DISP_E_BADPARAMCOUNT;
            VariantClear(&value);
            VariantCopy(&value, &params->rgvarg[0]);
            return S_OK;
        }
        if (result) VariantCopy(result, &value);
        return S_OK;
    case DidName:
        if (result) {
            V_VT(result) = VT_BSTR;
            V_BSTR(result) = SysAllocString(L"TestObject");
        }
        return S_OK;
    case DidEcho:
        last.member = L"Echo";
        if (result) {
            V_VT(result) = VT_I4;
            // The count of positional and named arguments received, or 0 with no DISPPARAMS.
            V_I4(result) = params ? (LONG)params->cArgs : 0;
        }
        return S_OK;
    case DidChild:
    // Each read yields a new object whose creation reference passes to the caller.
    case DidChildren:
        SetDispatch(result, new TestObject());
        return S_OK;
    case DidNothing:
        SetDispatch(result, nullptr);
        return S_OK;
    case DidNumber:
        if (result) {
            V_VT(result) = VT_I4;
            V_I4(result) = 42;
        }
        return S_OK;
    case DidText:
        if (result) {
            V_VT(result) = VT_BSTR;
            V_BSTR(result) = SysAllocString(L"42");
        }
        return S_OK;
    case DidFlag:
        if (result) {
            V_VT(result) = VT_BOOL;
            V_BOOL(result) = VARIANT_TRUE;
        }
        return S_OK;
    case DidWhen:
        if (result) {
            V_VT(result) = VT_DATE;
            V_DATE(result) = when;
        }
        return S_OK;
    case DidReal:
        if (result) {
            V_VT(result) = VT_R8;
            V_R8(result) = 2.5;
        }
        return S_OK;
    case DidUnknown:
        if (result) {
            V_VT(result) = VT_UNKNOWN;
            // An IDispatch pointer under the VT_UNKNOWN tag.
            V_UNKNOWN(result) = static_cast<IDispatch*>(new TestObject());
        }
        return S_OK;
    case DidFail:
        // Fills code 1001 and all three text fields. FailPlain below sets only code 1002 and
        // leaves the texts unset.
        if (excep) {
            excep->wCode = 1001;
            excep->bstrSource = SysAllocString(L"TestObject");
            excep->bstrDescription = SysAllocString(L"Server failure");
            excep->bstrHelpFile = SysAllocString(L"help.chm");
        }
        return DISP_E_EXCEPTION;
    case DidFailPlain:
        if (excep) excep->wCode = 1002;
        return DISP_E_EXCEPTION;
    case DidItems:
        SetDispatch(result, MakeCollection(3, {}));
        return S_OK;
    case DidNumbers:
        SetDispatch(result, MakeCollection(0, {1, 2, 3}));
        return S_OK;
    case DidEmptyItems:
        SetDispatch(result, MakeCollection(0, {}));
        return S_OK;
    case DidNullEnum: {
        auto* c = new TestObject();
        c->nullEnum = true;
        SetDispatch(result, c);
        return S_OK;
    }
    case DidNullItems: {
        // A collection whose first item is a null object and whose second is a live one.
        TestObject* c = MakeCollection(0, {});
        VARIANT v;
        VariantInit(&v);
        V_VT(&v) = VT_DISPATCH;
        V_DISPATCH(&v) = nullptr;
        c->items.push_back(v);
        V_DISPATCH(&v) = new TestObject();
        c->items.push_back(v);
        SetDispatch(result, c);
        return S_OK;
    }
    default:
        return DISP_E_MEMBERNOTFOUND;
    }
}

// Offers the point whether or not connectionPoints is set.
HRESULT STDMETHODCALLTYPE TestObject::EnumConnectionPoints(IEnumConnectionPoints** out) {
    *out = new PointEnum(point_);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE TestObject::FindConnectionPoint(REFIID riid, IConnectionPoint** out) {
    if (riid != DIID_TestEvents) {
        *out = nullptr;
        return CONNECT_E_NOCONNECTION;
    }
    *out = point_;
    point_->AddRef();
    return S_OK;
}

HRESULT TestObject::Fire(DISPID id, DISPPARAMS* params, VARIANT* result) {
    // Falls back to a sink kept over Unadvise and returns S_FALSE when there is none. The extra
    // reference keeps the sink alive if it is disconnected during its own Invoke.
    IDispatch* target = sink_ ? sink_ : keptSink_;
    if (!target) return S_FALSE;
    target->AddRef();
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    HRESULT hr = target->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, params ? params : &none, result,
                                nullptr, nullptr);
    target->Release();
    return hr;
}

// ---------------------------------------------------------------------------
// Counter over CreateStdDispatch.

namespace {

// Backing object whose vtable the standard dispatch object calls through the ICounter type
// description. Its count is fixed at 1 because it lives in a static array and is never deleted.
class CounterImpl : public IDispatch {
public:
    // IDispatch part is never called: the standard dispatch object serves it.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }
    // These three methods must stay in this order to match the slot offsets set in BuildTypeLib.
    virtual HRESULT STDMETHODCALLTYPE get_Value(LONG* out) {
        *out = value;
        return S_OK;
    }
    virtual HRESULT STDMETHODCALLTYPE put_Value(LONG v) {
        value = v;
        return S_OK;
    }
    virtual HRESULT STDMETHODCALLTYPE get_Name(BSTR* out) {
        *out = SysAllocString(L"Counter");
        return S_OK;
    }
    LONG value = 0;
};

} // namespace

CounterParts MakeCounter(long start) {
    CounterParts parts;
    ITypeInfo* info = TestTypeInfo(IID_TestCounter);
    if (!info) return parts;
    // A fixed pool reused round-robin: the 65th counter shares storage with the first, so at most
    // 64 counters can hold independent values at once.
    static CounterImpl impls[64];
    static int next = 0;
    CounterImpl* impl = &impls[next++ % 64];
    impl->value = start;
    // The standard dispatch object is the outer unknown; IDispatch is queried from it, so parts
    // holds two references.
    if (SUCCEEDED(CreateStdDispatch(nullptr, impl, info, &parts.unknown)) && parts.unknown)
        parts.unknown->QueryInterface(IID_IDispatch, (void**)&parts.dispatch);
    info->Release();
    return parts;
}

void FreeCounter(CounterParts& parts) {
    if (parts.dispatch) parts.dispatch->Release();
    if (parts.unknown) parts.unknown->Release();
    // Reset after release so that a second call does nothing.
    parts = CounterParts();
}

// ---------------------------------------------------------------------------
// Class registration.

const CLSID CLSID_TestObject = {0x5A1C0E10, 0x7A3B, 0x4C55, {0x9E, 0x0F, 0x3D, 0x2B, 0x6A, 0x1C, 0x00, 0x04}};

HRESULT STDMETHODCALLTYPE TestObject::GetClassID(CLSID* clsid) {
    *clsid = CLSID_TestObject;
    return S_OK;
}

// Stores the file name as Value, so a test can read back which path was loaded; the mode is
// ignored.
HRESULT STDMETHODCALLTYPE TestObject::Load(LPCOLESTR file, DWORD) {
    VariantClear(&value);
    V_VT(&value) = VT_BSTR;
    V_BSTR(&value) = SysAllocString(file);
    return S_OK;
}

namespace {

class TestFactory final : public IClassFactory {
public:
    TestFactory() { InterlockedIncrement(&g_alive); }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (riid == IID_IUnknown || riid == IID_IClassFactory) {
            *out = this;
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&refs_); }
    ULONG STDMETHODCALLTYPE Release() override {
        LONG n = InterlockedDecrement(&refs_);
        if (n == 0) delete this;
        return n;
    }
    // The creation reference is dropped after QueryInterface, so on success the caller holds the
    // only reference, and on failure the object is destroyed.
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** out) override {
        *out = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        auto* obj = new TestObject();
        HRESULT hr = obj->QueryInterface(riid, out);
        obj->Release();
        return hr;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

private:
    ~TestFactory() { InterlockedDecrement(&g_alive); }
    LONG refs_ = 1;
};

// Must spell CLSID_TestObject, since the registry keys below link the ProgID to the class through
// this text.
const wchar_t kClsidText[] = L"{5A1C0E10-7A3B-4C55-9E0F-3D2B6A1C0004}";

void SetKey(const std::wstring& path, const wchar_t* value) {
    HKEY key;
    if (RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) == 0) {
        // The size counts the terminating NUL; a key that cannot be created is skipped without
        // error.
        RegSetValueExW(key, nullptr, 0, REG_SZ, (const BYTE*)value, (DWORD)((wcslen(value) + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
    }
}

} // namespace

// Writes the ProgID-to-CLSID and CLSID-to-ProgID keys, then registers the factory for this
// process. A zero cookie marks a failed registration so the destructor does not revoke it.
TestClassRegistration::TestClassRegistration() {
    SetKey(L"AutoComTest.Object\\CLSID", kClsidText);
    SetKey(std::wstring(L"CLSID\\") + kClsidText + L"\\ProgID", L"AutoComTest.Object");
    factory_ = new TestFactory();
    if (FAILED(CoRegisterClassObject(CLSID_TestObject, factory_, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie_)))
        cookie_ = 0;
}

TestClassRegistration::~TestClassRegistration() {
    if (cookie_) CoRevokeClassObject(cookie_);
    // Drops the reference held since construction; CoRevokeClassObject above has already given
    // back COM's own.
    factory_->Release();
    RegDeleteTreeW(HKEY_CLASSES_ROOT, L"AutoComTest.Object");
    RegDeleteTreeW(HKEY_CLASSES_ROOT, (std::wstring(L"CLSID\\") + kClsidText).c_str());
}
