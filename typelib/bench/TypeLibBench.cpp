// Describes a type library and compares the time, in one run, with the floor
// of the work any description has to do: a bare walk over the same type
// information (the platform calls alone), the same registry reads of the
// coclasses' ProgIDs, and writing a text of the description's size into
// fresh memory.
//   typelib_bench [path] [rounds] [only-description | only-floor]
// Default: the system folder's mshtml.tlb. "only-description" repeats the
// description alone and "only-floor" the floor's work alone, so that a
// profiler can compare the two.
#include <windows.h>
#include <oleauto.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "typelib/OleTypeLibAccess.h"
#include "typelib/TypeLibInfo.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Counts {
    long types = 0;
    long members = 0;
};

// Reads what the description reads, without any text: attributes, kinds,
// names, variable and function descriptions, parameter names, constant values.
Counts Walk(const std::wstring& path) {
    Counts counts;
    ITypeLib* lib = nullptr;
    // Holds what Walk tallies: types whose attributes and kind were both read, and variables plus
    // functions whose descriptions were read. These are the divisors for the per-type and
    // per-member columns.
    if (LoadTypeLib(path.c_str(), &lib) != S_OK) return counts;
    const UINT count = lib->GetTypeInfoCount();
    for (UINT i = 0; i < count; ++i) {
        ITypeInfo* ti = nullptr;
        if (FAILED(lib->GetTypeInfo(i, &ti))) continue;
        TYPEATTR* attr = nullptr;
        TYPEKIND kind;
        BSTR typeName = nullptr;
        // A type is counted only when both its attributes and its kind are read. The kind is
        // fetched but nothing below uses it.
        if (SUCCEEDED(ti->GetTypeAttr(&attr)) && SUCCEEDED(lib->GetTypeInfoType(i, &kind))) {
            ++counts.types;
            // The unneeded documentation parts are passed as null, and the name is freed at once,
            // so only the cost of the call remains.
            lib->GetDocumentation(i, &typeName, nullptr, nullptr, nullptr);
            SysFreeString(typeName);
            for (UINT j = 0; j < attr->cVars; ++j) {
                VARDESC* vd = nullptr;
                if (FAILED(ti->GetVarDesc(j, &vd))) continue;
                ++counts.members;
                BSTR name = nullptr;
                ti->GetDocumentation(vd->memid, &name, nullptr, nullptr, nullptr);
                SysFreeString(name);
                // Only constants that carry a value are turned into text. The conversion's result
                // and any failure are dropped, and VariantClear frees whatever text was made.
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
                // GetNames is asked for the function's name plus one name per parameter, capped at
                // the 64 slots of the array. For example, 3 parameters ask for 4 names. Slots that
                // are not filled stay null from the zero initialisation, so freeing all wanted
                // slots is harmless.
                if (fd->cParams > 0) {
                    BSTR names[64] = {};
                    const UINT wanted = std::min<UINT>(fd->cParams + 1, 64);
                    UINT got = 0;
                    ti->GetNames(fd->memid, names, wanted, &got);
                    for (UINT n = 0; n < wanted; ++n) SysFreeString(names[n]);
                }
                ti->ReleaseFuncDesc(fd);
            }
            // The attributes are released before the type information that owns them. The type
            // information is released even when reading its attributes or kind failed.
            ti->ReleaseTypeAttr(attr);
        }
        ti->Release();
    }
    lib->Release();
    return counts;
}

// Collects the coclasses' GUIDs once, from the held library, so that the timed registry reads do
// not also pay for a walk.
std::vector<GUID> CoClassIds(ITypeLib* lib) {
    std::vector<GUID> ids;
    const UINT count = lib->GetTypeInfoCount();
    for (UINT i = 0; i < count; ++i) {
        TYPEKIND kind;
        ITypeInfo* ti = nullptr;
        // The short-circuit means GetTypeInfo is called only for entries whose kind is a coclass.
        if (FAILED(lib->GetTypeInfoType(i, &kind)) || kind != TKIND_COCLASS || FAILED(lib->GetTypeInfo(i, &ti)))
            continue;
        TYPEATTR* attr = nullptr;
        if (SUCCEEDED(ti->GetTypeAttr(&attr))) {
            ids.push_back(attr->guid);
            ti->ReleaseTypeAttr(attr);
        }
        ti->Release();
    }
    return ids;
}

