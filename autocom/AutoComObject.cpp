// Automation objects, command statements and member invocation.
#include "autocom/AutoComInternal.h"
#include "autocom/CommandTokenizer.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <new>

// Live record count: raised by AutoCom_NewObject and by a successful AutoCom_GetObject, lowered
// through AutoCom_ReleaseObjectCount when ObjRelease frees a record. Records freed on a failed
// creation were never counted, so they are not subtracted.
volatile LONG LiveObjectCount = 0;
// Raised in the ParserScratch constructor and lowered in its destructor, so it counts the
// per-thread scratch areas that currently exist.
volatile LONG ParserScratchCount = 0;
// Every BSTR the layer makes for names, file names and string arguments goes through MakeBSTR and
// so through this hook. A hook that returns null makes those callers fail with E_OUTOFMEMORY.
AutoComMakeBSTRFunc MakeBSTRHook = AutoCom_MakeBSTR;

// A null text gives an empty BSTR rather than a null one.
BSTR AutoCom_MakeBSTR(const wchar_t* text) { return SysAllocString(text ? text : L""); }

// Puts the layer's own BSTR maker back, which also lets MakeMemberName reuse member names again.
void AutoCom_Startup() { MakeBSTRHook = AutoCom_MakeBSTR; }

// With exchange and comparand both 0, the call writes nothing new and returns the current value as
// one atomic read.
LONG AutoCom_LiveObjectCount() { return InterlockedCompareExchange(&LiveObjectCount, 0, 0); }

LONG AutoCom_ParserScratchCount() { return InterlockedCompareExchange(&ParserScratchCount, 0, 0); }

namespace {

// Locale passed to both GetIDsOfNames and Invoke, so name lookup and argument coercion by the
// server use the same locale.
const LCID kLocale = LOCALE_USER_DEFAULT;

// The hook is read once into a local, so the test and the call see the same pointer even if
// another thread swaps it.
BSTR MakeBSTR(const wchar_t* text) {
    AutoComMakeBSTRFunc hook = MakeBSTRHook;
    return hook ? hook(text) : nullptr;
}

// -------------------------------------------------------------------------
// Slot operations.

int ObjRelease(AutoComObject* obj);
IDispatch* ObjGetDispatch(AutoComObject* obj);
HRESULT ObjInvoke(AutoComObject* obj, const wchar_t* command, AutoComStatement* statement);
LONG ObjGetDate(AutoComObject* obj, const wchar_t* command, AutoComStatement* statement);
long long ObjGetInteger(AutoComObject* obj, const wchar_t* command, AutoComStatement* statement);
void* ObjGetObject(AutoComObject* obj, const wchar_t* command, AutoComStatement* statement, VARTYPE type);
double ObjGetReal(AutoComObject* obj, const wchar_t* command, AutoComStatement* statement);
std::wstring ObjGetString(AutoComObject* obj, const wchar_t* command, AutoComStatement* statement);
VARIANT* ObjGetVariant(AutoComObject* obj, const wchar_t* command, AutoComStatement* statement);
HRESULT ObjSetProperty(AutoComObject* obj, const wchar_t* command, AutoComStatement* statement);
HRESULT ObjSetPropertyRef(AutoComObject* obj, const wchar_t* command, AutoComStatement* statement);

// Positional aggregate initialisation: the order of these entries must match the order of the
// function-pointer fields in AutoComObjectMethods, or calls through the table reach the wrong
// operation.
const AutoComObjectMethods ObjectMethods = {
    ObjInvoke,
    ObjRelease,
    AutoCom_CreateEnumeration,
    ObjGetDispatch,
    AutoCom_GetContainerHandle,
    AutoCom_SetDesignTimeMode,
    ObjGetDate,
    ObjGetInteger,
    ObjGetObject,
    ObjGetReal,
    ObjGetString,
    ObjGetVariant,
    ObjSetProperty,
    ObjSetPropertyRef,
    AutoCom_SetEventHandler,
    AutoCom_GetIntegerEventParam,
    AutoCom_GetObjectEventParam,
    AutoCom_GetRealEventParam,
    AutoCom_GetStringEventParam,
    AutoCom_IsEventParamByRef,
};

// calloc zeroes the record, so Dispatch, EventSink, ContainerControl and ContainerWindow start
// null or 0. The record is not counted as live here; each caller counts it once it succeeds.
AutoComObject* AllocRecord() {
    auto* obj = (AutoComObject*)calloc(1, sizeof(AutoComObject));
    if (obj) obj->MethodTable = &ObjectMethods;
    return obj;
}

// Teardown order: the event sink is detached while the record still holds its dispatch reference,
// then that reference is dropped. The container window is destroyed only when ContainerControl is
// set and the handle is still a window. The live count falls and the memory is freed. A null
// record is ignored and leaves the count unchanged.
int ObjRelease(AutoComObject* obj) {
    if (!obj) return 0;
    if (obj->EventSink) AutoCom_DetachSink(obj, &obj->EventSink->SourceIid);
    if (obj->Dispatch) obj->Dispatch->Release();
    obj->Dispatch = nullptr;
    if (obj->ContainerControl && obj->ContainerWindow && IsWindow(obj->ContainerWindow))
        DestroyWindow(obj->ContainerWindow);
    AutoCom_ReleaseObjectCount();
    free(obj);
    return 0;
}

// Returns an extra reference that the caller must release. It records S_OK even when the record is
// null and null is returned.
IDispatch* ObjGetDispatch(AutoComObject* obj) {
    IDispatch* d = obj ? obj->Dispatch : nullptr;
    if (d) d->AddRef();
    AutoCom_SetError(S_OK, 0, L"");
    return d;
}

} // namespace

