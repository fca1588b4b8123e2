// Event sinks, event parameters, control containers and design-time mode.
#include "autocom/AutoComInternal.h"

#include <olectl.h>

#include <cstdlib>
#include <cwchar>
#include <new>

namespace {

// A window property name is an event name plus one of these suffixes. The first kind holds the
// handler and the second its return type, for example "Click_AutoCom" and "Click_RETURN_AutoCom".
const wchar_t kHandlerSuffix[] = L"_AutoCom";
const wchar_t kReturnSuffix[] = L"_RETURN_AutoCom";

// IsWindow rejects a stored handle whose window has since been destroyed.
bool HasWindow(AutoComObject* obj) { return obj && obj->ContainerWindow && IsWindow(obj->ContainerWindow); }

void RemoveAllHandlerProps(HWND window) {
    // Removes both kinds of property, because the return suffix also ends in the handler suffix.
    if (window && IsWindow(window)) EnumPropsExW(window, AutoCom_RemoveHandlerProps, 0);
}

// The source's connection point and the type information of its interface.
struct ConnectionLookup {
    IConnectionPoint* point = nullptr;
    ITypeInfo* sourceInfo = nullptr;
    IID iid = IID_NULL;
    // Releases whatever the lookup still holds. A caller that takes a member over must null it
    // first, as Attach does with sourceInfo.
    ~ConnectionLookup() {
        if (point) point->Release();
        if (sourceInfo) sourceInfo->Release();
    }
};

// Uses the object's single type information to reach its type library. It then picks a connection
// point and loads the type information of that point's outgoing interface. Only S_OK means both
// point and sourceInfo are filled.
HRESULT FindConnection(AutoComObject* obj, const IID* sourceIid, ConnectionLookup& found) {
    IDispatch* dispatch = obj->Dispatch;
    if (!dispatch) return E_POINTER;
    UINT count = 0;
    HRESULT hr = dispatch->GetTypeInfoCount(&count);
    if (FAILED(hr)) return hr;
    // The type library is reached through this type information, so without exactly one there is
    // nothing to look in.
    if (count != 1) return E_NOTIMPL; // no (single) type information: nothing to attach to
    ITypeInfo* info = nullptr;
    ITypeLib* lib = nullptr;
    IConnectionPointContainer* container = nullptr;
    UINT libIndex = 0;
    hr = dispatch->GetTypeInfo(0, 0, &info);
    if (SUCCEEDED(hr) && !info) hr = E_NOTIMPL;
    if (SUCCEEDED(hr)) hr = info->GetContainingTypeLib(&lib, &libIndex);
    if (SUCCEEDED(hr) && !lib) hr = TYPE_E_ELEMENTNOTFOUND;
    if (SUCCEEDED(hr)) hr = dispatch->QueryInterface(IID_IConnectionPointContainer, (void**)&container);
    if (SUCCEEDED(hr) && !container) hr = E_NOINTERFACE;
    if (SUCCEEDED(hr)) {
        // With an IID, that connection point is used. Without one, the first point whose interface
        // the same library describes is used.
        if (sourceIid) {
            hr = container->FindConnectionPoint(*sourceIid, &found.point);
            if (SUCCEEDED(hr) && !found.point) hr = CONNECT_E_NOCONNECTION;
            if (SUCCEEDED(hr)) hr = found.point->GetConnectionInterface(&found.iid);
            if (SUCCEEDED(hr)) hr = lib->GetTypeInfoOfGuid(*sourceIid, &found.sourceInfo);
        } else {
            IEnumConnectionPoints* points = nullptr;
            hr = container->EnumConnectionPoints(&points);
            if (SUCCEEDED(hr) && !points) hr = E_POINTER;
            if (SUCCEEDED(hr)) {
                points->Reset();
                for (;;) {
                    IConnectionPoint* point = nullptr;
                    hr = points->Next(1, &point, nullptr);
                    // Running out of points gives S_FALSE, which callers treat as "no connection"
                    // because they act only on S_OK.
                    if (hr != S_OK || !point) {
                        if (point) point->Release();
                        if (SUCCEEDED(hr)) hr = S_FALSE;
                        break;
                    }
                    IID iid;
                    ITypeInfo* sourceInfo = nullptr;
                    if (SUCCEEDED(point->GetConnectionInterface(&iid)) &&
                        SUCCEEDED(lib->GetTypeInfoOfGuid(iid, &sourceInfo)) && sourceInfo) {
                        found.point = point;
                        found.sourceInfo = sourceInfo;
                        found.iid = iid;
                        hr = S_OK;
                        break;
                    }
                    point->Release();
                }
                points->Release();
            }
        }
    }
    if (container) container->Release();
    if (lib) lib->Release();
    if (info) info->Release();
    // Guards against a lookup that succeeded yet left either member unset.
    if (hr == S_OK && (!found.point || !found.sourceInfo)) hr = E_FAIL;
    return hr;
}

void SetHandlerProps(HWND window, const wchar_t* eventName, AutoComEventHandler handler, int returnType) {
    std::wstring name = std::wstring(eventName) + kHandlerSuffix;
    std::wstring ret = std::wstring(eventName) + kReturnSuffix;
    // The handler pointer and the return type are stored as the HANDLE values of the two
    // properties.
    SetPropW(window, name.c_str(), (HANDLE)handler);
    SetPropW(window, ret.c_str(), (HANDLE)(INT_PTR)returnType);
}

void RemoveHandlerProps(HWND window, const wchar_t* eventName) {
    std::wstring name = std::wstring(eventName) + kHandlerSuffix;
    std::wstring ret = std::wstring(eventName) + kReturnSuffix;
    RemovePropW(window, name.c_str());
    RemovePropW(window, ret.c_str());
}

// Creates a sink, links it to obj, records the handler, then advises the connection point found
// for sourceIid.
HRESULT Attach(AutoComObject* obj, const wchar_t* eventName, AutoComEventHandler handler, int returnType,
               const IID* sourceIid) {
    ConnectionLookup found;
    HRESULT hr = FindConnection(obj, sourceIid, found);
    if (hr != S_OK) return hr;
    auto* sink = new (std::nothrow) AutoComEventSink();
    if (!sink) return E_OUTOFMEMORY;
    sink->RefCount = 1;
    sink->Cookie = 0;
    sink->SourceIid = found.iid;
    sink->TypeInfo = found.sourceInfo;
    found.sourceInfo = nullptr; // taken over
    sink->Callback = nullptr;
    sink->ReturnType = 0;
    sink->CurrentParams = nullptr;
    sink->Parent = obj;
    // The link is set before Advise, so an event that arrives during Advise already finds Parent.
    obj->EventSink = sink;
    // An empty name makes the handler the sink's catch-all callback. A named handler goes into
    // window properties, and only if the window still exists.
    if (!*eventName) {
        sink->Callback = handler;
        sink->ReturnType = returnType;
    } else if (HasWindow(obj)) {
        SetHandlerProps(obj->ContainerWindow, eventName, handler, returnType);
    }
    hr = found.point->Advise(sink, &sink->Cookie);
    // If Advise fails, this Release drops the count to zero: the sink deletes itself and clears
    // obj->EventSink.
    sink->Release(); // after a good Advise the connection point holds the only reference
    return hr;
}

} // namespace

