// Text building of the type library description, over TypeLibAccess only
// (no Windows headers here, so it runs against plain fakes as well).
#include "typelib/TypeLibInfo.h"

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
 private:
  TypeLibAccess& api_;
  InfoHandle info_ = nullptr;
};

bool IsBlank(const std::wstring& s) {
  return s.find_first_not_of(L" \t") == std::wstring::npos;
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
  size_t k = 0;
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

void AppendVariables(TypeLibAccess& api, InfoHandle info, int count, bool wroteHeader,
                     std::wstring& text) {
  for (int j = 0; j < count; ++j) {
    VarDescData var;
    if (!api.GetVarDesc(info, j, &var)) continue;
    std::wstring line;
    if (var.varKind == VarConst) {
      if (!var.hasValueText) continue;
      line = L"Const " + api.MemberName(info, var.memberId) + L" = " + var.valueText;
    } else if (var.varKind == VarDispatch) {
      line = L"Property " + api.MemberName(info, var.memberId) + VarTypeToText(OwnCode(var.type));
    } else {
      continue;
    }
    if (!(j == 0 && wroteHeader)) text += L';';
    text += line;
  }
}

void AppendFunctions(TypeLibAccess& api, InfoHandle info, int count, std::wstring& text) {
  for (int j = 0; j < count; ++j) {
    FuncDescData func;
    if (!api.GetFuncDesc(info, j, &func)) continue;
    const wchar_t* prefix = InvokePrefix(func.invokeKind);
    // Invocation kinds are single bits; anything else is no function the
    // text can name, so it is skipped like an unreadable one.
    if (!prefix) continue;
    text += prefix;
    text += api.MemberName(info, func.memberId);
    text += L'(';
    const int paramCount = static_cast<int>(func.params.size());
    if (paramCount > 0) {
      const std::vector<std::wstring> names = api.GetNames(info, func.memberId, paramCount + 1);
      for (int k = 0; k < paramCount; ++k) {
        const ParamData& p = func.params[k];
        text += FlagText(p.flags);
        const size_t n = static_cast<size_t>(k) + 1;
        text += (n < names.size() && !names[n].empty()) ? names[n] : std::wstring(L"RHS");
        text += VarTypeToText(ParamCode(p.type));
        if (k < paramCount - 1) text += L", ";
      }
    }
    text += L')';
    text += VarTypeToText(OwnCode(func.result));
    if (j < count - 1) text += L';';
  }
}

void CollectProgId(TypeLibAccess& api, const TypeAttrData& attr, std::wstring& progIds) {
  if (attr.guidText.empty()) return;
  std::wstring data;
  if (!api.ReadFirstClassesValue(L"CLSID\\" + attr.guidText + L"\\VersionIndependentProgID", &data))
    return;
  const size_t nul = data.find(L'\0');
  if (nul != std::wstring::npos) data.resize(nul);
  if (data.empty()) return;
  const std::wstring entry = L"[" + data + L"];";
  if (progIds.find(entry) == std::wstring::npos) progIds += entry;
}

// One left-to-right pass that turns every ";;" into ";".
std::wstring CollapseSeparators(const std::wstring& text) {
  std::wstring out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    if (text[i] == L';' && i + 1 < text.size() && text[i + 1] == L';') ++i;
  }
  return out;
}

}  // namespace