// Takes over the caller's reference without AddRef. The count rises only after the allocation
// succeeds, so a null return leaves both the reference and the count untouched.
AutoComObject* AutoCom_NewObject(IDispatch* dispatch) {
    AutoComObject* obj = AllocRecord();
    if (!obj) return nullptr;
    obj->Dispatch = dispatch;
    InterlockedIncrement(&LiveObjectCount);
    return obj;
}

// ---------------------------------------------------------------------------
// Creation.

AutoComObject* AutoCom_GetObject(const wchar_t* fileText, const wchar_t* progId, int initCom) {
    // Starts as E_OUTOFMEMORY, so a failed record allocation or a failed MakeBSTR in any branch
    // below is reported as out of memory.
    HRESULT hr = E_OUTOFMEMORY;
    if (!fileText) fileText = L"";
    if (!progId) progId = L"";
    if (initCom) CoInitialize(nullptr); // result ignored; never uninitialised here
    AutoComObject* obj = nullptr;
    // Both texts empty: E_INVALIDARG, and no record is allocated.
    if (!*fileText && !*progId) {
        hr = E_INVALIDARG;
    } else if ((obj = AllocRecord()) != nullptr) {
        // File text only: CoGetObject binds the text as a display name directly to IDispatch.
        if (*fileText && !*progId) {
            BSTR name = MakeBSTR(fileText);
            if (name) {
                hr = CoGetObject(name, nullptr, IID_IDispatch, (void**)&obj->Dispatch);
                SysFreeString(name);
            }
        } else if (*fileText && *progId) {
            BSTR prog = MakeBSTR(progId);
            // The file name is made only when the ProgID string was made. Passing null to
            // SysFreeString below does nothing.
            BSTR file = prog ? MakeBSTR(fileText) : nullptr;
            if (prog && file) {
                CLSID clsid;
                IClassFactory* factory = nullptr;
                IPersistFile* persist = nullptr;
                hr = CLSIDFromProgID(prog, &clsid);
                if (SUCCEEDED(hr))
                    hr = CoGetClassObject(clsid, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, nullptr, IID_IClassFactory,
                                          (void**)&factory);
                if (SUCCEEDED(hr)) hr = factory->CreateInstance(nullptr, IID_IPersistFile, (void**)&persist);
                if (SUCCEEDED(hr)) hr = persist->Load(file, 0);
                if (SUCCEEDED(hr)) hr = persist->QueryInterface(IID_IDispatch, (void**)&obj->Dispatch);
                if (persist) persist->Release();
                if (factory) factory->Release();
            }
            SysFreeString(file);
            SysFreeString(prog);
        } else {
            // ProgID only: attaches to a running instance through GetActiveObject rather than
            // creating one.
            BSTR prog = MakeBSTR(progId);
            if (prog) {
                CLSID clsid;
                // Text starting with a brace is parsed as a CLSID. ProgIDFromCLSID then makes a
                // class with no registered ProgID fail; its returned string is only freed.
                if (prog[0] == L'{') {
                    hr = CLSIDFromString(prog, &clsid);
                    if (SUCCEEDED(hr)) {
                        LPOLESTR registered = nullptr;
                        hr = ProgIDFromCLSID(clsid, &registered);
                        if (registered) CoTaskMemFree(registered);
                    }
                } else {
                    hr = CLSIDFromProgID(prog, &clsid);
                }
                if (SUCCEEDED(hr)) {
                    IUnknown* running = nullptr;
                    hr = GetActiveObject(clsid, nullptr, &running);
                    if (SUCCEEDED(hr)) {
                        // A success with a null running object is turned into E_POINTER instead of
                        // being dereferenced.
                        hr = running ? running->QueryInterface(IID_IDispatch, (void**)&obj->Dispatch) : E_POINTER;
                        if (running) running->Release();
                    }
                }
                SysFreeString(prog);
            }
        }
        // Any branch that reports success without producing a dispatch pointer is turned into
        // E_POINTER, so a returned record always holds a dispatch pointer.
        if (SUCCEEDED(hr) && !obj->Dispatch) hr = E_POINTER;
    }
    // The record is counted only on success. On failure it is freed directly, not through
    // ObjRelease, because it was never counted and has no sink or window.
    if (SUCCEEDED(hr)) {
        InterlockedIncrement(&LiveObjectCount);
    } else if (obj) {
        if (obj->Dispatch) obj->Dispatch->Release();
        free(obj);
        obj = nullptr;
    }
    // The outcome is recorded in every case, S_OK included, so a stale error from an earlier call
    // does not remain.
    AutoCom_SetError(hr, 0, L"");
    return obj;
}

// The caller keeps its own reference on `object`. The reference added by QueryInterface is the one
// the new record owns.
AutoComObject* AutoCom_WrapDispatch(IUnknown* object) {
    if (!object) {
        AutoCom_SetError(E_INVALIDARG, 0, L"");
        return nullptr;
    }
    IDispatch* dispatch = nullptr;
    HRESULT hr = object->QueryInterface(IID_IDispatch, (void**)&dispatch);
    // A server reporting success but giving a null pointer is treated as a failure with E_POINTER.
    if (SUCCEEDED(hr) && !dispatch) hr = E_POINTER;
    if (FAILED(hr)) {
        AutoCom_SetError(hr, 0, L"");
        return nullptr;
    }
    AutoComObject* obj = AutoCom_NewObject(dispatch);
    if (!obj) {
        // The record could not be made, so the queried reference is given back here, since
        // AutoCom_NewObject did not take it.
        dispatch->Release();
        AutoCom_SetError(E_OUTOFMEMORY, 0, L"");
        return nullptr;
    }
    AutoCom_SetError(S_OK, 0, L"");
    return obj;
}

