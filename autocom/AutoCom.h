// AutoCom: automation objects reached through command strings.
//
// An AutoComObject wraps one IDispatch reference. Its members are called by
// command strings such as "GetScriptingEngine()", "Children(0 As Long)" or
// "FindById('wnd[0]/usr')"; sub-calls joined by "\" walk from object to
// object ("GetScriptingEngine()\Children(0 As Long)"). Every operation leaves
// its outcome in the calling thread's error record (AutoCom_GetLastErrorCode).
//
// Typical use:
//   AutoComObject* root = AutoCom_GetObject(L"SAPGUI", L"", 1);
//   if (root) {
//     AutoComObject* engine = (AutoComObject*)root->GetObjectProperty(
//         L"GetScriptingEngine()", nullptr, VT_DISPATCH);
//     if (engine) {
//       long long n = engine->GetIntegerProperty(L"Children()\\Count()", nullptr);
//       engine->Release();
//     }
//     root->Release();
//   }
//
// Choices where the command language leaves room:
// - "0 As Object" / "0 As IDispatch" / "0 As AutoComObject" / "0 As IUnknown"
//   pass Nothing (a VT_DISPATCH / VT_UNKNOWN with a null pointer); 0 is never
//   used as an address.
// - A digit string whose value does not fit into 64 bits is no number: the
//   argument fails with E_INVALIDARG ("... Possibly a numerical overflow ...").
// - GetDateProperty of a date outside the 32-bit range of seconds returns 0 and
//   records DISP_E_OVERFLOW.
// - CreateEnumeration: a DISPID_NEWENUM result that holds a null pointer gives
//   null with E_POINTER. NextObject of an item that is a null object gives
//   null with E_POINTER (the enumeration goes on with the next item; only
//   S_FALSE means the end).
// - SetEventHandler on an object whose type-information count is not 1
//   attaches nothing and gives E_NOTIMPL.
// - A sink that its source keeps after the object was released is cut from the
//   object: it delivers no more events and never touches the object again.
// - The container control number is the control id of ContainerWindow, which
//   is the window that hosts the control (an "AtlAxWin" window); releasing an
//   object with a non-zero ContainerControl destroys that window.
//
// Threads: each thread uses the objects it obtained; LiveObjectCount and the
// error records are shared and kept consistent by the layer.
#pragma once

#include <windows.h>
#include <ole2.h>
#include <oaidl.h>
#include <ocidl.h>

#include <string>

struct AutoComObject;
struct AutoComStatement;
struct AutoComEnumeration;
struct AutoComEventSink;

// ---------------------------------------------------------------------------
// BSTR creation: every BSTR of the layer is made through this hook.
typedef BSTR (*AutoComMakeBSTRFunc)(const wchar_t* text);
// Set by program start-up to AutoCom_MakeBSTR (also its initial value).
extern AutoComMakeBSTRFunc MakeBSTRHook;
// SysAllocString of the text; null when the system cannot allocate.
BSTR AutoCom_MakeBSTR(const wchar_t* text);
// Start-up step of the layer: sets MakeBSTRHook = AutoCom_MakeBSTR.
void AutoCom_Startup();

// Number of AutoComObject records alive (changed atomically).
extern volatile LONG LiveObjectCount;
LONG AutoCom_LiveObjectCount();