std::wstring VarTypeToText(int code) {
  const wchar_t* name = nullptr;
  switch (code) {
    case 0: name = L"Empty"; break;
    case 1: name = L"Null"; break;
    case 2: name = L"I2"; break;
    case 3: name = L"I4"; break;
    case 4: name = L"R4"; break;
    case 5: name = L"R8"; break;
    case 6: name = L"CY"; break;
    case 7: name = L"Date"; break;
    case 8: name = L"BStr"; break;
    case 9: name = L"IDispatch"; break;
    case 11: name = L"Bool"; break;
    case 12: name = L"Variant"; break;
    case 13: name = L"IUnknown"; break;
    case 14: name = L"Decimal"; break;
    case 16: name = L"I1"; break;
    case 17: name = L"UI1"; break;
    case 18: name = L"UI2"; break;
    case 19: name = L"UI4"; break;
    case 20: name = L"I8"; break;
    case 21: name = L"UI8"; break;
    case 22: name = L"Int"; break;
    case 23: name = L"UInt"; break;
    case 24: name = L"Void"; break;
    case 25: name = L"hResult"; break;
    case 26: name = L"Ptr"; break;
    case 27: name = L"SafeArray"; break;
    case 28: name = L"CArray"; break;
    case 29: name = L"UserDefined"; break;
    case 30: name = L"lpStr"; break;
    case 31: name = L"lpWStr"; break;
    case 36: name = L"Record"; break;
    case 64: name = L"FileTime"; break;
    case 65: name = L"BLOB"; break;
    case 66: name = L"Stream"; break;
    case 67: name = L"Storage"; break;
    case 68: name = L"StreamedObject"; break;
    case 69: name = L"StoredObject"; break;
    case 70: name = L"BlobObject"; break;
    case 71: name = L"CF"; break;
    case 72: name = L"CLSID"; break;
    case 0x1000: name = L"Vector"; break;
    case 0x2000: name = L"Array"; break;
    case 0x4000: name = L"ByRef"; break;
    default: return L" Unknown";
  }
  return std::wstring(L" As ") + name;
}

std::wstring FindCoClassOfInterface(TypeLibAccess& api, LibHandle library,
                                    const std::wstring& interfaceName) {
  const int count = api.TypeInfoCount(library);
  for (int i = 0; i < count; ++i) {
    // The kind first: only coclasses are looked at, and this search runs
    // once per interface, so other types are not opened at all.
    int kind = 0;
    if (!api.GetTypeInfoType(library, i, &kind) || kind != KindCoClass) continue;
    InfoRef info(api);
    if (!api.GetTypeInfo(library, i, info.out()) || !info.get()) continue;
    TypeAttrData attr;
    if (!api.GetTypeAttr(info.get(), &attr)) continue;
    const std::wstring coClassName = api.MemberName(info.get(), MemberIdNil);
    for (int k = 0; k < attr.implTypeCount; ++k) {
      unsigned long ref = 0;
      if (!api.GetRefTypeOfImplType(info.get(), k, &ref) || ref == 0) continue;
      InfoRef implemented(api);
      if (!api.GetRefTypeInfo(info.get(), ref, implemented.out()) || !implemented.get()) continue;
      if (api.MemberName(implemented.get(), MemberIdNil) == interfaceName) return coClassName;
    }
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

  std::wstring text;
  std::wstring progIds;
  for (int i = 0; i < count; ++i) {
    InfoRef info(api);
    if (!api.GetTypeInfo(lib, i, info.out()) || !info.get()) continue;
    TypeAttrData attr;
    int kind = 0;
    if (!api.GetTypeAttr(info.get(), &attr) || !api.GetTypeInfoType(lib, i, &kind)) continue;

    bool wroteHeader = false;
    if (kind == KindInterface || kind == KindDispatch) {
      const std::wstring name = api.TypeName(lib, i);
      const std::wstring coClass = FindCoClassOfInterface(api, lib, name);
      if (i > 0) text += L';';
      if (!IsBlank(coClass)) {
        text += L"{Class " + coClass;
        if (!name.empty()) text += L" (" + name + L")";
      } else {
        text += L"{Interface " + name;
      }
      text += L"};";
      wroteHeader = true;
    } else if (kind == KindEnum) {
      const std::wstring name = api.TypeName(lib, i);
      if (!IsBlank(name)) {
        if (i > 0) text += L';';
        text += L"{Enumeration " + name + L"};";
        wroteHeader = true;
      }
    } else if (kind == KindCoClass) {
      CollectProgId(api, attr, progIds);
    }

    AppendVariables(api, info.get(), attr.varCount, wroteHeader, text);
    AppendFunctions(api, info.get(), attr.funcCount, text);
  }

  if (!progIds.empty()) text = L";" + progIds + text;
  return CollapseSeparators(text);
}

}  // namespace TypeLibInfo
