// Text building of the type library description, over TypeLibAccess only
// (no Windows headers here, so it runs against plain fakes as well).
#include "typelib/TypeLibInfo.h"

#include <string_view>
#include <unordered_map>
#include <utility>

namespace TypeLibInfo {
namespace {

// Gives a handle back on every path out of a scope.
class LibRef {
 public:
  LibRef(TypeLibAccess& api, LibHandle lib) : api_(api), lib_(lib) {}
  ~LibRef() { if (lib_) api_.ReleaseTypeLib(lib_); }
  LibRef(const LibRef&) = delete;
  LibRef& operator=(const LibRef&) = delete;
 private:
  TypeLibAccess& api_;
  LibHandle lib_;
};

class InfoRef {
 public:
  explicit InfoRef(TypeLibAccess& api) : api_(api) {}
  ~InfoRef() { if (info_) api_.ReleaseTypeInfo(info_); }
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

bool IsBlank(std::wstring_view s) {
  return s.find_first_not_of(L" \t") == std::wstring_view::npos;
}

// Only the first flag bit that is set is shown; an in-out parameter is "[in]".
const wchar_t* FlagText(unsigned flags) {
  static const std::pair<unsigned, const wchar_t*> kFlags[] = {
      {0x1, L"[in]"},  {0x2, L"[out]"},         {0x4, L"[lcid]"},        {0x8, L"[retval]"},
      {0x10, L"[opt]"}, {0x20, L"[hasdefault]"}, {0x40, L"[hascustdata]"}};
  for (const auto& f : kFlags)
    if (flags & f.first) return f.second;
  return L"";
}

int OwnCode(const TypeChain& chain) { return chain.empty() ? 0 : chain.front(); }

// A pointer parameter shows the first code along its chain that is no pointer.
int ParamCode(const TypeChain& chain) {
  int k = 0;
  while (k + 1 < chain.size() && chain[k] == TypeCodePtr) ++k;
  return chain.empty() ? 0 : chain[k];
}

const wchar_t* InvokePrefix(int invokeKind) {
  switch (invokeKind) {
    case InvokeFunc: return L";Method ";
    case InvokePropertyGet: return L";Property Get ";
    case InvokePropertyPut:
    case InvokePropertyPutRef: return L";Property Set ";
    default: return nullptr;
  }
}

// " As " + name of the code, or " Unknown", from a fixed table.
const wchar_t* TypeText(int code) {
  switch (code) {
    case 0: return L" As Empty";
    case 1: return L" As Null";
    case 2: return L" As I2";
    case 3: return L" As I4";
    case 4: return L" As R4";
    case 5: return L" As R8";
    case 6: return L" As CY";
    case 7: return L" As Date";
    case 8: return L" As BStr";
    case 9: return L" As IDispatch";
    case 11: return L" As Bool";
    case 12: return L" As Variant";
    case 13: return L" As IUnknown";
    case 14: return L" As Decimal";
    case 16: return L" As I1";
    case 17: return L" As UI1";
    case 18: return L" As UI2";
    case 19: return L" As UI4";
    case 20: return L" As I8";
    case 21: return L" As UI8";
    case 22: return L" As Int";
    case 23: return L" As UInt";
    case 24: return L" As Void";
    case 25: return L" As hResult";
    case 26: return L" As Ptr";
    case 27: return L" As SafeArray";
    case 28: return L" As CArray";
    case 29: return L" As UserDefined";
    case 30: return L" As lpStr";
    case 31: return L" As lpWStr";
    case 36: return L" As Record";
    case 64: return L" As FileTime";
    case 65: return L" As BLOB";
    case 66: return L" As Stream";
    case 67: return L" As Storage";
    case 68: return L" As StreamedObject";
    case 69: return L" As StoredObject";
    case 70: return L" As BlobObject";
    case 71: return L" As CF";
    case 72: return L" As CLSID";
    case 0x1000: return L" As Vector";
    case 0x2000: return L" As Array";
    case 0x4000: return L" As ByRef";
    default: return L" Unknown";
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
bool ForEachImplementedName(TypeLibAccess& api, InfoHandle coClass, int count, std::wstring& name, Found found) {
  for (int k = 0; k < count; ++k) {
    unsigned long ref = 0;
    if (!api.GetRefTypeOfImplType(coClass, k, &ref) || ref == 0) continue;
    InfoRef implemented(api);
    if (!api.GetRefTypeInfo(coClass, ref, implemented.out()) || !implemented.get()) continue;
    name.clear();
    api.AppendMemberName(implemented.get(), MemberIdNil, &name);
    if (found(name)) return true;
  }
  return false;
}

// What the walk learns of a type before it writes: the types that opened
// stay open for the writing pass, and are given back together.
struct OpenedType {
  int index = 0;
  InfoHandle info = nullptr;
  int kind = 0;
  TypeAttrData attr;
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
  OpenedType& Add(int index, InfoRef& info) {
    types_.emplace_back();
    OpenedType& t = types_.back();
    t.index = index;
    t.info = info.release();
    return t;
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
  std::wstring progIds;  // "[" + ProgID + "];" each, as first read
  size_t members = 0;    // variables and functions of all types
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
  std::wstring coClassName, implementedName, key, data;
  int kind = 0;
  TypeAttrData attr;
  for (int i = 0; i < count; ++i) {
    InfoRef info(api);
    if (!OpenType(api, lib, i, false, info, &kind, &attr)) continue;
    OpenedType& t = types.Add(i, info);
    t.kind = kind;
    t.attr.funcCount = attr.funcCount;
    t.attr.varCount = attr.varCount;
    t.attr.implTypeCount = attr.implTypeCount;
    table.members += static_cast<size_t>(attr.varCount) + static_cast<size_t>(attr.funcCount);
    if (kind != KindCoClass) continue;
    coClassName.clear();
    api.AppendMemberName(t.info, MemberIdNil, &coClassName);
    ForEachImplementedName(api, t.info, attr.implTypeCount, implementedName, [&](const std::wstring& name) {
      table.classOf.try_emplace(name, coClassName);
      return false;
    });
    CollectProgId(api, attr, key, data, table.progIds);
  }
  return table;
}

void AppendVariables(TypeLibAccess& api, InfoHandle info, int count, bool wroteHeader, VarDescData& var,
                     std::wstring& text) {
  for (int j = 0; j < count; ++j) {
    if (!api.GetVarDesc(info, j, &var)) continue;
    if (var.varKind == VarConst) {
      if (!var.hasValueText) continue;
      if (!(j == 0 && wroteHeader)) text += L';';
      text += L"Const ";
      api.AppendMemberName(info, var.memberId, &text);
      text += L" = ";
      text += var.valueText;
    } else if (var.varKind == VarDispatch) {
      if (!(j == 0 && wroteHeader)) text += L';';
      text += L"Property ";
      api.AppendMemberName(info, var.memberId, &text);
      text += TypeText(OwnCode(var.type));
    }
  }
}

void AppendFunctions(TypeLibAccess& api, InfoHandle info, int count, FuncDescData& func, NameList& names,
                     std::wstring& text) {
  for (int j = 0; j < count; ++j) {
    if (!api.GetFuncDesc(info, j, &func)) continue;
    const wchar_t* prefix = InvokePrefix(func.invokeKind);
    // Invocation kinds are single bits; anything else is no function the
    // text can name, so it is skipped like an unreadable one.
    if (!prefix) continue;
    text += prefix;
    api.AppendMemberName(info, func.memberId, &text);
    text += L'(';
    const int paramCount = static_cast<int>(func.params.size());
    if (paramCount > 0) {
      api.GetNames(info, func.memberId, paramCount + 1, &names);
      for (int k = 0; k < paramCount; ++k) {
        const ParamData& p = func.params[static_cast<size_t>(k)];
        text += FlagText(p.flags);
        const int n = k + 1;
        if (n < names.size() && !names[n].empty()) text += names[n];
        else text += L"RHS";
        text += TypeText(ParamCode(p.type));
        if (k < paramCount - 1) text += L", ";
      }
    }
    text += L')';
    text += TypeText(OwnCode(func.result));
    if (j < count - 1) text += L';';
  }
}

// One left-to-right pass that turns every ";;" into ";", in place.
void CollapseSeparators(std::wstring& text) {
  const size_t size = text.size();
  size_t read = text.find(L";;");
  if (read == std::wstring::npos) return;
  wchar_t* chars = &text[0];
  size_t write = read;
  while (read < size) {
    const wchar_t c = chars[read++];
    chars[write++] = c;
    if (c == L';' && read < size && chars[read] == L';') ++read;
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

}  // namespace

std::wstring VarTypeToText(int code) { return TypeText(code); }

std::wstring FindCoClassOfInterface(TypeLibAccess& api, LibHandle library,
                                    const std::wstring& interfaceName) {
  const int count = api.TypeInfoCount(library);
  std::wstring coClassName, implementedName;
  for (int i = 0; i < count; ++i) {
    InfoRef info(api);
    int kind = 0;
    TypeAttrData attr;
    if (!OpenType(api, library, i, true, info, &kind, &attr)) continue;
    coClassName.clear();
    api.AppendMemberName(info.get(), MemberIdNil, &coClassName);
    if (ForEachImplementedName(api, info.get(), attr.implTypeCount, implementedName,
                               [&](const std::wstring& name) { return name == interfaceName; }))
      return coClassName;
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

  std::wstring text;
  text.reserve(TextEstimate(classes, types.all().size()));
  if (!classes.progIds.empty()) text.append(1, L';').append(classes.progIds);

  std::wstring name;
  VarDescData var;
  FuncDescData func;
  NameList names;
  for (const OpenedType& t : types.all()) {
    const int i = t.index;
    bool wroteHeader = false;
    if (t.kind == KindInterface || t.kind == KindDispatch) {
      name.clear();
      api.AppendTypeName(lib, i, &name);
      const auto found = classes.classOf.find(name);
      if (i > 0) text += L';';
      if (found != classes.classOf.end() && !IsBlank(found->second)) {
        text.append(L"{Class ").append(found->second);
        if (!name.empty()) text.append(L" (").append(name).append(1, L')');
      } else {
        text.append(L"{Interface ").append(name);
      }
      text += L"};";
      wroteHeader = true;
    } else if (t.kind == KindEnum) {
      name.clear();
      api.AppendTypeName(lib, i, &name);
      if (!IsBlank(name)) {
        if (i > 0) text += L';';
        text.append(L"{Enumeration ").append(name).append(L"};");
        wroteHeader = true;
      }
    }
    AppendVariables(api, t.info, t.attr.varCount, wroteHeader, var, text);
    AppendFunctions(api, t.info, t.attr.funcCount, func, names, text);
  }

  CollapseSeparators(text);
  return text;
}

}  // namespace TypeLibInfo