HRESULT AutoCom_DetachSink(AutoComObject* obj, const IID* sourceIid) {
    AutoComEventSink* sink = obj->EventSink;
    if (!sink) return S_OK;
    ConnectionLookup found;
    HRESULT hr = FindConnection(obj, sourceIid, found);
    // Unadvise uses the cookie that the successful Advise stored.
    if (hr == S_OK) hr = found.point->Unadvise(sink->Cookie);
    // Whatever the source still holds, the sink never reaches the object again.
    if (obj->EventSink == sink) {
        // Invoke returns before running any handler once Parent is null, so a sink the source
        // keeps calls nothing.
        sink->Parent = nullptr;
        sink->Callback = nullptr;
        obj->EventSink = nullptr;
        RemoveAllHandlerProps(obj->ContainerWindow);
    }
    return hr;
}

BOOL CALLBACK AutoCom_RemoveHandlerProps(HWND hwnd, LPWSTR name, HANDLE, ULONG_PTR) {
    // Properties named by an atom have no string to compare, so they are skipped and the
    // enumeration continues.
    if (IS_INTRESOURCE(name)) return TRUE; // named by an atom
    size_t len = wcslen(name), suffix = wcslen(kHandlerSuffix);
    // For example, "Click_AutoCom" and "Click_RETURN_AutoCom" both end in the handler suffix and
    // are removed. Returning TRUE keeps the enumeration going.
    if (len >= suffix && wcscmp(name + len - suffix, kHandlerSuffix) == 0) RemovePropW(hwnd, name);
    return TRUE;
}

