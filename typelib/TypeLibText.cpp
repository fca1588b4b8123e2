// Text building of the type library description, over TypeLibAccess only
// (no Windows headers here, so it runs against plain fakes as well).
#include "typelib/TypeLibInfo.h"
#include "common/Text.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace TypeLibInfo {
namespace {

// Gives a handle back on every path out of a scope.
class LibRef {
public:
    LibRef(TypeLibAccess& api, LibHandle lib) : api_(api), lib_(lib) {}
    ~LibRef() {
        if (lib_) api_.ReleaseTypeLib(lib_);
    }
    LibRef(const LibRef&) = delete;
    LibRef& operator=(const LibRef&) = delete;

private:
    TypeLibAccess& api_;
    LibHandle lib_;
};

class InfoRef {
public:
    explicit InfoRef(TypeLibAccess& api) : api_(api) {}
    ~InfoRef() {
        if (info_) api_.ReleaseTypeInfo(info_);
    }
    InfoRef(const InfoRef&) = delete;
    InfoRef& operator=(const InfoRef&) = delete;
    InfoHandle* out() { return &info_; }
    InfoHandle get() const { return info_; }
    // Hands the reference on to the caller.
    InfoHandle release() {
        InfoHandle info = info_;
        info_ = nullptr;
        return info;
    }

private:
    TypeLibAccess& api_;
    InfoHandle info_ = nullptr;
};

using namespace std::string_view_literals;

// Only the first flag bit that is set is shown; an in-out parameter is "[in]".
std::wstring_view FlagText(unsigned flags) {
    static constexpr std::pair<unsigned, std::wstring_view> kFlags[] = {
        {0x1, L"[in]"sv},   {0x2, L"[out]"sv},         {0x4, L"[lcid]"sv},        {0x8, L"[retval]"sv},
        {0x10, L"[opt]"sv}, {0x20, L"[hasdefault]"sv}, {0x40, L"[hascustdata]"sv}};
    for (const auto& f : kFlags)
        if (flags & f.first) return f.second;
    return {};
}

int OwnCode(const TypeChain& chain) { return chain.empty() ? 0 : chain.front(); }

// A pointer parameter shows the first code along its chain that is no pointer.
int ParamCode(const TypeChain& chain) {
    int k = 0;
    while (k + 1 < chain.size() && chain[k] == TypeCodePtr) ++k;
    return chain.empty() ? 0 : chain[k];
}

// Empty for an invocation kind that the text cannot name.
std::wstring_view InvokePrefix(int invokeKind) {
    switch (invokeKind) {
    case InvokeFunc:
        return L"Method "sv;
    case InvokePropertyGet:
        return L"Property Get "sv;
    case InvokePropertyPut:
    case InvokePropertyPutRef:
        return L"Property Set "sv;
    default:
        return {};
    }
}

// " As " + name of the code, or " Unknown".
std::wstring_view TypeText(int code) {
    switch (code) {
    case 0:
        return L" As Empty"sv;
    case 1:
        return L" As Null"sv;
    case 2:
        return L" As I2"sv;
    case 3:
        return L" As I4"sv;
    case 4:
        return L" As R4"sv;
    case 5:
        return L" As R8"sv;
    case 6:
        return L" As CY"sv;
    case 7:
        return L" As Date"sv;
    case 8:
        return L" As BStr"sv;
    case 9:
        return L" As IDispatch"sv;
    case 11:
        return L" As Bool"sv;
    case 12:
        return L" As Variant"sv;
    case 13:
        return L" As IUnknown"sv;
    case 14:
        return L" As Decimal"sv;
    case 16:
        return L" As I1"sv;
    case 17:
        return L" As UI1"sv;
    case 18:
        return L" As UI2"sv;
    case 19:
        return L" As UI4"sv;
    case 20:
        return L" As I8"sv;
    case 21:
        return L" As UI8"sv;
    case 22:
        return L" As Int"sv;
    case 23:
        return L" As UInt"sv;
    case 24:
        return L" As Void"sv;
    case 25:
        return L" As hResult"sv;
    case 26:
        return L" As Ptr"sv;
    case 27:
        return L" As SafeArray"sv;
    case 28:
        return L" As CArray"sv;
    case 29:
        return L" As UserDefined"sv;
    case 30:
        return L" As lpStr"sv;
    case 31:
        return L" As lpWStr"sv;
    case 36:
        return L" As Record"sv;
    case 64:
        return L" As FileTime"sv;
    case 65:
        return L" As BLOB"sv;
    case 66:
        return L" As Stream"sv;
    case 67:
        return L" As Storage"sv;
    case 68:
        return L" As StreamedObject"sv;
    case 69:
        return L" As StoredObject"sv;
    case 70:
        return L" As BlobObject"sv;
    case 71:
        return L" As CF"sv;
    case 72:
        return L" As CLSID"sv;
    case 0x1000:
        return L" As Vector"sv;
    case 0x2000:
        return L" As Array"sv;
    case 0x4000:
        return L" As ByRef"sv;
    default:
        return L" Unknown"sv;
    }
}

// Type information, kind and attribute of type i, or false when any of them
// is not obtained. `onlyCoClasses` leaves every other kind unopened.
bool OpenType(TypeLibAccess& api, LibHandle lib, int i, bool onlyCoClasses, InfoRef& info, int* kind,
              TypeAttrData* attr) {
    if (!api.GetTypeInfoType(lib, i, kind)) return false;
    if (onlyCoClasses && *kind != KindCoClass) return false;
    if (!api.GetTypeInfo(lib, i, info.out()) || !info.get()) return false;
    // Only a coclass's GUID is used: for its ProgID.
    return api.GetTypeAttr(info.get(), *kind == KindCoClass && !onlyCoClasses, attr);
}

// Calls found(name) with the name of each implemented type of a coclass, in
// order, until it returns true; true when it did.
template <class Found>
bool ForEachImplementedName(TypeLibAccess& api, InfoHandle coClass, int count, TextBuilder& name, Found found) {
    for (int k = 0; k < count; ++k) {
        unsigned long ref = 0;
        if (!api.GetRefTypeOfImplType(coClass, k, &ref) || ref == 0) continue;
        InfoRef implemented(api);
        if (!api.GetRefTypeInfo(coClass, ref, implemented.out()) || !implemented.get()) continue;
        name.Clear();
        api.AppendMemberName(implemented.get(), MemberIdNil, &name);
        if (found(name.view())) return true;
    }
    return false;
}

// What the walk learns of a type before it writes: the types that opened
// stay open for the writing pass, and are given back together.
struct OpenedType {
    int index = 0;
    InfoHandle info = nullptr;
    int kind = 0;
    int varCount = 0;
    int funcCount = 0;
};

class OpenedTypes {
public:
    explicit OpenedTypes(TypeLibAccess& api) : api_(api) {}
    ~OpenedTypes() {
        for (OpenedType& t : types_) api_.ReleaseTypeInfo(t.info);
    }
    OpenedTypes(const OpenedTypes&) = delete;
    OpenedTypes& operator=(const OpenedTypes&) = delete;
    // Takes over the reference of `info`.
    void Add(int index, InfoRef& info, int kind, const TypeAttrData& attr) {
        types_.push_back(OpenedType{index, info.release(), kind, attr.varCount, attr.funcCount});
    }
    const std::vector<OpenedType>& all() const { return types_; }

private:
    TypeLibAccess& api_;
    std::vector<OpenedType> types_;
};

// The interface name to class name table of a whole library, from one pass
// over its coclasses: the first coclass in library order that implements a
// name gives it its class, as FindCoClassOfInterface would. The ProgIDs are
// read in the same pass, in library order.
struct ClassTable {
    std::unordered_map<std::wstring, std::wstring> classOf;
    std::wstring progIds; // "[" + ProgID + "];" each, as first read
    size_t members = 0;   // variables and functions of all types
};

void CollectProgId(TypeLibAccess& api, const TypeAttrData& attr, std::wstring& key, std::wstring& data,
                   std::wstring& progIds) {
    if (attr.guidText.empty()) return;
    key.assign(L"CLSID\\").append(attr.guidText).append(L"\\VersionIndependentProgID");
    if (!api.ReadFirstClassesValue(key, &data)) return;
    const size_t nul = data.find(L'\0');
    if (nul != std::wstring::npos) data.resize(nul);
    if (data.empty()) return;
    // The entry is looked for as a whole in the list written so far.
    data.insert(0, 1, L'[').append(L"];");
    if (progIds.find(data) == std::wstring::npos) progIds += data;
}

ClassTable OpenAllTypes(TypeLibAccess& api, LibHandle lib, int count, OpenedTypes& types) {
    ClassTable table;
    TextBuilder coClassName, implementedName;
    std::wstring key, data;
    int kind = 0;
    TypeAttrData attr;
    for (int i = 0; i < count; ++i) {
        InfoRef info(api);
        if (!OpenType(api, lib, i, false, info, &kind, &attr)) continue;
        const InfoHandle opened = info.get();
        types.Add(i, info, kind, attr);
        table.members += static_cast<size_t>(attr.varCount) + static_cast<size_t>(attr.funcCount);
        if (kind != KindCoClass) continue;
        coClassName.Clear();
        api.AppendMemberName(opened, MemberIdNil, &coClassName);
        ForEachImplementedName(api, opened, attr.implTypeCount, implementedName, [&](std::wstring_view name) {
            key.assign(name);
            if (table.classOf.find(key) == table.classOf.end()) table.classOf.emplace(key, coClassName.view());
            return false;
        });
        CollectProgId(api, attr, key, data, table.progIds);
    }
    return table;
}

// The description's text and the separators between its entries. A
// separator in front of an entry is left out when the text ends with the one
// written after the previous entry: the final pass would collapse that pair,
// and such a pair always stands between two characters that are no
// separators. The final pass then only meets the pairs that names and values
// bring along.
class EntryText {
public:
    TextBuilder& chars() { return chars_; }
    // The separator in front of an entry.
    void SeparateEntry() {
        if (chars_.size() != afterSeparator_) chars_.Append(L';');
    }
    // The separator after an entry that ends with a character of its own.
    void EndEntry() {
        chars_.Append(L';');
        afterSeparator_ = chars_.size();
    }
    void Append(std::wstring_view s) { chars_.Append(s); }
    void Append(wchar_t c) { chars_.Append(c); }

private:
    TextBuilder chars_;
    size_t afterSeparator_ = static_cast<size_t>(-1);
};

void AppendVariables(TypeLibAccess& api, InfoHandle info, int count, bool wroteHeader, VarDescData& var,
                     EntryText& text) {
    for (int j = 0; j < count; ++j) {
        if (!api.GetVarDesc(info, j, &var)) continue;
        if (var.varKind != VarDispatch && !(var.varKind == VarConst && var.hasValueText)) continue;
        if (!(j == 0 && wroteHeader)) text.SeparateEntry();
        if (var.varKind == VarConst) {
            text.Append(L"Const "sv);
            api.AppendMemberName(info, var.memberId, &text.chars());
            text.Append(L" = "sv);
            text.Append(var.valueText);
        } else {
            text.Append(L"Property "sv);
            api.AppendMemberName(info, var.memberId, &text.chars());
            text.Append(TypeText(OwnCode(var.type)));
        }
    }
}

void AppendFunctions(TypeLibAccess& api, InfoHandle info, int count, FuncDescData& func, NameList& names,
                     EntryText& text) {
    for (int j = 0; j < count; ++j) {
        if (!api.GetFuncDesc(info, j, &func)) continue;
        const std::wstring_view prefix = InvokePrefix(func.invokeKind);
        // Invocation kinds are single bits; anything else is no function the
        // text can name, so it is skipped like an unreadable one.
        if (prefix.empty()) continue;
        text.SeparateEntry();
        text.Append(prefix);
        api.AppendMemberName(info, func.memberId, &text.chars());
        text.Append(L'(');
        const int paramCount = static_cast<int>(func.params.size());
        if (paramCount > 0) {
            api.GetNames(info, func.memberId, paramCount + 1, &names);
            for (int k = 0; k < paramCount; ++k) {
                const ParamData& p = func.params[static_cast<size_t>(k)];
                text.Append(FlagText(p.flags));
                const int n = k + 1;
                text.Append(n < names.size() && !names[n].empty() ? names[n] : L"RHS"sv);
                text.Append(TypeText(ParamCode(p.type)));
                if (k < paramCount - 1) text.Append(L", "sv);
            }
        }
        text.Append(L')');
        text.Append(TypeText(OwnCode(func.result)));
        if (j < count - 1) text.EndEntry();
    }
}

// Position of the first ";;" at or after `from`, or `size` when there is
// none. Separators are one character in about fifty, so blocks of four
// characters without one are passed over at once.
size_t FindSeparatorPair(const wchar_t* chars, size_t from, size_t size) {
    size_t k = from;
    if constexpr (sizeof(wchar_t) == 2) {
        constexpr uint64_t kOnes = 0x0001000100010001ull, kHighBits = 0x8000800080008000ull;
        constexpr uint64_t kSeparators = kOnes * static_cast<uint64_t>(L';');
        while (k + 5 <= size) { // a block and the character after it
            uint64_t block;
            std::memcpy(&block, chars + k, sizeof block);
            const uint64_t x = block ^ kSeparators; // a separator gives a zero lane
            if (((x - kOnes) & ~x & kHighBits) == 0) {
                k += 4;
                continue;
            }
            for (const size_t end = k + 4; k < end; ++k)
                if (chars[k] == L';' && chars[k + 1] == L';') return k;
        }
    }
    for (; k + 1 < size; ++k)
        if (chars[k] == L';' && chars[k + 1] == L';') return k;
    return size;
}

// One left-to-right pass that turns every ";;" into ";", in place: the
// stretches between the pairs are moved down whole.
void CollapseSeparators(std::wstring& text) {
    const size_t size = text.size();
    wchar_t* chars = text.data();
    const size_t first = FindSeparatorPair(chars, 0, size);
    if (first == size) return;
    size_t write = first + 1; // the first ";" of a pair stays
    size_t read = first + 2;
    while (read < size) {
        const size_t next = FindSeparatorPair(chars, read, size);
        const size_t end = next == size ? size : next + 1;
        std::memmove(chars + write, chars + read, (end - read) * sizeof(wchar_t));
        write += end - read;
        read = end + 1;
    }
    text.resize(write);
}

// Characters reserved per member and per type: a little more than large
// libraries use, so that the text is not copied while it grows. Counts of a
// damaged library can be any number, so the estimate stops at a limit.
size_t TextEstimate(const ClassTable& classes, size_t types) {
    constexpr size_t kPerMember = 64, kPerType = 64, kLimit = size_t{1} << 24;
    if (classes.members >= kLimit / kPerMember || types >= kLimit / kPerType) return kLimit;
    const size_t estimate = 1 + classes.progIds.size() + classes.members * kPerMember + types * kPerType;
    return estimate < kLimit ? estimate : kLimit;
}

} // namespace