// ---------------------------------------------------------------------------
// Event handlers. A handler is a plain function; which signature it has is
// told by its EventReturnType:
//   0 AutoComEventHandlerVoid    nothing returned
//   1 AutoComEventHandlerInteger a 64-bit integer   -> result VT_I8
//   2 AutoComEventHandlerReal    a double           -> result VT_R8
//   3 AutoComEventHandlerString  a text             -> result VT_BSTR
//   4 AutoComEventHandlerResult  fills the result VARIANT itself (may be null
//                                when the source passed none)
// argCount is cArgs + cNamedArgs of the event. Pass any of them to
// SetEventHandler cast to AutoComEventHandler.
typedef void (*AutoComEventHandler)();
typedef void (*AutoComEventHandlerVoid)(AutoComObject* obj, const wchar_t* eventName, int argCount);
typedef long long (*AutoComEventHandlerInteger)(AutoComObject* obj, const wchar_t* eventName, int argCount);
typedef double (*AutoComEventHandlerReal)(AutoComObject* obj, const wchar_t* eventName, int argCount);
typedef std::wstring (*AutoComEventHandlerString)(AutoComObject* obj, const wchar_t* eventName, int argCount);
typedef void (*AutoComEventHandlerResult)(AutoComObject* obj, const wchar_t* eventName, int argCount, VARIANT* result);

enum EventReturnType {
    EventReturnNone = 0,
    EventReturnInteger = 1,
    EventReturnReal = 2,
    EventReturnString = 3,
    EventReturnVariant = 4,
};

// ---------------------------------------------------------------------------
// The object operation table, in slot order. Every operation takes the object
// first; "statement" is a prepared AutoComStatement or null (then the command
// text is parsed on each call; with a statement the text is ignored).
struct AutoComObjectMethods {
    HRESULT (*Invoke)(AutoComObject* obj, const wchar_t* command, AutoComStatement* statement); // 0
    int (*Release)(AutoComObject* obj);                                                         // 1
    AutoComEnumeration* (*CreateEnumeration)(AutoComObject* obj, const wchar_t* command,
                                             AutoComStatement* statement);                            // 2
    IDispatch* (*GetDispatch)(AutoComObject* obj);                                                    // 3
    INT_PTR (*GetContainerHandle)(AutoComObject* obj, int returnControl);                             // 4
    HRESULT (*SetDesignTimeMode)(AutoComObject* obj, int state);                                      // 5
    LONG (*GetDateProperty)(AutoComObject* obj, const wchar_t* command, AutoComStatement* statement); // 6
    long long (*GetIntegerProperty)(AutoComObject* obj, const wchar_t* command,
                                    AutoComStatement* statement); // 7
    // objectType VT_DISPATCH: a new AutoComObject*; anything else: an IUnknown*
    // the caller releases itself.
    void* (*GetObjectProperty)(AutoComObject* obj, const wchar_t* command, AutoComStatement* statement,
                               VARTYPE objectType);                                                     // 8
    double (*GetRealProperty)(AutoComObject* obj, const wchar_t* command, AutoComStatement* statement); // 9
    std::wstring (*GetStringProperty)(AutoComObject* obj, const wchar_t* command,
                                      AutoComStatement* statement); // 10
    // A VARIANT allocated with CoTaskMemAlloc: VariantClear, then CoTaskMemFree.
    VARIANT* (*GetVariantProperty)(AutoComObject* obj, const wchar_t* command,
                                   AutoComStatement* statement);                                        // 11
    HRESULT (*SetProperty)(AutoComObject* obj, const wchar_t* command, AutoComStatement* statement);    // 12
    HRESULT (*SetPropertyRef)(AutoComObject* obj, const wchar_t* command, AutoComStatement* statement); // 13
    // eventName "" is the all-events handler; a null handler removes one;
    // sourceIid null takes the first connection point with type information.
    HRESULT (*SetEventHandler)
    (AutoComObject* obj, const wchar_t* eventName, AutoComEventHandler handler, int returnType,
     const IID* sourceIid);                                           // 14
    long long (*GetIntegerEventParam)(AutoComObject* obj, int index); // 15
    // The caller owns the returned reference.
    IUnknown* (*GetObjectEventParam)(AutoComObject* obj, int index, VARTYPE objectType);                // 16
    double (*GetRealEventParam)(AutoComObject* obj, int index);                                         // 17
    std::wstring (*GetStringEventParam)(AutoComObject* obj, int index);                                 // 18
    VARTYPE (*IsEventParamByRef)(AutoComObject* obj, int index, void** valueOut, VARIANT** variantOut); // 19
};