HRESULT AutoCom_SetEventHandler(AutoComObject* obj, const wchar_t* eventName, AutoComEventHandler handler,
                                int returnType, const IID* sourceIid) {
    if (!obj) {
        AutoCom_SetError(E_POINTER, 0, L"");
        return E_POINTER;
    }
    if (!eventName) eventName = L"";
    HRESULT hr = S_OK;
    // Named handlers live in window properties, so an object without a container window cannot
    // take one.
    if (*eventName && !obj->ContainerWindow) {
        hr = E_FAIL;
    } else {
        // Out-of-range types become 0, the void handler. For example, 7 becomes 0.
        if (returnType < 0 || returnType > 4) returnType = 0;
        // The catch-all callback is called either as void or with the result VARIANT, so any
        // nonzero type becomes 4.
        if (!*eventName && returnType) returnType = 4;
        AutoComEventSink* sink = obj->EventSink;
        if (!*eventName) {
            if (sink && handler) {
                sink->Callback = handler;
                sink->ReturnType = returnType;
            } else if (sink) {
                // A null handler on an attached sink detaches it. The sink's own IID is used when
                // none is given.
                hr = AutoCom_DetachSink(obj, sourceIid ? sourceIid : &sink->SourceIid);
            } else if (handler) {
                hr = Attach(obj, eventName, handler, returnType, sourceIid);
            }
        } else {
            if (sink) {
                // With a sink already attached, only the properties change. If the window is gone,
                // nothing changes and the result is still S_OK.
                if (HasWindow(obj)) {
                    if (handler)
                        SetHandlerProps(obj->ContainerWindow, eventName, handler, returnType);
                    else
                        RemoveHandlerProps(obj->ContainerWindow, eventName);
                }
            } else if (handler) {
                hr = Attach(obj, eventName, handler, returnType, sourceIid);
            }
        }
    }
    AutoCom_SetError(hr, 0, L"");
    return hr;
}

// ---------------------------------------------------------------------------
// The sink's IDispatch.

