/*
 * Builds a type library file at run time that holds the odd cases the reader's tests need, and
 * writes or removes registry ProgID entries for its coclasses. WriteOddCaseLibrary creates the
 * file through ICreateTypeLib2 and borrows the IDispatch and IUnknown type infos from stdole2.tlb
 * as base interfaces. It then creates eleven types in a fixed order: two enumerations, a record,
 * two dispatch interfaces, a plain interface, a module and four coclasses. It lays each type out
 * and saves the file. TypeWriter appends the members of one type, and Descs keeps their type
 * descriptions alive during the add calls. Every failure passes through Fail, which leaves a
 * message in the caller's string and makes the function return false.
 */
#include "TestLibraryBuilder.h"

#include <windows.h>
#include <oleauto.h>

#include <cstdio>
#include <vector>

// Vtable offsets of a library made at run time are pointer-sized: it must say which.
#ifdef _WIN64
static const SYSKIND kSysKind = SYS_WIN64;
#else
static const SYSKIND kSysKind = SYS_WIN32;
#endif

namespace testlib {
namespace {

// Its first field has a zero low byte but its last byte is 1, so it equals no Guid(n); the types
// here use n from 0x10 to 0x43.
const GUID kLibId = {0x5a1e0000, 0x7e57, 0x4b1c, {0x9a, 0x11, 0, 0, 0, 0, 0, 0x01}};
// Puts n both into the low byte of the first field and into the last byte. For example, Guid(0x40)
// gives first field 0x5a1e0040 and last byte 0x40.
GUID Guid(unsigned char n) { return {0x5a1e0000u + n, 0x7e57, 0x4b1c, {0x9a, 0x11, 0, 0, 0, 0, 0, n}}; }

// CLSIDs of the coclasses, with the ProgIDs the registry gives them.
struct ClassEntry {
    // Passed to Guid to form the CLSID, so it must equal the n that WriteOddCaseLibrary gives the
    // matching coclass (0x40 to 0x43).
    unsigned char n;
    const wchar_t* progId;            // under "ProgID"
    const wchar_t* independentProgId; // under "VersionIndependentProgID"
};
// Circle and Square share one VersionIndependentProgID. Ghost is skipped by RegisterProgIds but
// still has its key deleted by UnregisterProgIds.
const ClassEntry kClasses[] = {
    {0x40, L"Velquin.Shape.1", L"Velquin.Shape"},   // Circle
    {0x41, L"Velquin.Shape.2", L"Velquin.Shape"},   // Square: the same ProgID
    {0x42, L"Velquin.Lonely.1", L"Velquin.Lonely"}, // Lonely
    {0x43, nullptr, nullptr},                       // Ghost: no registry entries
};

// Gives a key path relative to HKEY_CLASSES_ROOT, such as "CLSID\{...}" with the braced text from
// StringFromCLSID. It is empty if that conversion fails.
std::wstring ClsidKey(unsigned char n) {
    LPOLESTR text = nullptr;
    std::wstring key;
    if (SUCCEEDED(StringFromCLSID(Guid(n), &text))) key = std::wstring(L"CLSID\\") + text;
    CoTaskMemFree(text);
    return key;
}

// Formats the step name and the HRESULT as eight hex digits into *error, so error must not be
// null. It always returns false, which lets callers write "return fail(...)".
struct Fail {
    std::string* error;
    bool operator()(const char* step, HRESULT hr) const {
        char buf[160];
        std::snprintf(buf, sizeof buf, "%s failed: 0x%08lx", step, static_cast<unsigned long>(hr));
        *error = buf;
        return false;
    }
};

// Expands to a return from the enclosing function, so it needs a Fail named fail in scope and a
// bool return type. The do/while(0) lets it stand as a single statement.
#define CHECK_HR(step, call)                                                                                           \
    do {                                                                                                               \
        HRESULT hr_ = (call);                                                                                          \
        if (FAILED(hr_)) return fail(step, hr_);                                                                       \
    } while (0)

// Type descriptions that stay alive until the function or variable is added.
struct Param {
    const wchar_t* name; // nullptr: no name given
    USHORT flags;
    // Example: {VT_PTR, VT_PTR, VT_BSTR} describes a pointer to a pointer to a BSTR and becomes
    // three linked TYPEDESCs.
    std::vector<VARTYPE> chain; // VT_PTR entries point to the next one
    // Read by Descs::Make only when a VT_USERDEFINED entry is reached.
    HREFTYPE userType = 0;
    bool safeArrayOf = false; // chain[0] is VT_SAFEARRAY of chain[1]
    // Used only when flags include PARAMFLAG_FHASDEFAULT.
    VARIANT defaultValue{};
};

// Owns the TYPEDESC and PARAMDESCEX objects made for one Func call and deletes them when Func
// returns, after the add calls have used them.
class Descs {
public:
    // Links each new desc as the lptdesc of the one before while that one is VT_PTR or
    // VT_SAFEARRAY, and stops at the first other type. For example, {VT_PTR, VT_I4} gives a
    // pointer desc whose target is an I4 desc. With {VT_I4, VT_BSTR}, the BSTR is never read.
    TYPEDESC* Make(const std::vector<VARTYPE>& chain, HREFTYPE userType) {
        TYPEDESC* first = nullptr;
        TYPEDESC* prev = nullptr;
        for (VARTYPE vt : chain) {
            descs_.push_back(new TYPEDESC{});
            TYPEDESC* d = descs_.back();
            d->vt = vt;
            // hreftype shares storage with lptdesc, so it is set only for the type that ends the
            // chain.
            if (vt == VT_USERDEFINED) d->hreftype = userType;
            if (prev)
                prev->lptdesc = d;
            else
                first = d;
            prev = (vt == VT_PTR || vt == VT_SAFEARRAY) ? d : nullptr;
            // A non-pointer type ends the description, so any later entries are ignored.
            if (!prev) break;
        }
        return first;
    }
    ~Descs() {
        for (auto* d : descs_) delete d;
        for (auto* p : exs_) delete p;
    }
    // cBytes is set to the structure's size, and the variant is stored as given.
    PARAMDESCEX* Ex(const VARIANT& v) {
        exs_.push_back(new PARAMDESCEX{});
        exs_.back()->cBytes = sizeof(PARAMDESCEX);
        exs_.back()->varDefaultValue = v;
        return exs_.back();
    }

private:
    std::vector<TYPEDESC*> descs_;
    std::vector<PARAMDESCEX*> exs_;
};

// Wraps one ICreateTypeInfo. funcIndex_ and varIndex_ append members in call order and advance
// only when both the add call and the naming call succeed.
class TypeWriter {
public:
    TypeWriter(ICreateTypeInfo* cti, Fail fail) : cti_(cti), fail_(fail) {}