// One wrapped automation object. Five 32-bit fields, in this order.
struct AutoComObject {
    const AutoComObjectMethods* MethodTable;
    IDispatch* Dispatch;      // one reference owned
    INT_PTR ContainerControl; // control id of the hosting window, 0 if none
    HWND ContainerWindow;     // window hosting the object as an ActiveX control, 0 if none
    AutoComEventSink* EventSink;

    // Calls through the table, so callers can write obj->GetStringProperty(...).
    HRESULT Invoke(const wchar_t* c, AutoComStatement* s = nullptr) { return MethodTable->Invoke(this, c, s); }
    int Release() { return MethodTable->Release(this); }
    AutoComEnumeration* CreateEnumeration(const wchar_t* c, AutoComStatement* s = nullptr) {
        return MethodTable->CreateEnumeration(this, c, s);
    }
    IDispatch* GetDispatch() { return MethodTable->GetDispatch(this); }
    INT_PTR GetContainerHandle(int returnControl) { return MethodTable->GetContainerHandle(this, returnControl); }
    HRESULT SetDesignTimeMode(int state) { return MethodTable->SetDesignTimeMode(this, state); }
    LONG GetDateProperty(const wchar_t* c, AutoComStatement* s = nullptr) {
        return MethodTable->GetDateProperty(this, c, s);
    }
    long long GetIntegerProperty(const wchar_t* c, AutoComStatement* s = nullptr) {
        return MethodTable->GetIntegerProperty(this, c, s);
    }
    void* GetObjectProperty(const wchar_t* c, AutoComStatement* s = nullptr, VARTYPE objectType = VT_DISPATCH) {
        return MethodTable->GetObjectProperty(this, c, s, objectType);
    }
    double GetRealProperty(const wchar_t* c, AutoComStatement* s = nullptr) {
        return MethodTable->GetRealProperty(this, c, s);
    }
    std::wstring GetStringProperty(const wchar_t* c, AutoComStatement* s = nullptr) {
        return MethodTable->GetStringProperty(this, c, s);
    }
    VARIANT* GetVariantProperty(const wchar_t* c, AutoComStatement* s = nullptr) {
        return MethodTable->GetVariantProperty(this, c, s);
    }
    HRESULT SetProperty(const wchar_t* c, AutoComStatement* s = nullptr) {
        return MethodTable->SetProperty(this, c, s);
    }
    HRESULT SetPropertyRef(const wchar_t* c, AutoComStatement* s = nullptr) {
        return MethodTable->SetPropertyRef(this, c, s);
    }
    HRESULT SetEventHandler(const wchar_t* eventName, AutoComEventHandler handler, int returnType = 0,
                            const IID* sourceIid = nullptr) {
        return MethodTable->SetEventHandler(this, eventName, handler, returnType, sourceIid);
    }
    long long GetIntegerEventParam(int index) { return MethodTable->GetIntegerEventParam(this, index); }
    IUnknown* GetObjectEventParam(int index, VARTYPE objectType) {
        return MethodTable->GetObjectEventParam(this, index, objectType);
    }
    double GetRealEventParam(int index) { return MethodTable->GetRealEventParam(this, index); }
    std::wstring GetStringEventParam(int index) { return MethodTable->GetStringEventParam(this, index); }
    VARTYPE IsEventParamByRef(int index, void** valueOut = nullptr, VARIANT** variantOut = nullptr) {
        return MethodTable->IsEventParamByRef(this, index, valueOut, variantOut);
    }
};

// ---------------------------------------------------------------------------
// Creation. Both set the calling thread's error record in every case.
// fileText: a moniker display name or file path; progId: a ProgID or a CLSID
// in braces; either may be "". initCom non-zero: CoInitialize first.
AutoComObject* AutoCom_GetObject(const wchar_t* fileText, const wchar_t* progId, int initCom);
// Any interface pointer of an automation object; the caller keeps its own reference.
AutoComObject* AutoCom_WrapDispatch(IUnknown* object);