HRESULT STDMETHODCALLTYPE AutoComEventSink::QueryInterface(REFIID riid, void** out) {
    if (!out) return E_POINTER;
    // Answering for SourceIid lets the connection point accept the sink as its outgoing interface.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) || IsEqualIID(riid, SourceIid)) {
        *out = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE AutoComEventSink::AddRef() { return (ULONG)InterlockedIncrement(&RefCount); }

ULONG STDMETHODCALLTYPE AutoComEventSink::Release() {
    LONG n = InterlockedDecrement(&RefCount);
    if (n != 0) return (ULONG)n;
    // A sink freed while still linked clears its handler properties and its object's link to it.
    if (Parent) {
        RemoveAllHandlerProps(Parent->ContainerWindow);
        if (Parent->EventSink == this) Parent->EventSink = nullptr;
        Parent = nullptr;
    }
    if (TypeInfo) TypeInfo->Release();
    TypeInfo = nullptr;
    delete this;
    return 0;
}

HRESULT STDMETHODCALLTYPE AutoComEventSink::GetTypeInfoCount(UINT* count) {
    if (!count) return E_POINTER;
    *count = 1;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE AutoComEventSink::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
    // Reports S_OK with a null pointer when no type information is held.
    if (!info) return E_POINTER;
    *info = TypeInfo;
    if (TypeInfo) TypeInfo->AddRef();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE AutoComEventSink::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
    // Names are resolved against the outgoing interface's type information taken over in Attach.
    return DispGetIDsOfNames(TypeInfo, names, count, ids);
}

HRESULT STDMETHODCALLTYPE AutoComEventSink::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result,
                                                   EXCEPINFO*, UINT*) {
    if (!TypeInfo) return E_UNEXPECTED;
    BSTR nameBstr = nullptr;
    UINT got = 0;
    // The event name comes from its DISPID in the outgoing interface's type information.
    HRESULT hr = TypeInfo->GetNames(id, &nameBstr, 1, &got);
    if (FAILED(hr)) return hr;
    if (got == 0 || !nameBstr) {
        SysFreeString(nameBstr);
        return E_OUTOFMEMORY;
    }
    std::wstring name(nameBstr);
    SysFreeString(nameBstr);
    AutoComObject* parent = Parent;
    if (!parent) return S_OK; // the object was given back: no handler runs
    // The matching Release runs after CurrentParams is restored.
    AddRef();                 // a handler may detach the sink while it runs
    // Saving and restoring CurrentParams lets an event raised inside a handler read its own
    // parameters, and lets the outer one read its own again afterwards.
    DISPPARAMS* saved = CurrentParams;
    CurrentParams = params;
    // Named arguments are counted too. For example, 2 positional and 1 named gives argCount 3.
    int argCount = params ? (int)(params->cArgs + params->cNamedArgs) : 0;
    if (Callback) {
        // Type 4 hands the handler the caller's result VARIANT to fill. Any other type calls it as
        // void.
        if (ReturnType == 4)
            reinterpret_cast<AutoComEventHandlerResult>(Callback)(parent, name.c_str(), argCount, result);
        else
            reinterpret_cast<AutoComEventHandlerVoid>(Callback)(parent, name.c_str(), argCount);
    }
    // Parent is read again because the callback may have detached the sink. Both the catch-all
    // callback and a named handler can run for the same event.
    if (Parent && HasWindow(Parent)) {
        std::wstring propName = name + kHandlerSuffix;
        std::wstring retName = name + kReturnSuffix;
        auto handler = (AutoComEventHandler)GetPropW(Parent->ContainerWindow, propName.c_str());
        // A missing return-type property reads as 0 and falls through to the void call.
        int type = (int)(INT_PTR)GetPropW(Parent->ContainerWindow, retName.c_str());
        if (handler) {
            switch (type) {
            case 1: {
                long long v = reinterpret_cast<AutoComEventHandlerInteger>(handler)(parent, name.c_str(), argCount);
                if (result) {
                    // The previous result is cleared before an integer result is written as VT_I8.
                    VariantClear(result);
                    V_VT(result) = VT_I8;
                    V_I8(result) = v;
                }
                break;
            }
            case 2: {
                double v = reinterpret_cast<AutoComEventHandlerReal>(handler)(parent, name.c_str(), argCount);
                if (result) {
                    VariantClear(result);
                    V_VT(result) = VT_R8;
                    V_R8(result) = v;
                }
                break;
            }
            case 3: {
                std::wstring v = reinterpret_cast<AutoComEventHandlerString>(handler)(parent, name.c_str(), argCount);
                if (result) {
                    VariantClear(result);
                    // Without a hook, or when the hook returns null, the result stays VT_EMPTY
                    // after VariantClear.
                    AutoComMakeBSTRFunc hook = MakeBSTRHook;
                    BSTR b = hook ? hook(v.c_str()) : nullptr;
                    if (b) {
                        V_VT(result) = VT_BSTR;
                        V_BSTR(result) = b;
                    }
                }
                break;
            }
            case 4:
                reinterpret_cast<AutoComEventHandlerResult>(handler)(parent, name.c_str(), argCount, result);
                break;
            default:
                reinterpret_cast<AutoComEventHandlerVoid>(handler)(parent, name.c_str(), argCount);
                break;
            }
        }
    }
    CurrentParams = saved;
    Release();
    // The outcome of the handlers is not reported to the source.
    return S_OK;
}

// ---------------------------------------------------------------------------
// Event parameters.

