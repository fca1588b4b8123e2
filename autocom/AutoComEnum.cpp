// Enumerations over a collection's IEnumVARIANT.
#include "autocom/AutoComInternal.h"

#include <cstdlib>

namespace {

AutoComObject* EnumNextObject(AutoComEnumeration* e);
VARIANT* EnumNextVariant(AutoComEnumeration* e);
HRESULT EnumReset(AutoComEnumeration* e);
int EnumRelease(AutoComEnumeration* e);

// Each enumeration made by AutoCom_CreateEnumeration points its MethodTable here, so callers reach
// the four functions below through that table.
const AutoComEnumerationMethods EnumerationMethods = {EnumNextObject, EnumNextVariant, EnumReset, EnumRelease};

AutoComObject* EnumNextObject(AutoComEnumeration* e) {
    if (!e || !e->Enumerator) {
        AutoCom_SetError(E_POINTER, 0, L"");
        return nullptr;
    }
    VARIANT v;
    VariantInit(&v);
    // Asks for a single item. At the end Next gives S_FALSE: no object is returned, and S_FALSE is
    // what the error record holds.
    HRESULT hr = e->Enumerator->Next(1, &v, nullptr);
    AutoComObject* obj = nullptr;
    if (hr == S_OK) {
        // An item of another type is converted in place. If the conversion fails, obj stays null
        // and the failure code is recorded.
        if (V_VT(&v) != VT_DISPATCH) hr = VariantChangeType(&v, &v, 0, VT_DISPATCH);
        if (SUCCEEDED(hr)) {
            if (!V_DISPATCH(&v)) {
                hr = E_POINTER; // a null item: no object, the enumeration goes on
            } else if ((obj = AutoCom_NewObject(V_DISPATCH(&v))) != nullptr) {
                // Emptying the type keeps VariantClear below from releasing the dispatch pointer
                // that the new object now owns.
                V_VT(&v) = VT_EMPTY; // reference taken over
            } else {
                hr = E_OUTOFMEMORY;
            }
        }
    }
    VariantClear(&v);
    AutoCom_SetError(hr, 0, L"");
    return obj;
}

VARIANT* EnumNextVariant(AutoComEnumeration* e) {
    if (!e || !e->Enumerator) {
        AutoCom_SetError(E_POINTER, 0, L"");
        return nullptr;
    }
    // The item lives in CoTaskMemAlloc memory. A caller that gets it back must clear it and then
    // free it with CoTaskMemFree.
    auto* v = (VARIANT*)CoTaskMemAlloc(sizeof(VARIANT));
    if (!v) {
        AutoCom_SetError(E_OUTOFMEMORY, 0, L"");
        return nullptr;
    }
    VariantInit(v);
    HRESULT hr = e->Enumerator->Next(1, v, nullptr);
    // Any result other than S_OK returns null, and that includes S_FALSE at the end of the
    // collection.
    if (hr != S_OK) {
        VariantClear(v); // nothing should be there; never leak if a server put something
        CoTaskMemFree(v);
        v = nullptr;
    }
    AutoCom_SetError(hr, 0, L"");
    return v;
}

HRESULT EnumReset(AutoComEnumeration* e) {
    HRESULT hr = (e && e->Enumerator) ? e->Enumerator->Reset() : E_POINTER;
    AutoCom_SetError(hr, 0, L"");
    return hr;
}

// Releases the enumerator reference taken by QueryInterface and frees the calloc block. Parent is
// not released here.
int EnumRelease(AutoComEnumeration* e) {
    if (!e) return 0;
    if (e->Enumerator) e->Enumerator->Release();
    free(e);
    return 0;
}

} // namespace

AutoComEnumeration* AutoCom_CreateEnumeration(AutoComObject* obj, const wchar_t* command, AutoComStatement* statement) {
    if (!obj || !obj->Dispatch) {
        AutoCom_SetError(E_POINTER, 0, L"");
        return nullptr;
    }
    // calloc zeroes Enumerator, so the block can be freed on any failure path while it is still
    // null.
    auto* e = (AutoComEnumeration*)calloc(1, sizeof(AutoComEnumeration));
    if (!e) {
        AutoCom_SetError(E_OUTOFMEMORY, 0, L"");
        return nullptr;
    }
    e->MethodTable = &EnumerationMethods;
    e->Parent = obj;
    AutoComObject* collection = nullptr;
    IDispatch* dispatch = obj->Dispatch;
    // With a non-empty command, the object returned by that property is enumerated. Otherwise obj
    // itself is enumerated.
    if (command && *command) {
        collection = (AutoComObject*)obj->GetObjectProperty(command, statement, VT_DISPATCH);
        if (!collection) { // the error record keeps the getter's outcome
            free(e);
            return nullptr;
        }
        dispatch = collection->Dispatch;
    }
    DISPPARAMS params = {nullptr, nullptr, 0, 0};
    VARIANT result;
    VariantInit(&result);
    EXCEPINFO excep = {};
    UINT argErr = 0;
    // _NewEnum is asked for with no arguments, both as a method and as a property get, so a
    // collection answers whichever way it exposes it.
    HRESULT hr = dispatch->Invoke(DISPID_NEWENUM, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD | DISPATCH_PROPERTYGET,
                                  &params, &result, &excep, &argErr);
    // The collection wrapper is needed only for this Invoke. Only the result variant is kept after
    // it.
    if (collection) collection->Release();
    if (SUCCEEDED(hr)) {
        if (V_VT(&result) == VT_DISPATCH || V_VT(&result) == VT_UNKNOWN) {
            IUnknown* unknown = V_UNKNOWN(&result);
            hr = unknown ? unknown->QueryInterface(IID_IEnumVARIANT, (void**)&e->Enumerator) : E_POINTER;
            if (SUCCEEDED(hr) && !e->Enumerator) hr = E_POINTER;
        } else {
            hr = E_NOINTERFACE;
        }
    } else if (hr == DISP_E_EXCEPTION) {
        AutoCom_HandleException(excep);
    }
    // After DISP_E_EXCEPTION the strings are passed to AutoCom_HandleException and are not freed
    // here. On every other outcome they are freed here.
    if (hr != DISP_E_EXCEPTION) {
        if (excep.bstrSource) SysFreeString(excep.bstrSource);
        if (excep.bstrDescription) SysFreeString(excep.bstrDescription);
        if (excep.bstrHelpFile) SysFreeString(excep.bstrHelpFile);
    }
    VariantClear(&result);
    if (FAILED(hr)) {
        free(e);
        e = nullptr;
    }
    AutoCom_SetError(hr, 0, L"");
    return e;
}