// ---------------------------------------------------------------------------
// Statements.

int AutoCom_ParseNumber(const wchar_t* token, VARIANT* value) {
    // Returns 0 and leaves `value` untouched for a null token or one ParseCommandNumber rejects.
    // Otherwise it sets the VARIANT to the type matching the kind ParseCommandNumber chose, with
    // the integer cast to that width.
    CommandNumber n;
    if (!token || !ParseCommandNumber(token, n)) return 0;
    switch (n.kind) {
    case CommandNumber::R8:
        V_VT(value) = VT_R8;
        V_R8(value) = n.real;
        break;
    case CommandNumber::I1:
        V_VT(value) = VT_I1;
        V_I1(value) = (CHAR)n.integer;
        break;
    case CommandNumber::I2:
        V_VT(value) = VT_I2;
        V_I2(value) = (SHORT)n.integer;
        break;
    case CommandNumber::I4:
        V_VT(value) = VT_I4;
        V_I4(value) = (LONG)n.integer;
        break;
    case CommandNumber::I8:
        V_VT(value) = VT_I8;
        V_I8(value) = n.integer;
        break;
    }
    return 1;
}

namespace {

// Only these four types are accepted where a number stands for an address.
bool IsIntegerType(VARTYPE vt) { return vt == VT_I1 || vt == VT_I2 || vt == VT_I4 || vt == VT_I8; }

// The default case reads the 64-bit member. Callers call this only after IsIntegerType, so that
// case means VT_I8.
LONGLONG IntegerOf(const VARIANT& v) {
    switch (V_VT(&v)) {
    case VT_I1:
        return V_I1(&v);
    case VT_I2:
        return V_I2(&v);
    case VT_I4:
        return V_I4(&v);
    default:
        return V_I8(&v);
    }
}

// Fills `slot` (VT_EMPTY on entry) from one value token. On failure the slot
// is left empty.
HRESULT ParseValue(std::wstring_view token, VARIANT* slot) {
    // Keywords are tested before quoted text and numbers. #nullstring gives an empty BSTR, which
    // is distinct from the VT_ERROR that #empty gives.
    if (TokenIs(token, "#nullstring")) {
        BSTR b = MakeBSTR(L"");
        if (!b) return E_OUTOFMEMORY;
        V_VT(slot) = VT_BSTR;
        V_BSTR(slot) = b;
    } else if (token.size() >= 2 && token.front() == L'\'' && token.back() == L'\'') {
        std::wstring text(token.substr(1, token.size() - 2));
        AutoCom_DecodeEscapes(text);
        BSTR b = MakeBSTR(text.c_str()); // a decoded character 0 ends the text
        if (!b) return E_OUTOFMEMORY;
        V_VT(slot) = VT_BSTR;
        V_BSTR(slot) = b;
    } else if (TokenIs(token, "#true") || TokenIs(token, "#false")) {
        V_VT(slot) = VT_BOOL;
        V_BOOL(slot) = TokenIs(token, "#true") ? VARIANT_TRUE : VARIANT_FALSE;
    } else if (TokenIs(token, "#empty") || TokenIs(token, "#optional") || TokenIs(token, "#opt")) {
        V_VT(slot) = VT_ERROR;
        V_ERROR(slot) = DISP_E_PARAMNOTFOUND;
    } else if (TokenIs(token, "#void")) {
        V_VT(slot) = VT_I4;
        V_I4(slot) = 0;
    } else {
        CommandNumber n;
        // Anything else must be a number. A token that is none of these forms fails with
        // E_INVALIDARG and the slot stays empty.
        if (!ParseCommandNumber(token, n)) return E_INVALIDARG;
        switch (n.kind) {
        case CommandNumber::R8:
            V_VT(slot) = VT_R8;
            V_R8(slot) = n.real;
            break;
        case CommandNumber::I1:
            V_VT(slot) = VT_I1;
            V_I1(slot) = (CHAR)n.integer;
            break;
        case CommandNumber::I2:
            V_VT(slot) = VT_I2;
            V_I2(slot) = (SHORT)n.integer;
            break;
        case CommandNumber::I4:
            V_VT(slot) = VT_I4;
            V_I4(slot) = (LONG)n.integer;
            break;
        case CommandNumber::I8:
            V_VT(slot) = VT_I8;
            V_I8(slot) = n.integer;
            break;
        }
    }
    return S_OK;
}

// Applies "byref" / "as <type>" to a parsed value in `slot`.
HRESULT FinishArgument(VARIANT* slot, bool byref, VARTYPE declared, bool autoComObject) {
    // With no "as" word, the declared type is the parsed type. So "byref" alone gives a reference
    // of the width the literal parsed as.
    VARTYPE own = V_VT(slot);
    if (!declared) declared = own;
    // byref: the integer value is taken as an address. The slot becomes a reference of the
    // declared type to that address, and nothing is dereferenced here.
    if (byref) {
        if (!IsIntegerType(own)) return E_INVALIDARG;
        void* address = (void*)(uintptr_t)IntegerOf(*slot);
        V_VT(slot) = (VARTYPE)(declared | VT_BYREF);
        V_BYREF(slot) = address;
        return S_OK;
    }
    // Object types: the integer is a pointer, with 0 meaning Nothing. When CommandTypeWord flagged
    // an AutoCom object, the integer is a record and its Dispatch is passed. The AddRef is
    // balanced by the VariantClear in AutoCom_DisposeStatement.
    if (declared == VT_DISPATCH || declared == VT_UNKNOWN) {
        if (!IsIntegerType(own)) return E_INVALIDARG;
        uintptr_t address = (uintptr_t)IntegerOf(*slot);
        IUnknown* pointer = nullptr;
        if (address) { // 0 passes Nothing; it is never an address
            if (declared == VT_DISPATCH && autoComObject)
                pointer = ((AutoComObject*)address)->Dispatch;
            else
                pointer = (IUnknown*)address;
        }
        if (pointer) pointer->AddRef();
        V_VT(slot) = declared;
        if (declared == VT_DISPATCH)
            V_DISPATCH(slot) = (IDispatch*)pointer;
        else
            V_UNKNOWN(slot) = pointer;
        return S_OK;
    }
    // VT_VARIANT: the integer is the address of a VARIANT that is deep-copied into the slot. An
    // address of 0 leaves the slot holding the integer 0.
    if (declared == VT_VARIANT) {
        if (!IsIntegerType(own)) return E_INVALIDARG;
        uintptr_t address = (uintptr_t)IntegerOf(*slot);
        if (!address) return S_OK;
        VariantInit(slot);
        HRESULT hr = VariantCopy(slot, (VARIANT*)address);
        if (FAILED(hr)) VariantInit(slot);
        return hr;
    }
    // Other declared types are coerced in place. For example, the quoted value '12' with a
    // declared VT_R8 becomes the double 12.0. On failure the slot is emptied, so the caller has
    // nothing to clear.
    if (declared != own) {
        HRESULT hr = VariantChangeType(slot, slot, VARIANT_LOCALBOOL, declared);
        if (FAILED(hr)) {
            VariantClear(slot);
            VariantInit(slot);
        }
        return hr;
    }
    return S_OK;
}

// Per-thread scratch of the parser: the tokens, and one statement and a few
// argument blocks kept for reuse, since most calls parse a one-off command.
struct ParserScratch {
    // Token storage reused by AutoCom_PrepareStatement on this thread, so tokenising does not
    // allocate fresh buffers on every call.
    CommandTokens tokens;
    // At most one statement and four argument blocks are kept; more are freed.
    AutoComStatement* spareStatement = nullptr;
    VARIANT* spareBlocks[4] = {};
    int spareBlockCount = 0;
    // Member names given back by disposed statements, made by AutoCom_MakeBSTR.
    BSTR spareNames[8] = {};
    ParserScratch() { InterlockedIncrement(&ParserScratchCount); }
    ~ParserScratch() {
        free(spareStatement);
        for (int i = 0; i < spareBlockCount; ++i) free(spareBlocks[i]);
        for (BSTR& b : spareNames) SysFreeString(b);
        InterlockedDecrement(&ParserScratchCount);
    }
};

// The scratch lives on the heap, found through a fiber-local slot whose
// callback frees it when its thread ends (threads of any kind). A
// thread_local with a destructor would not do: this toolchain emulates it,
// and its storage can be gone before the destructor runs.
void WINAPI FreeParserScratch(void* scratch) { delete static_cast<ParserScratch*>(scratch); }

// The static local is initialised once in a thread-safe way. If FlsAlloc fails, the slot stays
// FLS_OUT_OF_INDEXES and every thread then parses without scratch.
DWORD ScratchSlot() {
    static const DWORD slot = FlsAlloc(FreeParserScratch);
    return slot;
}

// Null when the slot or the scratch cannot be had: the parser then works
// without keeping anything.
ParserScratch* ThreadScratch() {
    // The scratch is created lazily on a thread's first parse. If FlsSetValue fails, the new
    // scratch is deleted, so nothing is left that the slot's callback could not free.
    const DWORD slot = ScratchSlot();
    if (slot == FLS_OUT_OF_INDEXES) return nullptr;
    auto* scratch = static_cast<ParserScratch*>(FlsGetValue(slot));
    if (!scratch) {
        scratch = new (std::nothrow) ParserScratch();
        if (scratch && !FlsSetValue(slot, scratch)) {
            delete scratch;
            scratch = nullptr;
        }
    }
    return scratch;
}

// A reused statement is zeroed to match calloc, so its counts and pointers start at 0 like a fresh
// one.
AutoComStatement* AllocStatement(ParserScratch* scratch) {
    if (AutoComStatement* s = scratch ? scratch->spareStatement : nullptr) {
        scratch->spareStatement = nullptr;
        memset(s, 0, sizeof(*s));
        return s;
    }
    return (AutoComStatement*)calloc(1, sizeof(AutoComStatement));
}

// Only one spare is kept; a second statement given back while the spare is taken is freed.
void FreeStatementMemory(ParserScratch* scratch, AutoComStatement* s) {
    if (scratch && !scratch->spareStatement)
        scratch->spareStatement = s;
    else
        free(s);
}

// A block holds AutoComMaxArgs VARIANTs. Zeroing makes each one VT_EMPTY, which is the state
// ParseValue expects on entry.
VARIANT* AllocBlock(ParserScratch* scratch) {
    if (scratch && scratch->spareBlockCount > 0) {
        VARIANT* b = scratch->spareBlocks[--scratch->spareBlockCount];
        memset(b, 0, sizeof(VARIANT) * AutoComMaxArgs);
        return b;
    }
    return (VARIANT*)calloc(AutoComMaxArgs, sizeof(VARIANT));
}

// At most four blocks are kept; further ones are freed.
void FreeBlock(ParserScratch* scratch, VARIANT* b) {
    if (scratch && scratch->spareBlockCount < 4)
        scratch->spareBlocks[scratch->spareBlockCount++] = b;
    else
        free(b);
}

// Names are kept only while the hook is the layer's own: then a kept name of
// the same text is what the hook would make. Another hook sees every name.
bool KeepsMemberNames() { return MakeBSTRHook == AutoCom_MakeBSTR; }

// A member name BSTR: one given back by an earlier statement when it has the
// same text, else a new one.
BSTR MakeMemberName(ParserScratch* scratch, std::wstring_view name) {
    // Reuse is skipped when the hook is foreign, so such a hook is called for every name.
    if (scratch && KeepsMemberNames()) {
        for (BSTR& b : scratch->spareNames) {
            // The UINT before a BSTR's characters holds its length in bytes. Dividing by
            // sizeof(wchar_t) gives the character count; a kept "Open" holds 8, which is 4
            // characters, and then wmemcmp compares the text.
            if (b && (reinterpret_cast<const UINT*>(b)[-1] / sizeof(wchar_t)) == name.size() &&
                wmemcmp(b, name.data(), name.size()) == 0) {
                BSTR found = b;
                // The kept entry is cleared, so the name is owned by one statement only and is not
                // freed twice.
                b = nullptr;
                return found;
            }
        }
    }
    // Copied into a std::wstring because a string_view need not end with a NUL, which MakeBSTR
    // needs.
    std::wstring text(name);
    return MakeBSTR(text.c_str());
}

void GiveBackMemberName(ParserScratch* scratch, BSTR name) {
    // Without scratch there is nowhere to keep the name, so it is freed.
    if (!scratch) {
        SysFreeString(name);
        return;
    }
    // The hook was replaced: names made by the earlier hook are dropped, together with this one,
    // so none of them is handed out again.
    if (!KeepsMemberNames()) {
        for (BSTR& b : scratch->spareNames) {
            SysFreeString(b);
            b = nullptr;
        }
        SysFreeString(name);
        return;
    }
    for (BSTR& b : scratch->spareNames) {
        if (!b) {
            b = name;
            return;
        }
    }
    // All eight entries are in use, so entry 0 is evicted and freed to make room for the newest
    // name.
    SysFreeString(scratch->spareNames[0]);
    scratch->spareNames[0] = name;
}

} // namespace