namespace {

HRESULT CheckEventIndex(AutoComObject* obj, int index, DISPPARAMS** params) {
    // Parameters exist only while Invoke runs, because CurrentParams is null outside it. Indexes
    // start at 1.
    if (!obj || !obj->EventSink || !obj->EventSink->CurrentParams) return E_FAIL;
    DISPPARAMS* p = obj->EventSink->CurrentParams;
    if (index < 1 || index > (int)(p->cArgs + p->cNamedArgs)) return E_INVALIDARG;
    *params = p;
    return S_OK;
}

HRESULT GetParam(AutoComObject* obj, int index, VARTYPE type, VARIANT& v) {
    VariantInit(&v);
    DISPPARAMS* params = nullptr;
    HRESULT hr = CheckEventIndex(obj, index, &params);
    if (FAILED(hr)) return hr;
    UINT argErr = 0;
    // DispGetParam takes a zero-based position and coerces the argument to type. Its failure code,
    // for example a type mismatch, is what gets recorded.
    hr = DispGetParam(params, (UINT)(index - 1), type, &v, &argErr);
    if (FAILED(hr)) {
        // A failed coercion leaves v empty, so callers can clear it unconditionally.
        VariantClear(&v);
        VariantInit(&v);
    }
    return hr;
}

} // namespace

long long AutoCom_GetIntegerEventParam(AutoComObject* obj, int index) {
    VARIANT v;
    HRESULT hr = GetParam(obj, index, VT_I8, v);
    // A failure returns 0, which callers tell apart from a real 0 only through the error record.
    long long value = SUCCEEDED(hr) ? V_I8(&v) : 0;
    VariantClear(&v);
    AutoCom_SetError(hr, 0, L"");
    return value;
}

IUnknown* AutoCom_GetObjectEventParam(AutoComObject* obj, int index, VARTYPE objectType) {
    // Any requested type other than VT_DISPATCH is fetched as VT_UNKNOWN.
    VARTYPE type = objectType == VT_DISPATCH ? VT_DISPATCH : VT_UNKNOWN;
    VARIANT v;
    HRESULT hr = GetParam(obj, index, type, v);
    IUnknown* out = nullptr;
    if (SUCCEEDED(hr)) {
        out = V_UNKNOWN(&v); // the caller owns the reference
        // Emptying the type keeps VariantClear from releasing the reference handed to the caller.
        V_VT(&v) = VT_EMPTY;
    }
    VariantClear(&v);
    AutoCom_SetError(hr, 0, L"");
    return out;
}

double AutoCom_GetRealEventParam(AutoComObject* obj, int index) {
    VARIANT v;
    HRESULT hr = GetParam(obj, index, VT_R8, v);
    double value = SUCCEEDED(hr) ? V_R8(&v) : 0.0;
    VariantClear(&v);
    AutoCom_SetError(hr, 0, L"");
    return value;
}

std::wstring AutoCom_GetStringEventParam(AutoComObject* obj, int index) {
    VARIANT v;
    HRESULT hr = GetParam(obj, index, VT_BSTR, v);
    std::wstring value;
    // A null BSTR gives an empty string.
    if (SUCCEEDED(hr) && V_BSTR(&v)) value = V_BSTR(&v);
    VariantClear(&v);
    AutoCom_SetError(hr, 0, L"");
    return value;
}

VARTYPE AutoCom_IsEventParamByRef(AutoComObject* obj, int index, void** valueOut, VARIANT** variantOut) {
    DISPPARAMS* params = nullptr;
    HRESULT hr = CheckEventIndex(obj, index, &params);
    if (FAILED(hr)) {
        AutoCom_SetError(hr, 0, L"");
        return 0;
    }
    // rgvarg holds arguments in reverse order. With 3 arguments, index 1 maps to position 2 and
    // index 3 to position 0.
    int position = (int)(params->cArgs + params->cNamedArgs) - index;
    if (position < 0 || position >= (int)params->cArgs || !params->rgvarg) {
        // With named arguments the position may fall outside the array.
        AutoCom_SetError(E_INVALIDARG, 0, L"");
        return 0;
    }
    VARIANT* arg = &params->rgvarg[position];
    // A by-value argument returns 0 without touching the error record or the out pointers.
    if (!(V_VT(arg) & VT_BYREF)) return 0;
    if (valueOut) *valueOut = V_BYREF(arg);
    if (variantOut) *variantOut = arg;
    // The pointer stored through valueOut lets the caller write the value back to the source
    // through the reference.
    return (VARTYPE)(V_VT(arg) & ~VT_BYREF);
}

