// In-process automation objects for the AutoCom tests: a scriptable object of
// our own with events and collections, and a type-library based object served
// by CreateStdDispatch.
#pragma once

#include <windows.h>
#include <ole2.h>
#include <oaidl.h>
#include <ocidl.h>

#include <string>
#include <vector>

// Test COM objects alive (every kind below, enumerators included).
LONG TestObjectsAlive();

// {5A1C0E10-7A3B-4C55-9E0F-3D2B6A1C0001} etc.
extern const IID DIID_TestEvents;
extern const IID IID_TestCounter;

// The test type library (built once per process with ICreateTypeLib2).
ITypeLib* TestTypeLib();                 // borrowed
ITypeInfo* TestTypeInfo(const IID& iid); // new reference or null

// DISPIDs of TestObject members.
enum TestDispId {
    DidValue = 1,
    DidName,
    DidEcho,
    DidChild,
    DidNothing,
    DidNumber,
    DidText,
    DidFlag,
    DidWhen,
    DidFail,
    DidItems,
    DidNumbers,
    DidEmptyItems,
    DidNullEnum,
    DidNullItems,
    DidReal,
    DidUnknown,
    DidFailPlain,
    DidChildren,
};
// Event DISPIDs of _TestEvents.
enum { EvFired = 1, EvChanged = 2 };

// What the last Invoke received.
struct InvokeRecord {
    std::wstring member;
    WORD flags = 0;
    UINT cArgs = 0, cNamedArgs = 0;
    DISPID named = 0;
    std::vector<VARIANT> args; // copies, in DISPPARAMS order (last argument first)
    bool hadResult = false;
};

class TestObject final : public IDispatch, public IConnectionPointContainer, public IPersistFile {
public:
    TestObject();
    // IUnknown / IDispatch
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID, ITypeInfo** info) override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override;
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                     EXCEPINFO* excep, UINT* argErr) override;
    // IConnectionPointContainer
    HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints** out) override;
    HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID riid, IConnectionPoint** out) override;

    // IPersistFile: Load keeps the file name in `value`.
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* clsid) override;
    HRESULT STDMETHODCALLTYPE IsDirty() override { return S_FALSE; }
    HRESULT STDMETHODCALLTYPE Load(LPCOLESTR file, DWORD mode) override;
    HRESULT STDMETHODCALLTYPE Save(LPCOLESTR, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SaveCompleted(LPCOLESTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetCurFile(LPOLESTR*) override { return E_NOTIMPL; }

    // Fires an event at the connected sink (if any); returns Invoke's code.
    HRESULT Fire(DISPID id, DISPPARAMS* params, VARIANT* result);
    bool HasSink() const { return sink_ != nullptr; }
    LONG RefCount() const { return refs_; }

    // Behaviour switches.
    UINT typeInfoCount = 1;
    bool connectionPoints = true;
    bool keepSinkOnUnadvise = false; // a misbehaving source that keeps the sink
    std::vector<VARIANT> items;      // collection content (owned)
    bool isCollection = false;
    bool nullEnum = false;
    double when = 25569.5; // 1970-01-01 12:00
    VARIANT value;
    InvokeRecord last;
    int invokeCount = 0;

    class Point;
    friend class Point;

private:
    ~TestObject();
    LONG refs_ = 1;
    IDispatch* sink_ = nullptr;
    IDispatch* keptSink_ = nullptr;
    DWORD cookie_ = 0;
    Point* point_;
};

// A collection whose items are fresh TestObjects (count of them) or numbers.
TestObject* MakeCollection(int objects, const std::vector<int>& numbers);

// The type-library based counter (CreateStdDispatch). Value (get/put), Name (get).
struct CounterParts {
    IUnknown* unknown = nullptr;   // the standard dispatch object; one reference
    IDispatch* dispatch = nullptr; // one reference
};
CounterParts MakeCounter(long start);
void FreeCounter(CounterParts& parts); // checks nothing; returns refs to zero

// Reference count of an interface, read as AddRef/Release report it.
ULONG RefsOf(IUnknown* unknown);

// A class factory of TestObjects, registered in-process under CLSID_TestObject
// with the ProgID "AutoComTest.Object" while it lives.
extern const CLSID CLSID_TestObject;
class TestClassRegistration {
public:
    TestClassRegistration();
    ~TestClassRegistration();
    bool ok() const { return cookie_ != 0; }

private:
    DWORD cookie_ = 0;
    IClassFactory* factory_ = nullptr;
};