    // The names array starts with the function name and then the parameter names. A parameter with
    // a null name is left out, so only a trailing unnamed parameter keeps the other names in
    // place, as the property puts here use.
    bool Func(MEMBERID id, INVOKEKIND invoke, FUNCKIND funcKind, const wchar_t* name, std::vector<Param> params,
              std::vector<VARTYPE> result, HREFTYPE userType = 0) {
        // The local name lets CHECK_HR find fail.
        const Fail& fail = fail_;
        Descs descs;
        std::vector<ELEMDESC> elems(params.size());
        std::vector<LPOLESTR> names{const_cast<LPOLESTR>(name)};
        for (size_t k = 0; k < params.size(); ++k) {
            // The first TYPEDESC is copied into the element, but its lptdesc still points into
            // descs, which lives until this function returns.
            elems[k].tdesc = *descs.Make(params[k].chain, params[k].userType);
            elems[k].paramdesc.wParamFlags = params[k].flags;
            if (params[k].flags & PARAMFLAG_FHASDEFAULT)
                elems[k].paramdesc.pparamdescex = descs.Ex(params[k].defaultValue);
            if (params[k].name) names.push_back(const_cast<LPOLESTR>(params[k].name));
        }
        FUNCDESC fd{};
        fd.memid = id;
        fd.funckind = funcKind;
        fd.invkind = invoke;
        fd.callconv = CC_STDCALL;
        fd.cParams = static_cast<SHORT>(params.size());
        // A function without parameters passes null instead of the data of an empty vector.
        fd.lprgelemdescParam = elems.empty() ? nullptr : elems.data();
        // userType takes effect only when result ends in VT_USERDEFINED, as for Place.
        fd.elemdescFunc.tdesc = *descs.Make(result, userType);
        CHECK_HR("AddFuncDesc", cti_->AddFuncDesc(funcIndex_, &fd));
        CHECK_HR("SetFuncAndParamNames",
                 cti_->SetFuncAndParamNames(funcIndex_, names.data(), static_cast<UINT>(names.size())));
        ++funcIndex_;
        return true;
    }