// ---------------------------------------------------------------------------
// Command strings.
enum {
    AutoComMaxSubCalls = 64,
    AutoComMaxTokens = 200,
    AutoComMaxArgs = 20,
};

struct AutoComStatement {
    LONG SubCallCount;                     // 1..64
    BSTR MemberName[AutoComMaxSubCalls];   // as written
    LONG ArgCount[AutoComMaxSubCalls];     // 0..20, the value after "=" included
    VARIANT* ArgBlock[AutoComMaxSubCalls]; // 20 VARIANTs each, filled from the last downwards
};

// "" or a syntax error: E_INVALIDARG; 21st argument: E_OUTOFMEMORY;
// conversions: VariantChangeType's / VariantCopy's code. On S_OK the caller owns
// *statement and frees it with AutoCom_FreeStatement.
HRESULT AutoCom_PrepareStatement(const wchar_t* command, AutoComStatement** statement);
// Frees a prepared statement; records S_OK. Returns 0.
int AutoCom_FreeStatement(AutoComStatement* statement);
// Frees a statement without touching the error record.
void AutoCom_DisposeStatement(AutoComStatement* statement);

struct CommandTokens; // autocom/CommandTokenizer.h
// Parses sub-call number subCall (1-based) into the statement.
HRESULT AutoCom_ParseSubCall(AutoComStatement* statement, int subCall, const CommandTokens& tokens);
// 1 and the VARIANT filled when the token is a number, else 0.
int AutoCom_ParseNumber(const wchar_t* token, VARIANT* value);

// ---------------------------------------------------------------------------
// Invocation (flags: 1 METHOD, 3 METHOD|PROPERTYGET, 4 PROPERTYPUT, 8 PROPERTYPUTREF).
// Returns an HRESULT, or -1 when a null object ended the walk (already recorded).
HRESULT AutoCom_InvokeChain(AutoComObject* obj, WORD flags, VARTYPE resultType, VARIANT* result, const wchar_t* command,
                            AutoComStatement* statement);
HRESULT AutoCom_InvokeMember(AutoComObject* obj, WORD flags, VARIANT* result, IDispatch* dispatch, int subCall,
                             AutoComStatement* statement);

// ---------------------------------------------------------------------------
// Per-thread error records.
// text is used only with S_FALSE and (with fromException) DISP_E_EXCEPTION.
void AutoCom_SetError(HRESULT code, int fromException, const wchar_t* text);
// The calling thread's last recorded code; 0 when it has none.
HRESULT AutoCom_GetLastErrorCode();
// The message recorded with it ("" when none); for diagnostics.
std::wstring AutoCom_GetLastErrorText();

// ---------------------------------------------------------------------------
// Enumerations over a collection's IEnumVARIANT.
struct AutoComEnumerationMethods {
    AutoComObject* (*NextObject)(AutoComEnumeration* e); // 0: null at the end (S_FALSE) and on failure
    VARIANT* (*NextVariant)(AutoComEnumeration* e);      // 1: CoTaskMemAlloc'd; VariantClear + CoTaskMemFree
    HRESULT (*Reset)(AutoComEnumeration* e);             // 2
    int (*Release)(AutoComEnumeration* e);               // 3
};

struct AutoComEnumeration {
    const AutoComEnumerationMethods* MethodTable;
    AutoComObject* Parent;    // no reference held
    IEnumVARIANT* Enumerator; // one reference owned

    AutoComObject* NextObject() { return MethodTable->NextObject(this); }
    VARIANT* NextVariant() { return MethodTable->NextVariant(this); }
    HRESULT Reset() { return MethodTable->Reset(this); }
    int Release() { return MethodTable->Release(this); }
};