HRESULT AutoCom_ParseSubCall(AutoComStatement* statement, int subCall, const CommandTokens& tokens) {
    const int index = subCall - 1;
    // The block is allocated and stored in the statement before any token is read, so
    // AutoCom_DisposeStatement frees it even if parsing fails midway.
    ParserScratch* scratch = ThreadScratch(); // one lookup per sub-call
    VARIANT* block = AllocBlock(scratch);
    if (!block) return E_OUTOFMEMORY;
    statement->ArgBlock[index] = block;
    statement->ArgCount[index] = 0;
    const CommandSubCallTokens& s = tokens.SubCall(subCall);

    // Grammar: a name, optionally "(" with comma-separated arguments and ")", then optionally "="
    // and a value. "Item(1, 'x') = 5" runs Name, Open, Argument, Separator, Argument, Closed,
    // Separator, Argument, giving three arguments.
    enum State { Start, Name, Open, Argument, Closed, Separator } state = Start;
    bool inside = false;
    for (int t = 0; t < s.TokenCount; ++t) {
        std::wstring_view tok = s.Token[t];
        bool isOpen = tok == L"(", isClose = tok == L")", isComma = tok == L",", isEquals = tok == L"=";
        if (state == Start) {
            // The first token must be a member name, not punctuation.
            if (isOpen || isClose || isComma || isEquals) return E_INVALIDARG;
            statement->MemberName[index] = MakeMemberName(scratch, tok);
            if (!statement->MemberName[index]) return E_OUTOFMEMORY;
            state = Name;
            continue;
        }
        if (isOpen) {
            // An opening parenthesis is accepted only right after the name, as the second token.
            if (t != 1) return E_INVALIDARG;
            state = Open;
            inside = true;
        } else if (isClose) {
            if (state != Open && state != Argument) return E_INVALIDARG;
            state = Closed;
            inside = false;
        } else if (isEquals) {
            if (state != Name && state != Closed) return E_INVALIDARG;
            state = Separator;
        } else if (isComma) {
            // A comma is accepted only inside the parentheses and only after an argument.
            if (state != Argument || !inside) return E_INVALIDARG;
            state = Separator;
        } else {
            // A value is accepted only after "(", a comma or "=".
            if (state != Open && state != Separator) return E_INVALIDARG;
            LONG count = statement->ArgCount[index];
            if (count >= AutoComMaxArgs) return E_OUTOFMEMORY;
            // Arguments fill the block from its end backwards, so the last one written is first in
            // memory. This is the reverse order that IDispatch expects in rgvarg, and it places
            // the value after "=" at rgvarg[0].
            VARIANT* slot = &block[AutoComMaxArgs - 1 - count];
            HRESULT hr = ParseValue(tok, slot);
            if (FAILED(hr)) return hr;
            // Modifiers: "byref", then "as" and a type word, then "byref" again.
            bool byref = false, autoComObject = false;
            VARTYPE declared = 0;
            // Modifiers are read in a fixed order: "byref", then "as" with a type word, then
            // "byref" again. The loop index is advanced past every token consumed.
            if (t + 1 < s.TokenCount && TokenIs(s.Token[t + 1], "byref")) {
                byref = true;
                ++t;
            }
            if (t + 1 < s.TokenCount && TokenIs(s.Token[t + 1], "as")) {
                // A missing or unknown type word clears the already-parsed value before failing,
                // so the slot holds nothing the statement would lose track of.
                if (t + 2 >= s.TokenCount || !(declared = CommandTypeWord(s.Token[t + 2], &autoComObject))) {
                    VariantClear(slot);
                    return E_INVALIDARG;
                }
                t += 2;
            }
            if (t + 1 < s.TokenCount && TokenIs(s.Token[t + 1], "byref")) {
                byref = true;
                ++t;
            }
            hr = FinishArgument(slot, byref, declared, autoComObject);
            if (FAILED(hr)) {
                VariantClear(slot);
                VariantInit(slot);
                return hr;
            }
            // The count rises only after the argument is fully built. A failed slot has just been
            // cleared, and disposal clears exactly the counted slots.
            statement->ArgCount[index] = count + 1;
            state = Argument;
        }
    }
    return S_OK;
}

