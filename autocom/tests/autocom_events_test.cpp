// Event sinks, event parameters, and control containers hosted through ATL.
#include <string>
#include <vector>

#include "Fixture.h"
#include "autocom/AutoComInternal.h"

#include <olectl.h>

namespace {

// Global record that the handlers fill in, so each test can check after Fire returns what the
// wrapper's event-parameter accessors reported inside the callback; Events::SetUp resets it for
// every test.
struct Seen {
    std::vector<std::wstring> calls; // "all:Name" / "named:Name"
    long long first = 0;
    std::wstring second;
    double firstReal = 0;
    // Error codes left by reading index argCount+1 and index 0, one step past each end of the
    // 1-based parameter range; the tests expect E_INVALIDARG for both.
    HRESULT outsideRange = S_OK, zeroIndex = S_OK;
    // VARTYPEs returned by IsEventParamByRef: the tests expect 0 for an argument passed by value
    // and the base type, without VT_BYREF, for an argument passed by reference.
    VARTYPE byRefType1 = 0, byRefType2 = 0;
    void* byRefAddress = nullptr;
    VARIANT* byRefVariant = nullptr;
    // -1 until a handler has run, so a test can tell "never called" from "called with no
    // arguments".
    int argCount = -1;
} g_seen;

// All-events handler with four parameters, registered through a cast to AutoComEventHandler with a
// non-zero return type, under which the tests expect a result slot as the fourth argument.
// Parameters are read by 1-based index: for Fired(5, "hi"), index 1 gives 5 and 5.0 and index 2
// gives "hi".
void AllEvents(AutoComObject* obj, const wchar_t* name, int argCount, VARIANT* result) {
    g_seen.calls.push_back(std::wstring(L"all:") + name);
    g_seen.argCount = argCount;
    g_seen.first = obj->GetIntegerEventParam(1);
    g_seen.firstReal = obj->GetRealEventParam(1);
    g_seen.second = obj->GetStringEventParam(2);
    // The value read one past the last parameter is ignored; only the error code matters here.
    obj->GetIntegerEventParam(argCount + 1);
    g_seen.outsideRange = AutoCom_GetLastErrorCode();
    obj->GetIntegerEventParam(0);
    g_seen.zeroIndex = AutoCom_GetLastErrorCode();
    // Only the first parameter is asked for its address and its VARIANT, so ByReferenceArguments
    // can compare both with the caller's own storage.
    g_seen.byRefType1 = obj->IsEventParamByRef(1, &g_seen.byRefAddress, &g_seen.byRefVariant);
    g_seen.byRefType2 = obj->IsEventParamByRef(2);
    // Writing through the address changes the caller's LONG; ByReferenceArguments checks that 3
    // becomes 99.
    if (g_seen.byRefType1 == VT_I4) *static_cast<LONG*>(g_seen.byRefAddress) = 99; // written back to the source
    // result is null when Fire is given no result slot. Clearing first frees whatever the slot
    // already held before it is set to VT_I4 7.
    if (result) {
        VariantClear(result);
        V_VT(result) = VT_I4;
        V_I4(result) = 7;
    }
}

// Three-parameter handler with no result slot; it only logs its name, so tests can see the order
// in which handlers run.
void AllEventsPlain(AutoComObject*, const wchar_t* name, int) { g_seen.calls.push_back(std::wstring(L"all:") + name); }

// Named handler whose 64-bit return value the tests expect back as VT_I8 when it is registered
// with return type 1.
long long NamedInteger(AutoComObject*, const wchar_t* name, int) {
    g_seen.calls.push_back(std::wstring(L"named:") + name);
    return 1234567890123LL;
}

// Named handler returning a string; registered with return type 3, its value is expected back as a
// VT_BSTR in the event result.
std::wstring NamedString(AutoComObject*, const wchar_t* name, int) {
    g_seen.calls.push_back(std::wstring(L"named:") + name);
    return L"answer";
}

// Raises EvFired(n, s) as a COM source would. DISPPARAMS lists arguments in reverse order, so
// args[1] carries the first parameter n and args[0] carries the second, s.
HRESULT FireFired(TestObject* src, LONG n, const wchar_t* s, VARIANT* result) {
    VARIANT args[2];
    V_VT(&args[0]) = VT_BSTR; // last argument first
    V_BSTR(&args[0]) = SysAllocString(s);
    V_VT(&args[1]) = VT_I4;
    V_I4(&args[1]) = n;
    // Two positional arguments and no named ones.
    DISPPARAMS params = {args, nullptr, 2, 0};
    HRESULT hr = src->Fire(EvFired, &params, result);
    // Only the BSTR owns memory; args[1] is a plain VT_I4 and needs no clearing.
    VariantClear(&args[0]);
    return hr;
}

class Events : public AutoComTest {
protected:
    // Each test starts with an empty Seen and a hidden STATIC window that can serve as the
    // container window for named handlers.
    void SetUp() override {
        AutoComTest::SetUp();
        g_seen = Seen();
        window_ = CreateWindowW(L"STATIC", L"", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    }
    void TearDown() override {
        DestroyWindow(window_);
        AutoComTest::TearDown();
    }
    HWND window_ = nullptr;
};

TEST_F(Events, AllEventsHandlerReadsArguments) {
    TestObject* raw = nullptr;
    AutoComObject* o = Wrap(raw);
    // The source's reference count is taken before advising, so the test can confirm that
    // detaching returns every reference the connection took.
    ULONG refs = RefsOf(static_cast<IDispatch*>(raw));
    // An empty name selects the all-events handler. No source IID is passed here, so the test
    // checks through SourceIid that the default source interface was found.
    EXPECT_EQ(o->SetEventHandler(L"", reinterpret_cast<AutoComEventHandler>(AllEvents), 2), S_OK);
    ASSERT_NE(o->EventSink, nullptr);
    EXPECT_EQ(o->EventSink->ReturnType, 4); // any non-zero type of the all-events handler
    EXPECT_TRUE(IsEqualIID(o->EventSink->SourceIid, DIID_TestEvents));
    EXPECT_TRUE(raw->HasSink());

    VARIANT result;
    VariantInit(&result);
    // Fire is synchronous, so g_seen is already filled when it returns.
    EXPECT_EQ(FireFired(raw, 5, L"hi", &result), S_OK);
    ASSERT_EQ(g_seen.calls, (std::vector<std::wstring>{L"all:Fired"}));
    EXPECT_EQ(g_seen.argCount, 2);
    EXPECT_EQ(g_seen.first, 5);
    EXPECT_DOUBLE_EQ(g_seen.firstReal, 5.0);
    EXPECT_EQ(g_seen.second, L"hi");
    EXPECT_EQ(g_seen.outsideRange, E_INVALIDARG);
    EXPECT_EQ(g_seen.zeroIndex, E_INVALIDARG);
    // Fired passes its arguments by value, so the first parameter reports 0.
    EXPECT_EQ(g_seen.byRefType1, 0);
    EXPECT_EQ(V_VT(&result), VT_I4);
    EXPECT_EQ(V_I4(&result), 7);

    // Outside a handler there is no event to read.
    EXPECT_EQ(o->GetIntegerEventParam(1), 0);
    // Outside a callback the code is E_FAIL rather than E_INVALIDARG, which separates "no current
    // event" from "index out of range".
    EXPECT_EQ(AutoCom_GetLastErrorCode(), E_FAIL);
    EXPECT_EQ(o->GetStringEventParam(1), L"");
    EXPECT_EQ(o->IsEventParamByRef(1), 0);

    EXPECT_EQ(o->SetEventHandler(L"", nullptr), S_OK); // detach
    EXPECT_EQ(o->EventSink, nullptr);
    EXPECT_FALSE(raw->HasSink());
    // After detaching, the source's count is back to its value from before the connection.
    EXPECT_EQ(RefsOf(static_cast<IDispatch*>(raw)), refs);
    o->Release();
    raw->Release();
}

TEST_F(Events, ByReferenceArguments) {
    TestObject* raw = nullptr;
    AutoComObject* o = Wrap(raw);
    // This time the source IID is passed explicitly instead of being looked up, and return type 4
    // again asks for a result slot.
    ASSERT_EQ(o->SetEventHandler(L"", reinterpret_cast<AutoComEventHandler>(AllEvents), 4, &DIID_TestEvents), S_OK);
    LONG number = 3;
    BSTR text = SysAllocString(L"in");
    VARIANT args[2];
    // Both arguments are by reference and in reverse order: args[1] points at number, the first
    // parameter, and args[0] points at text, the second.
    V_VT(&args[0]) = VT_BSTR | VT_BYREF;
    V_BSTRREF(&args[0]) = &text;
    V_VT(&args[1]) = VT_I4 | VT_BYREF;
    V_I4REF(&args[1]) = &number;
    DISPPARAMS params = {args, nullptr, 2, 0};
    // No result slot is given, so AllEvents skips writing 7.
    EXPECT_EQ(raw->Fire(EvChanged, &params, nullptr), S_OK);
    EXPECT_EQ(g_seen.calls, (std::vector<std::wstring>{L"all:Changed"}));
    EXPECT_EQ(g_seen.first, 3); // read through the reference
    EXPECT_EQ(g_seen.second, L"in");
    EXPECT_EQ(g_seen.byRefType1, VT_I4);
    EXPECT_EQ(g_seen.byRefAddress, &number);
    // The handler receives the very VARIANT the source passed, not a copy, because the address
    // matches args[1].
    EXPECT_EQ(g_seen.byRefVariant, &args[1]);
    EXPECT_EQ(g_seen.byRefType2, VT_BSTR);
    EXPECT_EQ(number, 99);
    // The handler only reads text, so the caller still owns the BSTR and frees it.
    SysFreeString(text);
    o->Release();
    EXPECT_FALSE(raw->HasSink()); // released objects are detached
    raw->Release();
}

TEST_F(Events, NamedHandlersLiveOnTheContainerWindow) {
    TestObject* raw = nullptr;
    AutoComObject* o = Wrap(raw);
    // With no ContainerWindow a named handler has nowhere to be stored, so registration fails with
    // E_FAIL and no connection is made.
    EXPECT_EQ(o->SetEventHandler(L"Fired", reinterpret_cast<AutoComEventHandler>(NamedInteger), 1), E_FAIL);
    EXPECT_EQ(o->EventSink, nullptr);
    EXPECT_FALSE(raw->HasSink());

    o->ContainerWindow = window_;
    // Named handlers are kept as properties of the container window: "<Name>_AutoCom" holds the
    // function and "<Name>_RETURN_AutoCom" holds its return type.
    ASSERT_EQ(o->SetEventHandler(L"Fired", reinterpret_cast<AutoComEventHandler>(NamedInteger), 1), S_OK);
    EXPECT_NE(GetPropW(window_, L"Fired_AutoCom"), nullptr);
    EXPECT_EQ((INT_PTR)GetPropW(window_, L"Fired_RETURN_AutoCom"), 1);
    // The all-events handler is added after the named one but runs first, as the expected call
    // order shows. Its return type is 0, so the event result comes from the named handler alone.
    ASSERT_EQ(o->SetEventHandler(L"", reinterpret_cast<AutoComEventHandler>(AllEventsPlain), 0), S_OK);
    VARIANT result;
    VariantInit(&result);
    FireFired(raw, 1, L"x", &result);
    EXPECT_EQ(g_seen.calls, (std::vector<std::wstring>{L"all:Fired", L"named:Fired"}));
    // Return type 1 turns the long long return value into VT_I8.
    EXPECT_EQ(V_VT(&result), VT_I8);
    EXPECT_EQ(V_I8(&result), 1234567890123LL);

    // Registering the same name again replaces both the function and its return type; with type 3
    // the result is a BSTR.
    ASSERT_EQ(o->SetEventHandler(L"Fired", reinterpret_cast<AutoComEventHandler>(NamedString), 3), S_OK);
    FireFired(raw, 1, L"x", &result);
    EXPECT_EQ(V_VT(&result), VT_BSTR);
    EXPECT_STREQ(V_BSTR(&result), L"answer");
    // The result now owns a BSTR made for the event, so it has to be cleared here.
    VariantClear(&result);

    ASSERT_EQ(o->SetEventHandler(L"Changed", reinterpret_cast<AutoComEventHandler>(NamedInteger), 7), S_OK);
    EXPECT_EQ((INT_PTR)GetPropW(window_, L"Changed_RETURN_AutoCom"), 0); // 7 is stored as 0
    // A foreign property on the same window shows that cleanup removes only the _AutoCom entries.
    SetPropW(window_, L"Unrelated", (HANDLE)1);

    // Removing the all-events handler ends the connection and every named handler.
    EXPECT_EQ(o->SetEventHandler(L"", nullptr), S_OK);
    EXPECT_FALSE(raw->HasSink());
    EXPECT_EQ(o->EventSink, nullptr);
    EXPECT_EQ(GetPropW(window_, L"Fired_AutoCom"), nullptr);
    EXPECT_EQ(GetPropW(window_, L"Fired_RETURN_AutoCom"), nullptr);
    EXPECT_EQ(GetPropW(window_, L"Changed_AutoCom"), nullptr);
    EXPECT_EQ(GetPropW(window_, L"Unrelated"), (HANDLE)1);
    RemovePropW(window_, L"Unrelated");
    o->ContainerWindow = nullptr;
    o->Release();
    raw->Release();
}

TEST_F(Events, ObjectsWithoutTypeInformationOrConnectionPoints) {
    TestObject* raw = nullptr;
    AutoComObject* o = Wrap(raw);
    auto handler = reinterpret_cast<AutoComEventHandler>(AllEventsPlain);
    raw->typeInfoCount = 0;
    // The test expects E_NOTIMPL whenever typeInfoCount is anything other than 1, both 0 and 2.
    EXPECT_EQ(o->SetEventHandler(L"", handler), E_NOTIMPL);
    raw->typeInfoCount = 2;
    EXPECT_EQ(o->SetEventHandler(L"", handler), E_NOTIMPL);
    raw->typeInfoCount = 1;
    raw->connectionPoints = false;
    // With connectionPoints turned off, the wrapper reports E_NOINTERFACE.
    EXPECT_EQ(o->SetEventHandler(L"", handler), E_NOINTERFACE);
    raw->connectionPoints = true;
    IID other = DIID_TestEvents;
    // Flipping one bit of Data1 gives an IID the source has no connection point for; the test
    // expects CONNECT_E_NOCONNECTION to come back unchanged.
    other.Data1 ^= 1;
    EXPECT_EQ(o->SetEventHandler(L"", handler, 0, &other), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(o->EventSink, nullptr);
    EXPECT_FALSE(raw->HasSink());
    // With no connection, removing the handler is still S_OK.
    EXPECT_EQ(o->SetEventHandler(L"", nullptr), S_OK); // nothing to remove
    o->Release();
    raw->Release();
}

TEST_F(Events, SinkKeptByTheSourceNeverReachesAReleasedObject) {
    TestObject* raw = nullptr;
    AutoComObject* o = Wrap(raw);
    // The source keeps its sink pointer after Unadvise, so the sink outlives the AutoComObject;
    // the test checks that a later event reaches no handler.
    raw->keepSinkOnUnadvise = true;
    o->ContainerWindow = window_;
    ASSERT_EQ(o->SetEventHandler(L"Fired", reinterpret_cast<AutoComEventHandler>(NamedInteger), 1), S_OK);
    o->Release(); // ContainerControl 0: the window is not the object's to destroy
    EXPECT_EQ(GetPropW(window_, L"Fired_AutoCom"), nullptr);
    EXPECT_EQ(FireFired(raw, 1, L"late", nullptr), S_OK); // reaches the orphaned sink only
    // No call was logged, so neither the named handler nor any all-events handler ran for the
    // released wrapper.
    EXPECT_TRUE(g_seen.calls.empty());
    raw->Release(); // drops the kept sink last
}

TEST_F(Events, HandlerMayReleaseItsObject) {
    TestObject* raw = nullptr;
    // It is static so the captureless lambda can reach it; without captures, unary + turns the
    // lambda into a plain function pointer.
    static AutoComObject* self;
    self = Wrap(raw);
    auto handler = [](AutoComObject* obj, const wchar_t*, int) {
        g_seen.calls.push_back(L"released");
        // The handler drops the last reference to its own wrapper in the middle of the event; the
        // test then expects Fire to return normally and the source to be left with no sink.
        obj->Release();
        self = nullptr;
    };
    ASSERT_EQ(self->SetEventHandler(L"", reinterpret_cast<AutoComEventHandler>(+handler)), S_OK);
    FireFired(raw, 1, L"x", nullptr);
    EXPECT_EQ(self, nullptr);
    EXPECT_FALSE(raw->HasSink());
    raw->Release();
}

// ---------------------------------------------------------------------------
// Control containers.

// An ActiveX control just good enough for ATL's host.
class Control final : public IDispatch, public IOleObject {
public:
    // IUnknown and IDispatch both map to the IDispatch base, so every identity query gets the same
    // pointer.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (riid == IID_IUnknown || riid == IID_IDispatch)
            *out = static_cast<IDispatch*>(this);
        else if (riid == IID_IOleObject)
            *out = static_cast<IOleObject*>(this);
        else {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    // Object on the stack: the count moves but nothing is ever deleted. It starts at 1 for its
    // owner, so the test can check that it falls back to 1 once the host lets go.
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* c) override {
        *c = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return DISP_E_UNKNOWNNAME;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return DISP_E_MEMBERNOTFOUND;
    }
    // The new site is AddRef'd before the old one is released, so passing the same site again
    // keeps it alive.
    HRESULT STDMETHODCALLTYPE SetClientSite(IOleClientSite* s) override {
        if (s) s->AddRef();
        if (site) site->Release();
        site = s;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetClientSite(IOleClientSite** s) override {
        *s = site;
        if (site) site->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetHostNames(LPCOLESTR, LPCOLESTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Close(DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetMoniker(DWORD, IMoniker*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMoniker(DWORD, DWORD, IMoniker**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE InitFromData(IDataObject*, BOOL, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetClipboardData(DWORD, IDataObject**) override { return E_NOTIMPL; }
    // DoVerb succeeds without doing anything, which is enough for the host to activate the
    // control.
    HRESULT STDMETHODCALLTYPE DoVerb(LONG, LPMSG, IOleClientSite*, LONG, HWND, LPCRECT) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE EnumVerbs(IEnumOLEVERB**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Update() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE IsUpToDate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetUserClassID(CLSID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetUserType(DWORD, LPOLESTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetExtent(DWORD, SIZEL*) override { return S_OK; }
    // A fixed 100 by 100 extent, whatever aspect is asked for.
    HRESULT STDMETHODCALLTYPE GetExtent(DWORD, SIZEL* s) override {
        s->cx = s->cy = 100;
        return S_OK;
    }
    // A constant cookie; Unadvise ignores it.
    HRESULT STDMETHODCALLTYPE Advise(IAdviseSink*, DWORD* c) override {
        *c = 1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Unadvise(DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE EnumAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMiscStatus(DWORD, DWORD* s) override {
        *s = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetColorScheme(LOGPALETTE*) override { return E_NOTIMPL; }
    LONG refs = 1;
    IOleClientSite* site = nullptr;
};

// A host whose ambient dispatch keeps UserMode, for hosts that have no such
// interface of their own.
class AmbientHost final : public IDispatch {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        static const IID ambient = {0xB6EA2051, 0x048A, 0x11D1, {0x82, 0xB9, 0x00, 0xC0, 0x4F, 0xB9, 0x94, 0x2E}};
        // Besides IUnknown and IDispatch, one more IID is accepted, and all three return the same
        // IDispatch pointer.
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == ambient) {
            *out = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* c) override {
        *c = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT, LCID, DISPID* ids) override {
        // Only the first name is looked at: "UserMode" in any case resolves to DISPID 42, and
        // every other name is unknown.
        if (_wcsicmp(names[0], L"UserMode") != 0) return DISP_E_UNKNOWNNAME;
        ids[0] = 42;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* p, VARIANT*, EXCEPINFO*,
                                     UINT*) override {
        // Accepts only a property put of DISPID 42 with exactly one argument, which is also named,
        // holding a VT_BOOL. Anything else is refused, so userMode and puts show only well-formed
        // puts.
        if (id != 42 || !(flags & DISPATCH_PROPERTYPUT) || p->cArgs != 1 || p->cNamedArgs != 1 ||
            V_VT(&p->rgvarg[0]) != VT_BOOL)
            return DISP_E_MEMBERNOTFOUND;
        userMode = V_BOOL(&p->rgvarg[0]);
        ++puts;
        return S_OK;
    }
    LONG refs = 1;
    // Starts at a value that is neither VARIANT_TRUE nor VARIANT_FALSE, so the test can tell that
    // a put really happened.
    VARIANT_BOOL userMode = 99;
    int puts = 0;
};

// Global so that FakeGetHost, a plain function pointer, can return it; its count starts at 1 and
// the test expects it back at 1 after every lookup.
AmbientHost g_host;
HWND g_hostWindow = nullptr;

// Installed through AutoComAtlAxGetHost: only g_hostWindow has a host, and the host goes out with
// one added reference for the caller to release.
HRESULT WINAPI FakeGetHost(HWND window, IUnknown** host) {
    *host = nullptr;
    if (window != g_hostWindow) return E_FAIL;
    *host = static_cast<IDispatch*>(&g_host);
    g_host.AddRef();
    return S_OK;
}

using Containers = AutoComTest;

// With no ContainerWindow both handle kinds give 0, the error is E_FAIL, and design mode cannot be
// set.
TEST_F(Containers, PlainObjectsHaveNoContainer) {
    TestObject* raw = nullptr;
    AutoComObject* o = Wrap(raw);
    EXPECT_EQ(o->GetContainerHandle(0), 0);
    EXPECT_EQ(AutoCom_GetLastErrorCode(), E_FAIL);
    EXPECT_EQ(o->GetContainerHandle(1), 0);
    EXPECT_EQ(o->SetDesignTimeMode(1), E_FAIL);
    EXPECT_EQ(AutoCom_GetLastErrorCode(), E_FAIL);
    o->Release();
    raw->Release();
}

TEST_F(Containers, HostedThroughAtl) {
    // ATL is loaded at run time; AtlAxWinInit registers the AtlAxWin window class used below.
    HMODULE atl = LoadLibraryW(L"atl.dll");
    ASSERT_NE(atl, nullptr);
    auto init = (BOOL(WINAPI*)())(void*)GetProcAddress(atl, "AtlAxWinInit");
    auto attach = (HRESULT(WINAPI*)(IUnknown*, HWND, IUnknown**))(void*)GetProcAddress(atl, "AtlAxAttachControl");
    ASSERT_TRUE(init && attach);
    ASSERT_TRUE(init());
    HWND parent =
        CreateWindowW(L"STATIC", L"", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
    const int controlId = 1234;
    // The control id goes in through hMenu, so GetDlgCtrlID can read it back below.
    HWND host = CreateWindowW(L"AtlAxWin", L"", WS_CHILD | WS_VISIBLE, 0, 0, 100, 100, parent,
                              (HMENU)(INT_PTR)controlId, nullptr, nullptr);
    ASSERT_NE(host, nullptr);
    Control control;
    IUnknown* container = nullptr;
    // Attaching makes the host call SetClientSite, which control.site shows; the returned
    // container reference is not needed and is released at once.
    ASSERT_EQ(attach(static_cast<IDispatch*>(&control), host, &container), S_OK);
    if (container) container->Release();
    EXPECT_NE(control.site, nullptr);

    AutoComObject* o = AutoCom_WrapDispatch(static_cast<IDispatch*>(&control));
    ASSERT_NE(o, nullptr);
    o->ContainerWindow = host;
    o->ContainerControl = GetDlgCtrlID(host);
    // Kind 1 gives the control id and kind 0 the host window handle.
    EXPECT_EQ(o->GetContainerHandle(1), controlId);
    EXPECT_EQ(AutoCom_GetLastErrorCode(), S_OK);
    EXPECT_EQ(o->GetContainerHandle(0), (INT_PTR)host);

    // The real host: whatever it answers, it comes back as the result and
    // nothing is left behind.
    HRESULT hr = o->SetDesignTimeMode(1);
    EXPECT_NE(hr, E_FAIL);
    // Only the wrapper itself remains live, so the host lookup left no wrapper behind.
    EXPECT_EQ(AutoCom_LiveObjectCount(), 1);

    // A host with the ambient dispatch interface gets UserMode set.
    g_hostWindow = host;
    AutoComAtlAxGetHost = FakeGetHost;
    // The flag is inverted: design mode 1 puts UserMode false and 0 puts it true, one put each.
    EXPECT_EQ(o->SetDesignTimeMode(1), S_OK);
    EXPECT_EQ(g_host.userMode, VARIANT_FALSE);
    EXPECT_EQ(o->SetDesignTimeMode(0), S_OK);
    EXPECT_EQ(g_host.userMode, VARIANT_TRUE);
    EXPECT_EQ(g_host.puts, 2);
    // Every host reference the wrapper took was released again.
    EXPECT_EQ(g_host.refs, 1);
    EXPECT_EQ(AutoCom_LiveObjectCount(), 1);
    // The hook is reset so later tests use the real host lookup.
    AutoComAtlAxGetHost = nullptr;

    // Releasing the object destroys its container control, which lets go of the control.
    o->Release();
    // With ContainerControl set, releasing the wrapper destroyed the AtlAxWin window, and the
    // control is back to its own single reference.
    EXPECT_FALSE(IsWindow(host));
    EXPECT_EQ(control.refs, 1);
    DestroyWindow(parent);
}

} // namespace