// The ProgID reads of the description: one key per coclass.
int ReadProgIds(const std::vector<GUID>& ids) {
    // Each GUID becomes the key CLSID\{guid}\VersionIndependentProgID under HKEY_CLASSES_ROOT. A
    // coclass is counted when that key opens and its value at index 0 can be enumerated.
    int found = 0;
    for (const GUID& id : ids) {
        LPOLESTR text = nullptr;
        if (FAILED(StringFromCLSID(id, &text))) continue;
        const std::wstring keyPath = L"CLSID\\" + std::wstring(text) + L"\\VersionIndependentProgID";
        CoTaskMemFree(text);
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CLASSES_ROOT, keyPath.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) continue;
        wchar_t name[260];
        // nameLen is counted in characters and dataLen in bytes, each reset per key because
        // RegEnumValueW overwrites them. A value longer than the buffer fails the enumeration and
        // is not counted.
        DWORD nameLen = 260;
        BYTE data[260];
        DWORD dataLen = sizeof data;
        if (RegEnumValueW(key, 0, name, &nameLen, nullptr, nullptr, data, &dataLen) == ERROR_SUCCESS) ++found;
        RegCloseKey(key);
    }
    return found;
}

// The platform calls of the description made through the reader's own access
// layer (with its fault guards and copies), writing no text: what the layer
// adds to the bare walk.
void WalkThroughLayer(const std::wstring& path) {
    using namespace TypeLibInfo;
    OleTypeLibAccess api;
    LibHandle lib = nullptr;
    if (!api.LoadTypeLib(path, &lib)) return;
    // One TextBuilder and one set of description objects are reused for every type and member. The
    // name is cleared before each append, so no text accumulates across calls.
    TextBuilder name;
    TypeAttrData attr;
    VarDescData var;
    FuncDescData func;
    NameList names;
    const int count = api.TypeInfoCount(lib);
    for (int i = 0; i < count; ++i) {
        int kind = 0;
        InfoHandle info = nullptr;
        if (!api.GetTypeInfoType(lib, i, &kind) || !api.GetTypeInfo(lib, i, &info)) continue;
        // The GUID text is requested only for coclasses.
        if (api.GetTypeAttr(info, kind == KindCoClass, &attr)) {
            name.Clear();
            api.AppendTypeName(lib, i, &name);
            for (int j = 0; j < attr.varCount; ++j) {
                if (!api.GetVarDesc(info, j, &var)) continue;
                name.Clear();
                api.AppendMemberName(info, var.memberId, &name);
            }
            for (int j = 0; j < attr.funcCount; ++j) {
                if (!api.GetFuncDesc(info, j, &func)) continue;
                name.Clear();
                api.AppendMemberName(info, func.memberId, &name);
                if (!func.params.empty())
                    api.GetNames(info, func.memberId, static_cast<int>(func.params.size()) + 1, &names);
            }
        }
        // A type information that was obtained is released even when its attributes failed.
        // Entries skipped at the continue above hold no handle to release.
        api.ReleaseTypeInfo(info);
    }
    api.ReleaseTypeLib(lib);
}

// Converts a clock duration to seconds as a double.
double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Takes the vector by value so that sorting leaves the caller's samples untouched. For an even
// count it picks the upper middle: four values give index 2. rounds is at least 1, so the vector
// is never empty when called here.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The smallest sample, for the fastest-round figures.
double Least(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

} // namespace