void AutoCom_DisposeStatement(AutoComStatement* statement) {
    if (!statement) return;
    ParserScratch* scratch = ThreadScratch();
    // Bounded by AutoComMaxSubCalls as well as by SubCallCount. A sub-call that failed during
    // parsing still has its name and block released here.
    for (LONG i = 0; i < statement->SubCallCount && i < AutoComMaxSubCalls; ++i) {
        if (statement->MemberName[i]) GiveBackMemberName(scratch, statement->MemberName[i]);
        if (VARIANT* block = statement->ArgBlock[i]) {
            // Only the counted slots, which sit at the end of the block, hold values; the rest are
            // still VT_EMPTY.
            for (LONG k = 0; k < statement->ArgCount[i]; ++k) VariantClear(&block[AutoComMaxArgs - 1 - k]);
            FreeBlock(scratch, block);
        }
    }
    FreeStatementMemory(scratch, statement);
}

int AutoCom_FreeStatement(AutoComStatement* statement) {
    AutoCom_DisposeStatement(statement);
    // Freeing always records S_OK and returns 0.
    AutoCom_SetError(S_OK, 0, L"");
    return 0;
}

HRESULT AutoCom_PrepareStatement(const wchar_t* command, AutoComStatement** out) {
    // `*out` is nulled first, so every failure leaves the caller with null.
    if (out) *out = nullptr;
    if (!command || !*command || !out) return E_INVALIDARG;
    ParserScratch* scratch = ThreadScratch();
    auto* statement = AllocStatement(scratch);
    if (!statement) return E_OUTOFMEMORY;
    CommandTokens ownTokens; // stays empty when the thread has its scratch
    CommandTokens& tokens = scratch ? scratch->tokens : ownTokens;
    // Sub-calls are numbered from 1 up to the returned count. A count of 0 means the command held
    // nothing to invoke.
    int count = AutoCom_TokenizeCommand(command, CommandDelimiters, tokens);
    if (count == 0) {
        FreeStatementMemory(scratch, statement);
        return E_INVALIDARG;
    }
    // Set before parsing, so disposing a half-parsed statement reaches every sub-call that
    // received a name or block.
    statement->SubCallCount = count;
    for (int n = 1; n <= count; ++n) {
        HRESULT hr = AutoCom_ParseSubCall(statement, n, tokens);
        if (FAILED(hr)) {
            AutoCom_DisposeStatement(statement);
            return hr;
        }
    }
    *out = statement;
    return S_OK;
}