void TextBuilder::Grow(size_t count) {
    constexpr size_t kFirst = 64, kBlock = 32768;
    const size_t more = text_.size() < kFirst ? kFirst : text_.size() < kBlock ? text_.size() : kBlock;
    size_t size = text_.size() + (count > more ? count : more);
    if (size > text_.capacity() && used_ + count <= text_.capacity()) size = text_.capacity();
#if defined(__cpp_lib_string_resize_and_overwrite)
    // The room is written before it is read, so it need not be filled first.
    text_.resize_and_overwrite(size, [](wchar_t*, size_t n) { return n; });
#else
    text_.resize(size);
#endif
}

std::wstring VarTypeToText(int code) { return std::wstring(TypeText(code)); }

std::wstring FindCoClassOfInterface(TypeLibAccess& api, LibHandle library, const std::wstring& interfaceName) {
    const int count = api.TypeInfoCount(library);
    TextBuilder coClassName, implementedName;
    for (int i = 0; i < count; ++i) {
        InfoRef info(api);
        int kind = 0;
        TypeAttrData attr;
        if (!OpenType(api, library, i, true, info, &kind, &attr)) continue;
        coClassName.Clear();
        api.AppendMemberName(info.get(), MemberIdNil, &coClassName);
        if (ForEachImplementedName(api, info.get(), attr.implTypeCount, implementedName,
                                   [&](std::wstring_view name) { return name == interfaceName; }))
            return std::wstring(coClassName.view());
    }
    return L"";
}