int wmain(int argc, wchar_t** argv) {
    std::wstring path;
    if (argc > 1) {
        path = argv[1];
    } else {
        wchar_t dir[MAX_PATH];
        GetSystemDirectoryW(dir, MAX_PATH);
        path = std::wstring(dir) + L"\\mshtml.tlb";
    }
    // A non-numeric or zero rounds argument reads as 0 from _wtoi and is raised to 1. Without the
    // argument there are 9 rounds.
    const int rounds = argc > 2 ? std::max(1, _wtoi(argv[2])) : 9;
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    // One reference held for the whole run, so every side finds the library
    // loaded and none pays for reading the file.
    ITypeLib* held = nullptr;
    // This reference stays open until the end of the run. If it cannot be loaded, nothing is timed
    // and the exit code is 1.
    if (LoadTypeLib(path.c_str(), &held) != S_OK) {
        std::fwprintf(stderr, L"cannot load %ls\n", path.c_str());
        return 1;
    }
    // Gathered before any timing, so the registry reads in every round use the same list.
    const std::vector<GUID> coClasses = CoClassIds(held);
    // The text to copy for the floor; the first description also warms up.
    const std::wstring sample = TypeLibInfo::DescribeTypeLibrary(path);
    // This mode times the whole loop as one span and prints the mean per round, not a median.
    if (argc > 3 && std::wstring(argv[3]) == L"only-floor") {
        const auto t0 = Clock::now();
        for (int r = 0; r < rounds; ++r) {
            Walk(path);
            ReadProgIds(coClasses);
            // The copy is built and destroyed within each iteration, so every round allocates
            // afresh.
            const std::wstring copy(sample);
        }
        std::wprintf(L"floor %.3f ms (mean of %d)\n", Seconds(Clock::now() - t0) * 1e3 / rounds, rounds);
        held->Release();
        CoUninitialize();
        return 0;
    }
    if (argc > 3 && std::wstring(argv[3]) == L"only-description") {
        const auto t0 = Clock::now();
        // The description's result is discarded each round.
        for (int r = 0; r < rounds; ++r) TypeLibInfo::DescribeTypeLibrary(path);
        std::wprintf(L"description %.3f ms (mean of %d)\n", Seconds(Clock::now() - t0) * 1e3 / rounds, rounds);
        held->Release();
        CoUninitialize();
        return 0;
    }

    // One sample per round for each measured part; the floor samples are sums built later in the
    // loop.
    std::vector<double> walkTimes, registryTimes, writeTimes, floorTimes, describeTimes, layerTimes;
    Counts counts;
    int progIds = 0;
    for (int r = 0; r < rounds; ++r) {
        const auto t0 = Clock::now();
        counts = Walk(path);
        const auto t1 = Clock::now();
        progIds = ReadProgIds(coClasses);
        const auto t2 = Clock::now();
        {
            // Allocation and writing are timed, but t3 is read before the copy leaves scope, so
            // freeing it is not.
            std::wstring copy(sample); // fresh memory, written once
            const auto t3 = Clock::now();
            writeTimes.push_back(Seconds(t3 - t2));
        }
        const auto t4 = Clock::now();
        {
            const std::wstring text = TypeLibInfo::DescribeTypeLibrary(path);
            // The timestamp is taken before the comparison, so checking against the sample is not
            // part of the description's time.
            const auto t5 = Clock::now();
            describeTimes.push_back(Seconds(t5 - t4));
            // Every round must reproduce the first description exactly; otherwise the run stops
            // with exit code 1.
            if (text != sample) {
                std::fwprintf(stderr, L"the description differs from one round to the next\n");
                return 1;
            }
        }
        const auto t6 = Clock::now();
        WalkThroughLayer(path);
        const auto t7 = Clock::now();
        layerTimes.push_back(Seconds(t7 - t6));
        walkTimes.push_back(Seconds(t1 - t0));
        registryTimes.push_back(Seconds(t2 - t1));
        // The floor of a round is the sum of that same round's three parts. Its median therefore
        // need not equal the sum of the three medians printed above it.
        floorTimes.push_back(walkTimes.back() + registryTimes.back() + writeTimes.back());
    }
    held->Release();
    CoUninitialize();

    const double walk = Median(walkTimes), registry = Median(registryTimes), write = Median(writeTimes);
    const double floor = Median(floorTimes), describe = Median(describeTimes), layer = Median(layerTimes);
    // Clamped to 1 so that a library with no readable types or members does not divide by zero.
    const double types = std::max(1L, counts.types), members = std::max(1L, counts.members);
    std::wprintf(L"library        %ls\n", path.c_str());
    std::wprintf(
        L"types %ld, members %ld, coclasses %zu (%d with a ProgID), text %zu characters, %d rounds (medians)\n",
        counts.types, counts.members, coClasses.size(), progIds, sample.size(), rounds);
    std::wprintf(L"                      total ms   us/type   us/member\n");
    // Prints total milliseconds, microseconds per type and microseconds per member. For example,
    // 0.05 s over 500 types prints 50.000 ms and 100.00 us per type.
    auto line = [&](const wchar_t* what, double s) {
        std::wprintf(L"%-20ls %9.3f %9.2f %11.3f\n", what, s * 1e3, s * 1e6 / types, s * 1e6 / members);
    };
    line(L"description", describe);
    line(L"bare walk", walk);
    line(L"  registry reads", registry);
    line(L"  text written", write);
    line(L"floor", floor);
    line(L"walk through layer", layer);
    // A zero denominator prints a ratio of 0 instead of dividing.
    std::wprintf(L"ratio description / bare walk: %.2f\n", walk > 0 ? describe / walk : 0.0);
    std::wprintf(L"ratio description / floor:     %.2f\n", floor > 0 ? describe / floor : 0.0);
    // On a machine shared with other work the fastest rounds show the cost
    // with the least interference.
    const double leastDescribe = Least(describeTimes), leastWalk = Least(walkTimes), leastFloor = Least(floorTimes);
    // Uses the minimum of each series rather than the median.
    std::wprintf(L"fastest rounds: description %.3f ms, bare walk %.3f ms, floor %.3f ms, ratios %.2f and %.2f\n",
                 leastDescribe * 1e3, leastWalk * 1e3, leastFloor * 1e3,
                 leastWalk > 0 ? leastDescribe / leastWalk : 0.0, leastFloor > 0 ? leastDescribe / leastFloor : 0.0);
    return 0;
}