// ---------------------------------------------------------------------------
// Invocation.

void AutoCom_HandleException(EXCEPINFO& excep) {
    // The deferred fill-in runs first, so the text fields are present before they are read. The
    // description is recorded with flag 1, and then all three strings are freed and nulled.
    if (excep.pfnDeferredFillIn) excep.pfnDeferredFillIn(&excep);
    if (excep.bstrSource) SysFreeString(excep.bstrSource);
    AutoCom_SetError(DISP_E_EXCEPTION, 1, excep.bstrDescription ? excep.bstrDescription : L"");
    if (excep.bstrDescription) SysFreeString(excep.bstrDescription);
    if (excep.bstrHelpFile) SysFreeString(excep.bstrHelpFile);
    excep.bstrSource = excep.bstrDescription = excep.bstrHelpFile = nullptr;
}

HRESULT AutoCom_InvokeMember(AutoComObject* obj, WORD flags, VARIANT* result, IDispatch* dispatch, int subCall,
                             AutoComStatement* statement) {
    (void)obj;
    // `obj` is not used. The sub-call number must lie in 1..SubCallCount.
    if (!dispatch || !statement || subCall < 1 || subCall > statement->SubCallCount) return E_POINTER;
    const int index = subCall - 1;
    DISPID id = DISPID_UNKNOWN;
    LPOLESTR name = statement->MemberName[index];
    // The name is looked up on each call, since the same statement can be run against different
    // objects.
    HRESULT hr = dispatch->GetIDsOfNames(IID_NULL, &name, 1, kLocale, &id);
    if (FAILED(hr)) return hr;
    DISPPARAMS params = {nullptr, nullptr, 0, 0};
    LONG count = statement->ArgCount[index];
    if (count > 0) {
        // The arguments are the filled tail of the block. With count 2, rgvarg starts at
        // block[AutoComMaxArgs - 2] and rgvarg[0] is the last argument parsed.
        params.rgvarg = statement->ArgBlock[index] + (AutoComMaxArgs - count);
        params.cArgs = (UINT)count;
    }
    DISPID putId = DISPID_PROPERTYPUT;
    // Property puts need the single named DISPID_PROPERTYPUT. It names rgvarg[0], which is the
    // value written after "=".
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
        params.rgdispidNamedArgs = &putId;
        params.cNamedArgs = 1;
    }
    EXCEPINFO excep = {};
    UINT argErr = 0;
    hr = dispatch->Invoke(id, IID_NULL, kLocale, flags, &params, result, &excep, &argErr);
    if (hr == DISP_E_EXCEPTION) {
        AutoCom_HandleException(excep);
    } else { // a server may fill them on other codes too: give them back
        if (excep.bstrSource) SysFreeString(excep.bstrSource);
        if (excep.bstrDescription) SysFreeString(excep.bstrDescription);
        if (excep.bstrHelpFile) SysFreeString(excep.bstrHelpFile);
    }
    return hr;
}