std::wstring DescribeTypeLibrary(TypeLibAccess& api, const std::wstring& path) {
    LibHandle lib = nullptr;
    if (!api.LoadTypeLib(path, &lib)) return L"";
    if (!lib) return L"";
    LibRef libRef(api, lib);
    const int count = api.TypeInfoCount(lib);
    if (count <= 0) return L"";

    OpenedTypes types(api);
    const ClassTable classes = OpenAllTypes(api, lib, count, types);

    EntryText text;
    text.chars().Reserve(TextEstimate(classes, types.all().size()));
    if (!classes.progIds.empty()) {
        text.SeparateEntry();
        // The list's own last separator ends it.
        text.Append(std::wstring_view(classes.progIds).substr(0, classes.progIds.size() - 1));
        text.EndEntry();
    }

    TextBuilder name;
    std::wstring key;
    VarDescData var;
    FuncDescData func;
    NameList names;
    for (const OpenedType& t : types.all()) {
        const int i = t.index;
        bool wroteHeader = false;
        if (t.kind == KindInterface || t.kind == KindDispatch) {
            name.Clear();
            api.AppendTypeName(lib, i, &name);
            key.assign(name.view());
            const auto found = classes.classOf.find(key);
            if (i > 0) text.SeparateEntry();
            if (found != classes.classOf.end() && !IsBlank(found->second)) {
                text.Append(L"{Class "sv);
                text.Append(found->second);
                if (!name.empty()) {
                    text.Append(L" ("sv);
                    text.Append(name.view());
                    text.Append(L')');
                }
            } else {
                text.Append(L"{Interface "sv);
                text.Append(name.view());
            }
            text.Append(L'}');
            text.EndEntry();
            wroteHeader = true;
        } else if (t.kind == KindEnum) {
            name.Clear();
            api.AppendTypeName(lib, i, &name);
            if (!IsBlank(name.view())) {
                if (i > 0) text.SeparateEntry();
                text.Append(L"{Enumeration "sv);
                text.Append(name.view());
                text.Append(L'}');
                text.EndEntry();
                wroteHeader = true;
            }
        }
        AppendVariables(api, t.info, t.varCount, wroteHeader, var, text);
        AppendFunctions(api, t.info, t.funcCount, func, names, text);
    }

    std::wstring result = text.chars().Take();
    CollapseSeparators(result);
    return result;
}

} // namespace TypeLibInfo
