// Scan of a large fixture served by the stand-in in its own process.
//
//   scan_bench.exe [windows] [elementsPerWindow]
//
// Prints the scan time per getter call (calls counted by the stand-in)
// divided by the time of one bare GetIDsOfNames + Invoke on an element of the
// same server, measured in the same run.
#include "sapgui/SapGui.h"
#include "standin/sapgui/StandIn.h"
#include "standin/sapgui/StandInClient.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Seconds on the performance counter; only differences between two readings are used.
double Now() {
    LARGE_INTEGER f, c;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&c);
    return static_cast<double>(c.QuadPart) / static_cast<double>(f.QuadPart);
}

// Calls `name` as method or property getter with at most one argument; returns the object result
// with the reference Invoke handed over, for the caller to release, or nullptr on failure or a
// non-object result.
IDispatch* Get(IDispatch* from, const wchar_t* name, VARIANT* arg = nullptr) {
    DISPID id;
    LPOLESTR n = const_cast<LPOLESTR>(name);
    if (FAILED(from->GetIDsOfNames(IID_NULL, &n, 1, LOCALE_USER_DEFAULT, &id))) return nullptr;
    DISPPARAMS p{arg, nullptr, arg ? 1u : 0u, 0};
    VARIANT r;
    VariantInit(&r);
    if (FAILED(from->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &p, &r, nullptr,
                            nullptr)) ||
        V_VT(&r) != VT_DISPATCH) {
        VariantClear(&r);
        return nullptr;
    }
    return V_DISPATCH(&r);
}

// Seconds of one bare getter round: GetIDsOfNames + Invoke of "Id".
double BareCall(int rounds) {
    IDispatch* root = nullptr;
    // Without a root the round time is 0, which main takes as no measurement.
    if (FAILED(CoGetObject(L"SAPGUI", nullptr, IID_IDispatch, reinterpret_cast<void**>(&root)))) return 0;
    IDispatch* engine = Get(root, L"GetScriptingEngine");
    VARIANT index;
    VariantInit(&index);
    V_VT(&index) = VT_I4;
    V_I4(&index) = 0;
    // The element timed is the connection at index 0.
    IDispatch* connection = engine ? Get(engine, L"Children", &index) : nullptr;
    double seconds = 0;
    if (connection) {
        double start = Now();
        // Each round times both the name lookup and the Invoke; their results are not checked.
        for (int i = 0; i < rounds; ++i) {
            DISPID id;
            LPOLESTR n = const_cast<LPOLESTR>(L"Id");
            connection->GetIDsOfNames(IID_NULL, &n, 1, LOCALE_USER_DEFAULT, &id);
            DISPPARAMS none{nullptr, nullptr, 0, 0};
            VARIANT r;
            VariantInit(&r);
            connection->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &none, &r,
                               nullptr, nullptr);
            VariantClear(&r);
        }
        // Average seconds of one round.
        seconds = (Now() - start) / rounds;
        connection->Release();
    }
    if (engine) engine->Release();
    root->Release();
    return seconds;
}

} // namespace

int main(int argc, char** argv) {
    // Defaults: 2 windows of 1000 elements each.
    int windows = argc > 1 ? atoi(argv[1]) : 2;
    int elements = argc > 2 ? atoi(argv[2]) : 1000;
    CoInitialize(nullptr);

    wchar_t dir[MAX_PATH], path[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    // GetTempFileNameW creates the file the fixture is then written into.
    GetTempFileNameW(dir, L"vqb", 0, path);
    const std::string xml = sapgui_standin::GenerateLargeFixture(1, 1, windows, elements);
    FILE* f = _wfopen(path, L"wb");
    if (!f) return 1;
    fwrite(xml.data(), 1, xml.size(), f);
    fclose(f);

    sapgui_standin::StandInClient client;
    if (!client.Start(path)) {
        fprintf(stderr, "stand-in did not start: %ls\n", client.LastError().c_str());
        return 1;
    }
    // Measured before and after the scan and averaged, so a drift of the server during the run
    // weighs on both sides.
    double bareBefore = BareCall(1000);
    // Cleared just before the scan, so the call count holds only the scan's getters.
    client.ClearCallLog();
    double start = Now();
    ScanSapGuiHierarchy();
    double scan = Now() - start;
    long calls = client.GetStats().calls;
    double bareAfter = BareCall(1000);
    double bare = (bareBefore + bareAfter) / 2;

    printf("records %u, getter calls %ld, scan %.2f s\n", static_cast<unsigned>(ObjectList.size()), calls, scan);
    printf("bare GetIDsOfNames + Invoke %.3f ms (before %.3f, after %.3f)\n", bare * 1e3, bareBefore * 1e3,
           bareAfter * 1e3);
    // E.g. a 2 s scan with 10000 calls and a 0.1 ms bare call gives 2 / 10000 / 0.0001 = 2.0.
    if (calls > 0 && bare > 0) printf("scan time per getter call / bare call = %.3f\n", scan / calls / bare);
    client.Stop();
    // Removes the fixture file after the server has stopped.
    DeleteFileW(path);
    CoUninitialize();
    return 0;
}
