#include "typelib/OleTypeLibAccess.h"

#include <windows.h>
#include <oleauto.h>

#include <malloc.h>

#include <csetjmp>

namespace TypeLibInfo {
namespace {

void AppendBstr(BSTR s, TextBuilder* text) {
    if (s) text->Append(s, SysStringLen(s));
    SysFreeString(s);
}

void FillChain(const TYPEDESC& desc, TypeChain* chain) {
    chain->clear();
    // A corrupted library must not keep us walking forever: the chain stops
    // when it is full.
    for (const TYPEDESC* t = &desc; t && chain->push_back(static_cast<short>(t->vt)); t = t->lptdesc)
        if (t->vt != VT_PTR) break;
}

// Loaders fault on some broken files instead of failing: Wine's breaks into
// the debugger on a truncated file, and damaged offsets make it read where
// nothing is mapped. A fault on this thread inside a guarded platform call
// makes that call fail, so the walk skips what it concerns and goes on.
// Guarded calls create no objects with destructors, so leaving them by a
// jump loses nothing of ours.
//
// The innermost guard of each thread lives in a TLS slot of the platform's
// own: the compiler's thread_local takes a lock on every access, and a
// description makes several guarded calls per member.
DWORD guardSlot = TLS_OUT_OF_INDEXES; // set once, before the handler is installed

std::jmp_buf* ActiveGuard() { return static_cast<std::jmp_buf*>(TlsGetValue(guardSlot)); }

LONG CALLBACK FailTheGuardedCall(EXCEPTION_POINTERS* info) {
    if (guardSlot == TLS_OUT_OF_INDEXES || !ActiveGuard()) return EXCEPTION_CONTINUE_SEARCH;
    switch (info->ExceptionRecord->ExceptionCode) {
    case EXCEPTION_BREAKPOINT:
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
    case EXCEPTION_IN_PAGE_ERROR:
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_STACK_OVERFLOW:
    case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_PRIV_INSTRUCTION: {
        std::jmp_buf* target = ActiveGuard();
        TlsSetValue(guardSlot, nullptr);
        std::longjmp(*target, static_cast<int>(info->ExceptionRecord->ExceptionCode == EXCEPTION_STACK_OVERFLOW) + 1);
    }
    default:
        return EXCEPTION_CONTINUE_SEARCH;
    }
}

// The slot of the guards, with the handler installed the first time.
DWORD GuardSlotOnce() {
    static const DWORD slot = [] {
        guardSlot = TlsAlloc();
        AddVectoredExceptionHandler(1, FailTheGuardedCall);
        return guardSlot;
    }();
    return slot;
}

// Runs `call` (which returns an HRESULT) under the guard; a fault gives E_FAIL.
template <class Call>
HRESULT Guarded(Call call) {
    const DWORD slot = GuardSlotOnce();
    std::jmp_buf here;
    std::jmp_buf* const outer = static_cast<std::jmp_buf*>(TlsGetValue(slot));
    volatile HRESULT hr = E_FAIL;
    const int fault = setjmp(here);
    if (fault == 0) {
        TlsSetValue(slot, &here);
        hr = call();
    } else if (fault == 2) {
        _resetstkoflw(); // re-arm the stack guard page that the overflow used up
    }
    TlsSetValue(slot, outer);
    return hr;
}

void GuardedRelease(IUnknown* p) {
    Guarded([p] {
        p->Release();
        return S_OK;
    });
}

} // namespace

bool OleTypeLibAccess::LoadTypeLib(const std::wstring& path, LibHandle* lib) {
    ITypeLib* loaded = nullptr;
    const wchar_t* file = path.c_str();
    // The half-built library of a load that faulted cannot be given back.
    const HRESULT hr = Guarded([file, &loaded] { return ::LoadTypeLib(file, &loaded); });
    if (hr != S_OK || !loaded) {
        if (hr == S_OK && loaded) GuardedRelease(loaded);
        return false;
    }
    *lib = Wrap(loaded);
    return true;
}

void OleTypeLibAccess::ReleaseTypeLib(LibHandle lib) { GuardedRelease(Lib(lib)); }

int OleTypeLibAccess::TypeInfoCount(LibHandle lib) {
    ITypeLib* tl = Lib(lib);
    volatile UINT count = 0;
    if (FAILED(Guarded([tl, &count] {
            count = tl->GetTypeInfoCount();
            return S_OK;
        })))
        return 0;
    return static_cast<int>(count);
}

bool OleTypeLibAccess::GetTypeInfo(LibHandle lib, int index, InfoHandle* info) {
    ITypeLib* tl = Lib(lib);
    ITypeInfo* ti = nullptr;
    if (FAILED(Guarded([tl, index, &ti] { return tl->GetTypeInfo(index, &ti); })) || !ti) return false;
    *info = reinterpret_cast<InfoHandle>(ti);
    return true;
}

bool OleTypeLibAccess::GetTypeInfoType(LibHandle lib, int index, int* kind) {
    ITypeLib* tl = Lib(lib);
    TYPEKIND k = TKIND_MAX;
    if (FAILED(Guarded([tl, index, &k] { return tl->GetTypeInfoType(index, &k); }))) return false;
    *kind = static_cast<int>(k);
    return true;
}

void OleTypeLibAccess::AppendTypeName(LibHandle lib, int index, TextBuilder* text) {
    ITypeLib* tl = Lib(lib);
    BSTR name = nullptr;
    if (FAILED(Guarded([tl, index, &name] { return tl->GetDocumentation(index, &name, nullptr, nullptr, nullptr); }))) {
        SysFreeString(name);
        return;
    }
    AppendBstr(name, text);
}

void OleTypeLibAccess::ReleaseTypeInfo(InfoHandle info) { GuardedRelease(Info(info)); }

bool OleTypeLibAccess::GetTypeAttr(InfoHandle info, bool withGuidText, TypeAttrData* attr) {
    ITypeInfo* ti = Info(info);
    TYPEATTR* ta = nullptr;
    if (FAILED(Guarded([ti, &ta] { return ti->GetTypeAttr(&ta); })) || !ta) return false;
    attr->guidText.clear();
    if (withGuidText) {
        LPOLESTR guid = nullptr;
        if (SUCCEEDED(StringFromCLSID(ta->guid, &guid)) && guid) attr->guidText = guid;
        CoTaskMemFree(guid);
    }
    attr->funcCount = ta->cFuncs;
    attr->varCount = ta->cVars;
    attr->implTypeCount = ta->cImplTypes;
    Guarded([ti, ta] {
        ti->ReleaseTypeAttr(ta);
        return S_OK;
    });
    return true;
}

// A description is read, copied out and given back under one guard (the
// copy reads the platform's memory too). When that faults after the read,
// the description is given back under a guard of its own.
bool OleTypeLibAccess::GetVarDesc(InfoHandle info, int index, VarDescData* var) {
    ITypeInfo* ti = Info(info);
    VARDESC* volatile held = nullptr;
    volatile bool copied = false;
    VARIANT text;
    VariantInit(&text);
    Guarded([&] {
        VARDESC* vd = nullptr;
        if (FAILED(ti->GetVarDesc(index, &vd)) || !vd) return E_FAIL;
        held = vd;
        var->memberId = vd->memid;
        var->varKind = vd->varkind;
        FillChain(vd->elemdescVar.tdesc, &var->type);
        var->hasValueText = false;
        var->valueText.clear();
        if (vd->varkind == VAR_CONST && vd->lpvarValue &&
            SUCCEEDED(VariantChangeType(&text, vd->lpvarValue, 0, VT_BSTR)) && V_VT(&text) == VT_BSTR) {
            var->hasValueText = true;
            if (V_BSTR(&text)) var->valueText.assign(V_BSTR(&text), SysStringLen(V_BSTR(&text)));
        }
        copied = true;
        ti->ReleaseVarDesc(vd);
        held = nullptr;
        return S_OK;
    });
    VariantClear(&text);
    if (VARDESC* vd = held)
        Guarded([ti, vd] {
            ti->ReleaseVarDesc(vd);
            return S_OK;
        });
    return copied;
}

bool OleTypeLibAccess::GetFuncDesc(InfoHandle info, int index, FuncDescData* func) {
    ITypeInfo* ti = Info(info);
    FUNCDESC* volatile held = nullptr;
    volatile bool copied = false;
    Guarded([&] {
        FUNCDESC* fd = nullptr;
        if (FAILED(ti->GetFuncDesc(index, &fd)) || !fd) return E_FAIL;
        held = fd;
        func->memberId = fd->memid;
        func->invokeKind = fd->invkind;
        FillChain(fd->elemdescFunc.tdesc, &func->result);
        const size_t paramCount = fd->lprgelemdescParam && fd->cParams > 0 ? static_cast<size_t>(fd->cParams) : 0;
        func->params.resize(paramCount);
        for (size_t k = 0; k < paramCount; ++k) {
            ParamData& p = func->params[k];
            p.flags = fd->lprgelemdescParam[k].paramdesc.wParamFlags;
            FillChain(fd->lprgelemdescParam[k].tdesc, &p.type);
        }
        copied = true;
        ti->ReleaseFuncDesc(fd);
        held = nullptr;
        return S_OK;
    });
    if (FUNCDESC* fd = held)
        Guarded([ti, fd] {
            ti->ReleaseFuncDesc(fd);
            return S_OK;
        });
    return copied;
}

void OleTypeLibAccess::GetNames(InfoHandle info, int memberId, int maxNames, NameList* names) {
    names->clear();
    if (maxNames <= 0) return;
    ITypeInfo* ti = Info(info);
    // Members have few parameters; longer lists take the heap.
    constexpr int kOnStack = 32;
    BSTR onStack[kOnStack] = {};
    std::vector<BSTR> onHeap;
    BSTR* slots = onStack;
    if (maxNames > kOnStack) {
        onHeap.assign(static_cast<size_t>(maxNames), nullptr);
        slots = onHeap.data();
    }
    UINT got = 0;
    const HRESULT hr = Guarded([ti, memberId, slots, maxNames, &got] {
        return ti->GetNames(memberId, slots, static_cast<UINT>(maxNames), &got);
    });
    if (SUCCEEDED(hr)) {
        for (UINT n = 0; n < got && n < static_cast<UINT>(maxNames); ++n)
            names->push_back(slots[n] ? std::wstring_view(slots[n], SysStringLen(slots[n])) : std::wstring_view());
    }
    for (int n = 0; n < maxNames; ++n) SysFreeString(slots[n]);
}

void OleTypeLibAccess::AppendMemberName(InfoHandle info, int memberId, TextBuilder* text) {
    ITypeInfo* ti = Info(info);
    BSTR name = nullptr;
    if (FAILED(Guarded(
            [ti, memberId, &name] { return ti->GetDocumentation(memberId, &name, nullptr, nullptr, nullptr); }))) {
        SysFreeString(name);
        return;
    }
    AppendBstr(name, text);
}

bool OleTypeLibAccess::GetRefTypeOfImplType(InfoHandle info, int index, unsigned long* refType) {
    ITypeInfo* ti = Info(info);
    HREFTYPE ref = 0;
    if (FAILED(Guarded([ti, index, &ref] { return ti->GetRefTypeOfImplType(index, &ref); }))) return false;
    *refType = ref;
    return true;
}

bool OleTypeLibAccess::GetRefTypeInfo(InfoHandle info, unsigned long refType, InfoHandle* ref) {
    ITypeInfo* ti = Info(info);
    ITypeInfo* target = nullptr;
    if (FAILED(Guarded([ti, refType, &target] { return ti->GetRefTypeInfo(refType, &target); })) || !target)
        return false;
    *ref = reinterpret_cast<InfoHandle>(target);
    return true;
}

bool OleTypeLibAccess::ReadFirstClassesValue(const std::wstring& keyPath, std::wstring* text) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, keyPath.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    wchar_t name[260];
    DWORD nameLen = 260;
    BYTE data[260];
    DWORD dataLen = sizeof data;
    DWORD type = REG_NONE;
    const LONG rc = RegEnumValueW(key, 0, name, &nameLen, nullptr, &type, data, &dataLen);
    RegCloseKey(key);
    // Only text values name a ProgID; the data need not end with a NUL.
    if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return false;
    if (dataLen > sizeof data) dataLen = sizeof data;
    const wchar_t* chars = reinterpret_cast<const wchar_t*>(data);
    size_t count = dataLen / sizeof(wchar_t);
    size_t end = 0;
    while (end < count && chars[end] != L'\0') ++end;
    text->assign(chars, end);
    return true;
}

} // namespace TypeLibInfo