namespace {

// VariantChangeType with VARIANT_LOCALBOOL, done directly for the plain
// integer-to-64-bit widening that most getters meet (same outcome, less cost).
HRESULT ChangeResultType(VARIANT* v, VARTYPE type) {
    // Fast paths for integer sources widening to VT_I8, all exactly representable. Other sources
    // and targets go to VariantChangeType.
    if (type == VT_I8) {
        switch (V_VT(v)) {
        case VT_I1:
            V_I8(v) = V_I1(v);
            V_VT(v) = VT_I8;
            return S_OK;
        case VT_UI1:
            V_I8(v) = V_UI1(v);
            V_VT(v) = VT_I8;
            return S_OK;
        case VT_I2:
            V_I8(v) = V_I2(v);
            V_VT(v) = VT_I8;
            return S_OK;
        case VT_UI2:
            V_I8(v) = V_UI2(v);
            V_VT(v) = VT_I8;
            return S_OK;
        case VT_I4:
            V_I8(v) = V_I4(v);
            V_VT(v) = VT_I8;
            return S_OK;
        case VT_UI4:
            V_I8(v) = V_UI4(v);
            V_VT(v) = VT_I8;
            return S_OK;
        case VT_INT:
            V_I8(v) = V_INT(v);
            V_VT(v) = VT_I8;
            return S_OK;
        case VT_UINT:
            V_I8(v) = V_UINT(v);
            V_VT(v) = VT_I8;
            return S_OK;
        default:
            break;
        }
    }
    return VariantChangeType(v, v, VARIANT_LOCALBOOL, type);
}

} // namespace

HRESULT AutoCom_InvokeChain(AutoComObject* obj, WORD flags, VARTYPE resultType, VARIANT* result, const wchar_t* command,
                            AutoComStatement* statement) {
    // Both the record and its dispatch pointer are required.
    if (!obj || !obj->Dispatch) return E_POINTER;
    AutoComStatement* own = nullptr;
    // Without a prepared statement, the command is parsed here and the statement is disposed at
    // the end.
    if (!statement) {
        HRESULT hr = AutoCom_PrepareStatement(command, &own);
        if (FAILED(hr)) return hr;
        statement = own;
    }
    HRESULT hr = S_OK;
    IDispatch* current = obj->Dispatch;
    // The reference is added so each step can release `current` the same way, whether it is the
    // record's pointer or a result.
    current->AddRef();
    const int last = statement->SubCallCount;
    // Every sub-call but the last is invoked as a method or getter and must yield an object. The
    // last one gets the caller's flags.
    for (int n = 1; n < last; ++n) {
        VARIANT v;
        VariantInit(&v);
        hr = AutoCom_InvokeMember(obj, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &v, current, n, statement);
        current->Release();
        current = nullptr;
        if (FAILED(hr)) {
            VariantClear(&v);
            break;
        }
        if (V_VT(&v) != VT_DISPATCH) {
            // Non-object results are coerced. For example, a VT_UNKNOWN result is queried for
            // IDispatch, and a failure ends the chain with that code.
            HRESULT conv = VariantChangeType(&v, &v, VARIANT_LOCALBOOL, VT_DISPATCH);
            if (FAILED(conv)) {
                VariantClear(&v);
                hr = conv;
                break;
            }
        }
        current = V_DISPATCH(&v); // reference taken over
        // An empty object ends the chain. For "Doc.Parent.Name" with Parent empty, the recorded
        // text is "The 'Parent' property returned a NULL object!". The -1 return tells callers to
        // keep that record rather than overwrite it.
        if (!current) {
            std::wstring text = L"The '";
            text += statement->MemberName[n - 1];
            text += L"' property returned a NULL object!";
            AutoCom_SetError(S_FALSE, 0, text.c_str());
            hr = (HRESULT)-1;
            break;
        }
    }
    // `current` is null here only when the loop broke, so the last member is invoked only if every
    // earlier step succeeded.
    if (current) {
        hr = AutoCom_InvokeMember(obj, flags, result, current, last, statement);
        current->Release();
        // A resultType of 0 leaves the server's type unchanged; a failed conversion becomes the
        // chain's result.
        if (SUCCEEDED(hr) && result && resultType && V_VT(result) != resultType)
            hr = ChangeResultType(result, resultType);
    }
    if (own) AutoCom_DisposeStatement(own);
    return hr;
}

