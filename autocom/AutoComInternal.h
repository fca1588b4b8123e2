// Internals of the COM automation layer shared by its sources and its tests.
#pragma once

#include "autocom/AutoCom.h"

// The layer's event sink: an IDispatch connected to a source's connection
// point. Owned by its reference count; Parent is cut when the object goes.
struct AutoComEventSink final : public IDispatch {
    LONG RefCount;
    DWORD Cookie;
    IID SourceIid;
    ITypeInfo* TypeInfo; // source interface's type information, one reference
    AutoComEventHandler Callback;
    LONG ReturnType;           // of the all-events handler: 0 or 4
    DISPPARAMS* CurrentParams; // while an event is being dispatched
    AutoComObject* Parent;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override;
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                                     EXCEPINFO* excep, UINT* argErr) override;
};

// Number of error records in the table (tests).
LONG AutoCom_ErrorRecordCount();
// Whether the thread-local slot is allocated (tests).
bool AutoCom_ErrorSlotAllocated();
// Parser scratch areas alive: one per thread that parsed a command and has
// not ended (tests).
LONG AutoCom_ParserScratchCount();

// Window property enumeration callback removing the named-handler properties.
BOOL CALLBACK AutoCom_RemoveHandlerProps(HWND hwnd, LPWSTR name, HANDLE data, ULONG_PTR param);

// Contact address named in the message for codes the table does not know.
extern const wchar_t AutoComContactAddress[];

// A record owning `dispatch` (reference taken over), counted as live; null
// when it cannot be allocated (the reference is then not touched).
AutoComObject* AutoCom_NewObject(IDispatch* dispatch);
// Deferred fill-in, the description recorded from the exception, the texts freed.
void AutoCom_HandleException(EXCEPINFO& excep);
// Detaches an object's event sink (Release and the all-events removal).
HRESULT AutoCom_DetachSink(AutoComObject* obj, const IID* sourceIid);
// Slot operations defined in the other sources of the layer.
AutoComEnumeration* AutoCom_CreateEnumeration(AutoComObject* obj, const wchar_t* command, AutoComStatement* statement);
INT_PTR AutoCom_GetContainerHandle(AutoComObject* obj, int returnControl);
HRESULT AutoCom_SetDesignTimeMode(AutoComObject* obj, int state);
HRESULT AutoCom_SetEventHandler(AutoComObject* obj, const wchar_t* eventName, AutoComEventHandler handler,
                                int returnType, const IID* sourceIid);
long long AutoCom_GetIntegerEventParam(AutoComObject* obj, int index);
IUnknown* AutoCom_GetObjectEventParam(AutoComObject* obj, int index, VARTYPE objectType);
double AutoCom_GetRealEventParam(AutoComObject* obj, int index);
std::wstring AutoCom_GetStringEventParam(AutoComObject* obj, int index);
VARTYPE AutoCom_IsEventParamByRef(AutoComObject* obj, int index, void** valueOut, VARIANT** variantOut);
// Subtracts one live object; at 0 releases every thread's error record.
void AutoCom_ReleaseObjectCount();

// AtlAxGetHost as the design-time mode uses it; null loads it from atl.dll.
// Tests put a host of their own here when the platform's host lacks an ambient
// dispatch interface.
typedef HRESULT(WINAPI* AutoComAtlAxGetHostFunc)(HWND window, IUnknown** host);
extern AutoComAtlAxGetHostFunc AutoComAtlAxGetHost;