    // Only a top-level vt is set, so variables cannot have pointer or user-defined types. value is
    // used only for VAR_CONST.
    bool Var(MEMBERID id, VARKIND kind, const wchar_t* name, VARTYPE vt, VARIANT* value = nullptr) {
        const Fail& fail = fail_;
        VARDESC vd{};
        vd.memid = id;
        vd.varkind = kind;
        vd.elemdescVar.tdesc.vt = vt;
        if (kind == VAR_CONST) vd.lpvarValue = value;
        CHECK_HR("AddVarDesc", cti_->AddVarDesc(varIndex_, &vd));
        CHECK_HR("SetVarName", cti_->SetVarName(varIndex_, const_cast<LPOLESTR>(name)));
        ++varIndex_;
        return true;
    }

    // v stays on the stack until Var has added the constant.
    bool ConstI4(MEMBERID id, const wchar_t* name, LONG value) {
        VARIANT v;
        V_VT(&v) = VT_I4;
        V_I4(&v) = value;
        return Var(id, VAR_CONST, name, VT_I4, &v);
    }

private:
    ICreateTypeInfo* cti_;
    Fail fail_;
    UINT funcIndex_ = 0;
    UINT varIndex_ = 0;
};

// Minimal owner that releases its pointer when destroyed. out() hands its address to calls that
// fill an interface pointer.
template <class T>
struct Com {
    T* p = nullptr;
    ~Com() {
        if (p) p->Release();
    }
    T** out() { return &p; }
    T* operator->() const { return p; }
};

// Flags default to in only; passing 0 gives a parameter with no direction flags.
Param In(const wchar_t* name, std::vector<VARTYPE> chain, USHORT flags = PARAMFLAG_FIN) {
    Param p;
    p.name = name;
    p.flags = flags;
    p.chain = std::move(chain);
    return p;
}

} // namespace

bool WriteOddCaseLibrary(const std::wstring& path, std::string* error) {
    Fail fail{error};
    // Removes an earlier file so CreateTypeLib2 starts from nothing.
    DeleteFileW(path.c_str());
    Com<ICreateTypeLib2> lib;
    CHECK_HR("CreateTypeLib2", CreateTypeLib2(kSysKind, path.c_str(), lib.out()));
    CHECK_HR("SetGuid", lib->SetGuid(kLibId));
    CHECK_HR("SetName", lib->SetName(const_cast<LPOLESTR>(L"VelquinOddCases")));
    CHECK_HR("SetVersion", lib->SetVersion(1, 0));
    CHECK_HR("SetLcid", lib->SetLcid(LOCALE_NEUTRAL));

    // A full path: a bare file name would also register the library.
    wchar_t system[MAX_PATH];
    GetSystemDirectoryW(system, MAX_PATH);
    const std::wstring stdolePath = std::wstring(system) + L"\\stdole2.tlb";
    Com<ITypeLib> stdole;
    // stdole2 supplies the IDispatch and IUnknown infos that the interfaces below take as their
    // bases.
    CHECK_HR("LoadTypeLib stdole2", LoadTypeLib(stdolePath.c_str(), stdole.out()));
    Com<ITypeInfo> dispatchInfo, unknownInfo;
    CHECK_HR("IDispatch info", stdole->GetTypeInfoOfGuid(IID_IDispatch, dispatchInfo.out()));
    CHECK_HR("IUnknown info", stdole->GetTypeInfoOfGuid(IID_IUnknown, unknownInfo.out()));

    auto create = [&](const wchar_t* name, TYPEKIND kind, unsigned char n, Com<ICreateTypeInfo>& out) {
        HRESULT hr = lib->CreateTypeInfo(const_cast<LPOLESTR>(name), kind, out.out());
        if (FAILED(hr)) return fail("CreateTypeInfo", hr);
        hr = out->SetGuid(Guid(n));
        if (FAILED(hr)) return fail("SetGuid of a type", hr);
        return true;
    };
    // Records base as a referenced type, adds it as implemented type number index, and marks it
    // default if asked.
    auto implement = [&](Com<ICreateTypeInfo>& cti, UINT index, ITypeInfo* base, bool isDefault) {
        HREFTYPE ref = 0;
        HRESULT hr = cti->AddRefTypeInfo(base, &ref);
        if (FAILED(hr)) return fail("AddRefTypeInfo", hr);
        hr = cti->AddImplType(index, ref);
        if (FAILED(hr)) return fail("AddImplType", hr);
        if (isDefault) {
            hr = cti->SetImplTypeFlags(index, IMPLTYPEFLAG_FDEFAULT);
            if (FAILED(hr)) return fail("SetImplTypeFlags", hr);
        }
        return true;
    };
    // Yields an ITypeInfo of a type still being built, so later types can refer to it: Point from
    // IOddTypes, IShape and IPlain from the coclasses.
    auto infoOf = [&](Com<ICreateTypeInfo>& cti, Com<ITypeInfo>& out) {
        HRESULT hr = cti->QueryInterface(IID_ITypeInfo, reinterpret_cast<void**>(out.out()));
        if (FAILED(hr)) return fail("QueryInterface ITypeInfo", hr);
        return true;
    };

    // 0: enumeration with a negative constant.
    Com<ICreateTypeInfo> shade;
    if (!create(L"Shade", TKIND_ENUM, 0x10, shade)) return false;
    {
        TypeWriter w(shade.p, fail);
        // shDark's value of -1 gives the enumeration its negative constant.
        if (!w.ConstI4(0x100, L"shLight", 0) || !w.ConstI4(0x101, L"shDark", -1)) return false;
    }
    // 1: enumeration with a blank name.
    Com<ICreateTypeInfo> blank;
    // The name is a single space.
    if (!create(L" ", TKIND_ENUM, 0x11, blank)) return false;
    {
        TypeWriter w(blank.p, fail);
        if (!w.ConstI4(0x110, L"blFirst", 5) || !w.ConstI4(0x111, L"blSecond", 6)) return false;
    }
    // 2: a user-defined type.
    Com<ICreateTypeInfo> point;
    if (!create(L"Point", TKIND_RECORD, 0x12, point)) return false;
    {
        TypeWriter w(point.p, fail);
        if (!w.Var(0x40000000, VAR_PERINSTANCE, L"X", VT_I4) || !w.Var(0x40000001, VAR_PERINSTANCE, L"Y", VT_I4))
            return false;
    }
    Com<ITypeInfo> pointInfo;
    if (!infoOf(point, pointInfo)) return false;

    // 3: dispatch interface that two coclasses implement.
    Com<ICreateTypeInfo> shape;
    if (!create(L"IShape", TKIND_DISPATCH, 0x20, shape) || !implement(shape, 0, dispatchInfo.p, false)) return false;
    {
        TypeWriter w(shape.p, fail);
        if (!w.Var(1, VAR_DISPATCH, L"Color", VT_I4) || !w.Var(2, VAR_DISPATCH, L"Label", VT_BSTR)) return false;
        if (!w.Func(3, INVOKE_FUNC, FUNC_DISPATCH, L"Move",
                    {In(L"dx", {VT_I4}), In(L"dy", {VT_PTR, VT_I4}, PARAMFLAG_FIN | PARAMFLAG_FOUT)}, {VT_VOID}))
            return false;
        // Member id 4 used for both get and put forms one read-write property, Name. Ids 6 and 6
        // below likewise form the indexed property Item.
        if (!w.Func(4, INVOKE_PROPERTYGET, FUNC_DISPATCH, L"Name", {}, {VT_BSTR})) return false;
        if (!w.Func(4, INVOKE_PROPERTYPUT, FUNC_DISPATCH, L"Name", {In(nullptr, {VT_BSTR})}, {VT_VOID})) return false;
        if (!w.Func(5, INVOKE_PROPERTYPUTREF, FUNC_DISPATCH, L"Owner", {In(nullptr, {VT_DISPATCH})}, {VT_VOID}))
            return false;
        if (!w.Func(6, INVOKE_PROPERTYGET, FUNC_DISPATCH, L"Item", {In(L"Index", {VT_I4})}, {VT_VARIANT})) return false;
        if (!w.Func(6, INVOKE_PROPERTYPUT, FUNC_DISPATCH, L"Item", {In(L"Index", {VT_I4}), In(nullptr, {VT_VARIANT})},
                    {VT_VOID}))
            return false;
    }
    Com<ITypeInfo> shapeInfo;
    if (!infoOf(shape, shapeInfo)) return false;

    // 4: dispatch interface that no coclass implements, with the odd types and flags.
    Com<ICreateTypeInfo> odd;
    if (!create(L"IOddTypes", TKIND_DISPATCH, 0x21, odd) || !implement(odd, 0, dispatchInfo.p, false)) return false;
    {
        TypeWriter w(odd.p, fail);
        HREFTYPE pointRef = 0;
        // The same reference serves the pointer parameter of Place and its result.
        CHECK_HR("AddRefTypeInfo Point", odd->AddRefTypeInfo(pointInfo.p, &pointRef));
        Param udt = In(L"where", {VT_PTR, VT_USERDEFINED});
        udt.userType = pointRef;
        // Has a default but no direction flag, unlike mode below, which is in, optional and has a
        // default.
        Param def = In(L"count", {VT_I4}, PARAMFLAG_FHASDEFAULT);
        V_VT(&def.defaultValue) = VT_I4;
        V_I4(&def.defaultValue) = 5;
        Param inOptDef = In(L"mode", {VT_I4}, PARAMFLAG_FIN | PARAMFLAG_FOPT | PARAMFLAG_FHASDEFAULT);
        V_VT(&inOptDef.defaultValue) = VT_I4;
        V_I4(&inOptDef.defaultValue) = 1;
        if (!w.Func(10, INVOKE_FUNC, FUNC_DISPATCH, L"Pointers",
                    {In(L"ppDisp", {VT_PTR, VT_PTR, VT_DISPATCH}), In(L"ppText", {VT_PTR, VT_PTR, VT_BSTR}),
                     In(L"pValue", {VT_PTR, VT_I4}, PARAMFLAG_FOUT)},
                    {VT_PTR, VT_I4}))
            return false;
        if (!w.Func(11, INVOKE_FUNC, FUNC_DISPATCH, L"Errors", {In(L"code", {VT_ERROR})}, {VT_ERROR})) return false;
        Param strings = In(L"names", {VT_SAFEARRAY, VT_BSTR});
        if (!w.Func(12, INVOKE_FUNC, FUNC_DISPATCH, L"Arrays", {strings}, {VT_SAFEARRAY, VT_VARIANT})) return false;
        if (!w.Func(13, INVOKE_FUNC, FUNC_DISPATCH, L"Place", {udt}, {VT_USERDEFINED}, pointRef)) return false;
        if (!w.Func(14, INVOKE_FUNC, FUNC_DISPATCH, L"Options",
                    {In(L"opt", {VT_VARIANT}, PARAMFLAG_FOPT),
                     In(L"inOpt", {VT_VARIANT}, PARAMFLAG_FIN | PARAMFLAG_FOPT), def, inOptDef,
                     In(L"plain", {VT_I2}, 0)},
                    {VT_BOOL}))
            return false;
        if (!w.Func(15, INVOKE_FUNC, FUNC_DISPATCH, L"Flags",
                    {In(L"locale", {VT_I4}, PARAMFLAG_FLCID),
                     In(L"result", {VT_PTR, VT_BSTR}, PARAMFLAG_FOUT | PARAMFLAG_FRETVAL)},
                    {VT_VOID}))
            return false;
    }

    // 5: plain interface, implemented by one coclass besides another interface.
    Com<ICreateTypeInfo> plain;
    if (!create(L"IPlain", TKIND_INTERFACE, 0x22, plain) || !implement(plain, 0, unknownInfo.p, false)) return false;
    {
        TypeWriter w(plain.p, fail);
        if (!w.Func(0x60010000, INVOKE_FUNC, FUNC_PUREVIRTUAL, L"Ping", {In(L"times", {VT_I2})}, {VT_HRESULT}))
            return false;
        if (!w.Func(0x60010001, INVOKE_FUNC, FUNC_PUREVIRTUAL, L"Count",
                    {In(L"value", {VT_PTR, VT_I4}, PARAMFLAG_FOUT | PARAMFLAG_FRETVAL)}, {VT_HRESULT}))
            return false;
    }
    Com<ITypeInfo> plainInfo;
    if (!infoOf(plain, plainInfo)) return false;

    // 6: module with constants and functions.
    Com<ICreateTypeInfo> helpers;
    if (!create(L"Helpers", TKIND_MODULE, 0x23, helpers)) return false;
    {
        TypeWriter w(helpers.p, fail);
        VARIANT greeting;
        V_VT(&greeting) = VT_BSTR;
        V_BSTR(&greeting) = SysAllocString(L"Hello");
        // The BSTR constant exercises a non-integer VAR_CONST.
        const bool ok = w.ConstI4(0x200, L"MaxItems", 100) && w.Var(0x201, VAR_CONST, L"Greeting", VT_BSTR, &greeting);
        // Frees the string on both the success and the failure path.
        VariantClear(&greeting);
        if (!ok) return false;
        if (!w.Func(0x60000000, INVOKE_FUNC, FUNC_STATIC, L"Twice", {In(L"value", {VT_I4})}, {VT_I4})) return false;
    }

    // 7-10: coclasses.
    struct CoClassDef {
        const wchar_t* name;
        unsigned char n;
        std::vector<ITypeInfo*> implements;
    };
    // The first interface each coclass lists becomes its default. Ghost implements none.
    const CoClassDef coClasses[] = {{L"Circle", 0x40, {shapeInfo.p}},
                                    {L"Square", 0x41, {shapeInfo.p}},
                                    {L"Lonely", 0x42, {plainInfo.p}},
                                    {L"Ghost", 0x43, {}}};
    std::vector<Com<ICreateTypeInfo>> classInfos(4);
    for (size_t c = 0; c < 4; ++c) {
        if (!create(coClasses[c].name, TKIND_COCLASS, coClasses[c].n, classInfos[c])) return false;
        for (size_t k = 0; k < coClasses[c].implements.size(); ++k)
            if (!implement(classInfos[c], static_cast<UINT>(k), coClasses[c].implements[k], k == 0)) return false;
    }

    // Every created type must be listed here, since each is laid out before SaveAllChanges writes
    // the file.
    ICreateTypeInfo* all[] = {shade.p,   blank.p,         point.p,         shape.p,         odd.p,          plain.p,
                              helpers.p, classInfos[0].p, classInfos[1].p, classInfos[2].p, classInfos[3].p};
    for (ICreateTypeInfo* cti : all) CHECK_HR("LayOut", cti->LayOut());
    CHECK_HR("SaveAllChanges", lib->SaveAllChanges());
    return true;
}

// Clears earlier keys first, then writes ProgID and VersionIndependentProgID keys for each class
// that has them. On the first registry error it returns false with the error code, and keys
// written so far stay.
bool RegisterProgIds(std::string* error) {
    UnregisterProgIds();
    for (const ClassEntry& c : kClasses) {
        if (!c.independentProgId) continue;
        const std::wstring base = ClsidKey(c.n);
        const std::pair<const wchar_t*, const wchar_t*> values[] = {
            {L"\\ProgID", c.progId}, {L"\\VersionIndependentProgID", c.independentProgId}};
        for (const auto& v : values) {
            HKEY key = nullptr;
            const std::wstring path = base + v.first;
            LONG rc =
                RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
            if (rc == ERROR_SUCCESS) {
                rc = RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(v.second),
                                    static_cast<DWORD>((wcslen(v.second) + 1) * sizeof(wchar_t)));
                RegCloseKey(key);
            }
            if (rc != ERROR_SUCCESS) {
                *error = "registry write failed: " + std::to_string(rc);
                return false;
            }
        }
    }
    return true;
}

void UnregisterProgIds() {
    // Deletes the whole CLSID key tree of all four classes, Ghost included. Results are ignored,
    // so keys that are already missing do no harm.
    for (const ClassEntry& c : kClasses) RegDeleteTreeW(HKEY_CLASSES_ROOT, ClsidKey(c.n).c_str());
}

} // namespace testlib