namespace {

// A prepared statement takes precedence; the command text matters only when no statement is given.
bool NoCommand(const wchar_t* command, AutoComStatement* statement) { return !statement && (!command || !*command); }

HRESULT InvokeWithFlags(AutoComObject* obj, WORD flags, const wchar_t* command, AutoComStatement* statement) {
    HRESULT hr =
        NoCommand(command, statement) ? E_INVALIDARG : AutoCom_InvokeChain(obj, flags, 0, nullptr, command, statement);
    // -1 becomes S_FALSE, and the null-object message set in the chain is kept instead of being
    // overwritten.
    if (hr == (HRESULT)-1) return S_FALSE;
    AutoCom_SetError(hr, 0, L"");
    return hr;
}

HRESULT ObjInvoke(AutoComObject* obj, const wchar_t* command, AutoComStatement* statement) {
    return InvokeWithFlags(obj, DISPATCH_METHOD, command, statement);
}
HRESULT ObjSetProperty(AutoComObject* obj, const wchar_t* command, AutoComStatement* statement) {
    return InvokeWithFlags(obj, DISPATCH_PROPERTYPUT, command, statement);
}
HRESULT ObjSetPropertyRef(AutoComObject* obj, const wchar_t* command, AutoComStatement* statement) {
    return InvokeWithFlags(obj, DISPATCH_PROPERTYPUTREF, command, statement);
}

// Runs a getter's chain into `v`; records every code but -1.
HRESULT Get(AutoComObject* obj, VARTYPE type, VARIANT& v, const wchar_t* command, AutoComStatement* statement) {
    // `v` is initialised first, so the VariantClear below and in the callers is always well
    // defined.
    VariantInit(&v);
    HRESULT hr = NoCommand(command, statement)
                     ? E_INVALIDARG
                     : AutoCom_InvokeChain(obj, DISPATCH_METHOD | DISPATCH_PROPERTYGET, type, &v, command, statement);
    // The value is cleared on failure and on -1, so callers read it only after a success.
    if (FAILED(hr) || hr == (HRESULT)-1) VariantClear(&v);
    return hr;
}

void Record(HRESULT hr) {
    // -1 already recorded its own message, so every other code is recorded here.
    if (hr != (HRESULT)-1) AutoCom_SetError(hr, 0, L"");
}

LONG ObjGetDate(AutoComObject* obj, const wchar_t* command, AutoComStatement* statement) {
    VARIANT v;
    HRESULT hr = Get(obj, VT_DATE, v, command, statement);
    LONG seconds = 0;
    if (SUCCEEDED(hr) && hr != (HRESULT)-1) {
        // Days are shifted and scaled to seconds. For example, a date of 25570.5 gives 1.5 days,
        // which is 129600 seconds.
        double s = std::nearbyint((V_DATE(&v) + (-25569.0)) * 86400.0); // ties to even
        if (s >= -2147483648.0 && s <= 2147483647.0)
            seconds = (LONG)s;
        else
            hr = DISP_E_OVERFLOW; // beyond 32-bit seconds: failure value 0
    }
    VariantClear(&v);
    Record(hr);
    return seconds;
}

long long ObjGetInteger(AutoComObject* obj, const wchar_t* command, AutoComStatement* statement) {
    VARIANT v;
    HRESULT hr = Get(obj, VT_I8, v, command, statement);
    // Failure returns 0; callers tell it apart from a real 0 through the recorded error.
    long long value = (SUCCEEDED(hr) && hr != (HRESULT)-1) ? V_I8(&v) : 0;
    VariantClear(&v);
    Record(hr);
    return value;
}

void* ObjGetObject(AutoComObject* obj, const wchar_t* command, AutoComStatement* statement, VARTYPE type) {
    // Any type other than VT_DISPATCH is treated as VT_UNKNOWN.
    if (type != VT_DISPATCH) type = VT_UNKNOWN;
    VARIANT v;
    HRESULT hr = Get(obj, type, v, command, statement);
    void* out = nullptr;
    if (SUCCEEDED(hr) && hr != (HRESULT)-1) {
        if (type == VT_DISPATCH) {
            if (V_DISPATCH(&v)) {
                // The dispatch reference moves into a new counted record. Emptying the VARIANT
                // stops VariantClear from releasing it. If the record cannot be made, VariantClear
                // releases it and E_OUTOFMEMORY is recorded.
                AutoComObject* wrapped = AutoCom_NewObject(V_DISPATCH(&v));
                if (wrapped) {
                    V_VT(&v) = VT_EMPTY; // reference taken over
                    out = wrapped;
                } else {
                    hr = E_OUTOFMEMORY;
                }
            } else {
                // An empty dispatch returns early with S_FALSE and this message, skipping Record
                // so the message is not overwritten.
                VariantClear(&v);
                AutoCom_SetError(S_FALSE, 0, L"The property returned a NULL object!");
                return nullptr;
            }
        } else {
            // Unknown results are returned as raw pointers and may be null; the reference passes
            // to the caller.
            out = V_UNKNOWN(&v);
            V_VT(&v) = VT_EMPTY; // the caller owns the reference
        }
    }
    VariantClear(&v);
    Record(hr);
    return out;
}

double ObjGetReal(AutoComObject* obj, const wchar_t* command, AutoComStatement* statement) {
    VARIANT v;
    HRESULT hr = Get(obj, VT_R8, v, command, statement);
    double value = (SUCCEEDED(hr) && hr != (HRESULT)-1) ? V_R8(&v) : 0.0;
    VariantClear(&v);
    Record(hr);
    return value;
}

std::wstring ObjGetString(AutoComObject* obj, const wchar_t* command, AutoComStatement* statement) {
    VARIANT v;
    HRESULT hr = Get(obj, VT_BSTR, v, command, statement);
    std::wstring value;
    // The BSTR is copied only up to its first NUL, and a null BSTR gives an empty string.
    if (SUCCEEDED(hr) && hr != (HRESULT)-1 && V_BSTR(&v)) value = V_BSTR(&v); // up to the first NUL
    VariantClear(&v);
    Record(hr);
    return value;
}

VARIANT* ObjGetVariant(AutoComObject* obj, const wchar_t* command, AutoComStatement* statement) {
    // The caller owns both the CoTaskMemAlloc memory and the VARIANT's contents. Type 0 asks Get
    // for no conversion.
    auto* v = (VARIANT*)CoTaskMemAlloc(sizeof(VARIANT));
    if (!v) {
        AutoCom_SetError(E_OUTOFMEMORY, 0, L"");
        return nullptr;
    }
    HRESULT hr = Get(obj, 0, *v, command, statement);
    // On failure or -1, Get has already cleared the VARIANT, so only the memory is freed here.
    if (FAILED(hr) || hr == (HRESULT)-1) {
        CoTaskMemFree(v);
        v = nullptr;
    }
    Record(hr);
    return v;
}

} // namespace
