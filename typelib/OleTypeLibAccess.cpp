#include "typelib/OleTypeLibAccess.h"

#include <windows.h>
#include <oleauto.h>

namespace TypeLibInfo {
namespace {

std::wstring TakeBstr(BSTR s) {
  std::wstring text = s ? std::wstring(s, SysStringLen(s)) : std::wstring();
  SysFreeString(s);
  return text;
}

// A corrupted library must not keep us walking forever.
constexpr int kMaxPointerDepth = 64;

TypeChain ChainOf(const TYPEDESC& desc) {
  TypeChain chain;
  const TYPEDESC* t = &desc;
  for (int depth = 0; t && depth < kMaxPointerDepth; ++depth) {
    chain.push_back(static_cast<short>(t->vt));
    if (t->vt != VT_PTR) break;
    t = t->lptdesc;
  }
  return chain;
}

}  // namespace

bool OleTypeLibAccess::LoadTypeLib(const std::wstring& path, LibHandle* lib) {
  ITypeLib* loaded = nullptr;
  const HRESULT hr = ::LoadTypeLib(path.c_str(), &loaded);
  if (hr != S_OK || !loaded) {
    if (loaded) loaded->Release();
    return false;
  }
  *lib = Wrap(loaded);
  return true;
}

void OleTypeLibAccess::ReleaseTypeLib(LibHandle lib) { Lib(lib)->Release(); }

int OleTypeLibAccess::TypeInfoCount(LibHandle lib) {
  return static_cast<int>(Lib(lib)->GetTypeInfoCount());
}

bool OleTypeLibAccess::GetTypeInfo(LibHandle lib, int index, InfoHandle* info) {
  ITypeInfo* ti = nullptr;
  if (FAILED(Lib(lib)->GetTypeInfo(index, &ti)) || !ti) return false;
  *info = reinterpret_cast<InfoHandle>(ti);
  return true;
}

bool OleTypeLibAccess::GetTypeInfoType(LibHandle lib, int index, int* kind) {
  TYPEKIND k;
  if (FAILED(Lib(lib)->GetTypeInfoType(index, &k))) return false;
  *kind = static_cast<int>(k);
  return true;
}

std::wstring OleTypeLibAccess::TypeName(LibHandle lib, int index) {
  BSTR name = nullptr;
  if (FAILED(Lib(lib)->GetDocumentation(index, &name, nullptr, nullptr, nullptr))) {
    SysFreeString(name);
    return L"";
  }
  return TakeBstr(name);
}

void OleTypeLibAccess::ReleaseTypeInfo(InfoHandle info) { Info(info)->Release(); }

bool OleTypeLibAccess::GetTypeAttr(InfoHandle info, TypeAttrData* attr) {
  TYPEATTR* ta = nullptr;
  if (FAILED(Info(info)->GetTypeAttr(&ta)) || !ta) return false;
  LPOLESTR guid = nullptr;
  attr->guidText.clear();
  if (SUCCEEDED(StringFromCLSID(ta->guid, &guid)) && guid) attr->guidText = guid;
  CoTaskMemFree(guid);
  attr->funcCount = ta->cFuncs;
  attr->varCount = ta->cVars;
  attr->implTypeCount = ta->cImplTypes;
  Info(info)->ReleaseTypeAttr(ta);
  return true;
}

bool OleTypeLibAccess::GetVarDesc(InfoHandle info, int index, VarDescData* var) {
  VARDESC* vd = nullptr;
  if (FAILED(Info(info)->GetVarDesc(index, &vd)) || !vd) return false;
  var->memberId = vd->memid;
  var->varKind = vd->varkind;
  var->type = ChainOf(vd->elemdescVar.tdesc);
  var->hasValueText = false;
  var->valueText.clear();
  if (vd->varkind == VAR_CONST && vd->lpvarValue) {
    VARIANT text;
    VariantInit(&text);
    if (SUCCEEDED(VariantChangeType(&text, vd->lpvarValue, 0, VT_BSTR)) && V_VT(&text) == VT_BSTR) {
      var->hasValueText = true;
      if (V_BSTR(&text)) var->valueText.assign(V_BSTR(&text), SysStringLen(V_BSTR(&text)));
    }
    VariantClear(&text);
  }
  Info(info)->ReleaseVarDesc(vd);
  return true;
}

bool OleTypeLibAccess::GetFuncDesc(InfoHandle info, int index, FuncDescData* func) {
  FUNCDESC* fd = nullptr;
  if (FAILED(Info(info)->GetFuncDesc(index, &fd)) || !fd) return false;
  func->memberId = fd->memid;
  func->invokeKind = fd->invkind;
  func->result = ChainOf(fd->elemdescFunc.tdesc);
  func->params.clear();
  if (fd->lprgelemdescParam) {
    for (int k = 0; k < fd->cParams; ++k) {
      ParamData p;
      p.flags = fd->lprgelemdescParam[k].paramdesc.wParamFlags;
      p.type = ChainOf(fd->lprgelemdescParam[k].tdesc);
      func->params.push_back(std::move(p));
    }
  }
  Info(info)->ReleaseFuncDesc(fd);
  return true;
}

std::vector<std::wstring> OleTypeLibAccess::GetNames(InfoHandle info, int memberId, int maxNames) {
  std::vector<std::wstring> names;
  if (maxNames <= 0) return names;
  std::vector<BSTR> raw(static_cast<size_t>(maxNames), nullptr);
  UINT got = 0;
  const HRESULT hr = Info(info)->GetNames(memberId, raw.data(), static_cast<UINT>(maxNames), &got);
  if (SUCCEEDED(hr)) {
    for (UINT n = 0; n < got && n < raw.size(); ++n)
      names.emplace_back(raw[n] ? std::wstring(raw[n], SysStringLen(raw[n])) : std::wstring());
  }
  for (BSTR s : raw) SysFreeString(s);
  return names;
}

std::wstring OleTypeLibAccess::MemberName(InfoHandle info, int memberId) {
  BSTR name = nullptr;
  if (FAILED(Info(info)->GetDocumentation(memberId, &name, nullptr, nullptr, nullptr))) {
    SysFreeString(name);
    return L"";
  }
  return TakeBstr(name);
}

bool OleTypeLibAccess::GetRefTypeOfImplType(InfoHandle info, int index, unsigned long* refType) {
  HREFTYPE ref = 0;
  if (FAILED(Info(info)->GetRefTypeOfImplType(index, &ref))) return false;
  *refType = ref;
  return true;
}

bool OleTypeLibAccess::GetRefTypeInfo(InfoHandle info, unsigned long refType, InfoHandle* ref) {
  ITypeInfo* ti = nullptr;
  if (FAILED(Info(info)->GetRefTypeInfo(refType, &ti)) || !ti) return false;
  *ref = reinterpret_cast<InfoHandle>(ti);
  return true;
}

bool OleTypeLibAccess::ReadFirstClassesValue(const std::wstring& keyPath, std::wstring* text) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, keyPath.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
    return false;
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

}  // namespace TypeLibInfo