// ---------------------------------------------------------------------------
// Control containers.

INT_PTR AutoCom_GetContainerHandle(AutoComObject* obj, int returnControl) {
    if (!obj || !obj->ContainerWindow) {
        AutoCom_SetError(E_FAIL, 0, L"");
        return 0;
    }
    AutoCom_SetError(S_OK, 0, L"");
    // With returnControl nonzero, the stored control value is returned. Otherwise the container
    // window handle is returned.
    return returnControl ? obj->ContainerControl : (INT_PTR)obj->ContainerWindow;
}

namespace {

// {B6EA2051-048A-11D1-82B9-00C04FB9942E}
const IID IID_IAxWinAmbientDispatch_ = {0xB6EA2051, 0x048A, 0x11D1, {0x82, 0xB9, 0x00, 0xC0, 0x4F, 0xB9, 0x94, 0x2E}};

typedef HRESULT(WINAPI* AtlAxGetHostFunc)(HWND, IUnknown**);

AtlAxGetHostFunc LoadAtlAxGetHost() {
    // A function set in AutoComAtlAxGetHost takes precedence. Otherwise atl.dll is loaded once and
    // kept loaded, so the cached pointer stays valid.
    if (AutoComAtlAxGetHost) return AutoComAtlAxGetHost;
    static AtlAxGetHostFunc function = [] {
        HMODULE atl = LoadLibraryW(L"atl.dll");
        return atl ? (AtlAxGetHostFunc)(void*)GetProcAddress(atl, "AtlAxGetHost") : nullptr;
    }();
    return function;
}

} // namespace

// Null by default, which makes LoadAtlAxGetHost fall back to atl.dll.
AutoComAtlAxGetHostFunc AutoComAtlAxGetHost = nullptr;

HRESULT AutoCom_SetDesignTimeMode(AutoComObject* obj, int state) {
    if (!obj || !obj->ContainerControl) {
        AutoCom_SetError(E_FAIL, 0, L"");
        return E_FAIL;
    }
    AtlAxGetHostFunc getHost = LoadAtlAxGetHost();
    IUnknown* host = nullptr;
    // When AtlAxGetHost cannot be found, the outcome is reported as ERROR_PROC_NOT_FOUND.
    HRESULT hr = getHost ? getHost(obj->ContainerWindow, &host) : HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
    if (SUCCEEDED(hr) && !host) hr = E_POINTER;
    if (FAILED(hr)) {
        AutoCom_SetError(hr, 0, L"");
        return hr;
    }
    IUnknown* ambient = nullptr;
    hr = host->QueryInterface(IID_IAxWinAmbientDispatch_, (void**)&ambient);
    if (SUCCEEDED(hr) && !ambient) hr = E_NOINTERFACE;
    if (FAILED(hr)) {
        host->Release();
        AutoCom_SetError(hr, 0, L"");
        return hr;
    }
    AutoComObject* wrapper = AutoCom_WrapDispatch(ambient);
    if (wrapper) {
        // A nonzero state sets UserMode to false, which selects design-time mode, and zero sets it
        // back to true.
        hr = wrapper->SetProperty(state ? L"UserMode = #False" : L"UserMode = #True", nullptr);
        ambient->Release();
        host->Release();
        wrapper->Release(); // may empty the error records when it was the last object
        // hr is returned as SetProperty gave it, because the error records may already be gone
        // after the wrapper's release.
        return hr;
    }
    // When wrapping fails, the code left in the error record becomes the result.
    hr = AutoCom_GetLastErrorCode();
    ambient->Release();
    host->Release();
    return hr;
}
