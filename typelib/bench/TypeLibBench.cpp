// Describes a large type library and compares the time with a bare walk of
// the same library's type information (the platform calls alone), in one run.
//   typelib_bench [path] [rounds]   default: the system folder's mshtml.tlb
#include <windows.h>
#include <oleauto.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "typelib/TypeLibInfo.h"

namespace {

struct Counts {
  long types = 0;
  long members = 0;
};

// Reads what the description reads, without any text: attributes, kinds,
// names, variable and function descriptions, parameter names, constant values.
Counts Walk(const std::wstring& path) {
  Counts counts;
  ITypeLib* lib = nullptr;
  if (LoadTypeLib(path.c_str(), &lib) != S_OK) return counts;
  const UINT count = lib->GetTypeInfoCount();
  for (UINT i = 0; i < count; ++i) {
    ITypeInfo* ti = nullptr;
    if (FAILED(lib->GetTypeInfo(i, &ti))) continue;
    TYPEATTR* attr = nullptr;
    TYPEKIND kind;
    BSTR typeName = nullptr;
    if (SUCCEEDED(ti->GetTypeAttr(&attr)) && SUCCEEDED(lib->GetTypeInfoType(i, &kind))) {
      ++counts.types;
      lib->GetDocumentation(i, &typeName, nullptr, nullptr, nullptr);
      SysFreeString(typeName);
      for (UINT j = 0; j < attr->cVars; ++j) {
        VARDESC* vd = nullptr;
        if (FAILED(ti->GetVarDesc(j, &vd))) continue;
        ++counts.members;
        BSTR name = nullptr;
        ti->GetDocumentation(vd->memid, &name, nullptr, nullptr, nullptr);
        SysFreeString(name);
        if (vd->varkind == VAR_CONST && vd->lpvarValue) {
          VARIANT text;
          VariantInit(&text);
          VariantChangeType(&text, vd->lpvarValue, 0, VT_BSTR);
          VariantClear(&text);
        }
        ti->ReleaseVarDesc(vd);
      }
      for (UINT j = 0; j < attr->cFuncs; ++j) {
        FUNCDESC* fd = nullptr;
        if (FAILED(ti->GetFuncDesc(j, &fd))) continue;
        ++counts.members;
        BSTR name = nullptr;
        ti->GetDocumentation(fd->memid, &name, nullptr, nullptr, nullptr);
        SysFreeString(name);
        if (fd->cParams > 0) {
          std::vector<BSTR> names(fd->cParams + 1, nullptr);
          UINT got = 0;
          ti->GetNames(fd->memid, names.data(), fd->cParams + 1, &got);
          for (BSTR s : names) SysFreeString(s);
        }
        ti->ReleaseFuncDesc(fd);
      }
      ti->ReleaseTypeAttr(attr);
    }
    ti->Release();
  }
  lib->Release();
  return counts;
}

// The class lookup alone, as the description makes it: once per interface.
void LookUpEveryInterface(ITypeLib* lib) {
  const UINT count = lib->GetTypeInfoCount();
  for (UINT i = 0; i < count; ++i) {
    TYPEKIND kind;
    if (FAILED(lib->GetTypeInfoType(i, &kind)) || (kind != TKIND_INTERFACE && kind != TKIND_DISPATCH)) continue;
    BSTR name = nullptr;
    if (FAILED(lib->GetDocumentation(i, &name, nullptr, nullptr, nullptr))) continue;
    TypeLibInfo::FindCoClassOfInterface(lib, std::wstring(name, SysStringLen(name)));
    SysFreeString(name);
  }
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::wstring path;
  if (argc > 1) {
    path = argv[1];
  } else {
    wchar_t dir[MAX_PATH];
    GetSystemDirectoryW(dir, MAX_PATH);
    path = std::wstring(dir) + L"\\mshtml.tlb";
  }
  const int rounds = argc > 2 ? std::max(1, _wtoi(argv[2])) : 5;
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

  // One reference held for the whole run, so both sides find the library
  // loaded and neither pays for reading the file.
  ITypeLib* held = nullptr;
  if (LoadTypeLib(path.c_str(), &held) != S_OK) {
    std::fwprintf(stderr, L"cannot load %ls\n", path.c_str());
    return 1;
  }

  std::vector<double> walkTimes, describeTimes, lookupTimes;
  Counts counts;
  size_t textLength = 0;
  for (int r = 0; r < rounds; ++r) {
    auto t0 = std::chrono::steady_clock::now();
    counts = Walk(path);
    auto t1 = std::chrono::steady_clock::now();
    textLength = TypeLibInfo::DescribeTypeLibrary(path).size();
    auto t2 = std::chrono::steady_clock::now();
    LookUpEveryInterface(held);
    auto t3 = std::chrono::steady_clock::now();
    lookupTimes.push_back(Seconds(t3 - t2));
    walkTimes.push_back(Seconds(t1 - t0));
    describeTimes.push_back(Seconds(t2 - t1));
  }
  held->Release();
  CoUninitialize();

  std::sort(walkTimes.begin(), walkTimes.end());
  std::sort(describeTimes.begin(), describeTimes.end());
  std::sort(lookupTimes.begin(), lookupTimes.end());
  const double lookup = lookupTimes[lookupTimes.size() / 2];
  const double walk = walkTimes[walkTimes.size() / 2], describe = describeTimes[describeTimes.size() / 2];
  const double types = std::max(1L, counts.types), members = std::max(1L, counts.members);
  std::wprintf(L"library        %ls\n", path.c_str());
  std::wprintf(L"types %ld, members %ld, text %zu characters, %d rounds (medians)\n", counts.types, counts.members,
               textLength, rounds);
  std::wprintf(L"                 total ms   us/type   us/member\n");
  std::wprintf(L"walk only      %10.2f %9.2f %11.3f\n", walk * 1e3, walk * 1e6 / types, walk * 1e6 / members);
  std::wprintf(L"description    %10.2f %9.2f %11.3f\n", describe * 1e3, describe * 1e6 / types,
               describe * 1e6 / members);
  std::wprintf(L"  class lookups %8.2f ms of it (one scan of the coclasses per interface)\n", lookup * 1e3);
  std::wprintf(L"ratio description / walk: %.2f\n", walk > 0 ? describe / walk : 0.0);
  return 0;
}
