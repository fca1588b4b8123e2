// Cost of a getter through a command string ("Value" on an in-process object
// served by CreateStdDispatch over a type library) against the same number of
// bare GetIDsOfNames + Invoke calls, measured in one run.
#include <windows.h>

#include <algorithm>
#include <cstdio>

#include "TestObjects.h"
#include "autocom/AutoCom.h"

namespace {

// Elapsed time between two counter readings, in seconds.
double Seconds(LARGE_INTEGER a, LARGE_INTEGER b, LARGE_INTEGER f) {
    return double(b.QuadPart - a.QuadPart) / double(f.QuadPart);
}

// Resolves the name again on every iteration, so each call pays for GetIDsOfNames plus Invoke. The
// HRESULTs are not checked, and the result is added to sum so the work has a visible effect.
double Bare(IDispatch* d, int n, long long* sum) {
    LARGE_INTEGER f, a, b;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&a);
    for (int i = 0; i < n; ++i) {
        LPOLESTR name = (LPOLESTR)L"Value";
        DISPID id;
        d->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id);
        DISPPARAMS none = {nullptr, nullptr, 0, 0};
        VARIANT v;
        VariantInit(&v);
        EXCEPINFO e = {};
        UINT err = 0;
        d->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &none, &v, &e, &err);
        *sum += V_I4(&v);
        VariantClear(&v);
    }
    QueryPerformanceCounter(&b);
    return Seconds(a, b, f);
}

// main calls this either with a command and no statement, which goes through the command string
// each time, or with no command and a prepared statement.
double Layer(AutoComObject* o, const wchar_t* command, AutoComStatement* s, int n, long long* sum) {
    LARGE_INTEGER f, a, b;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&a);
    for (int i = 0; i < n; ++i) *sum += o->GetIntegerProperty(command, s);
    QueryPerformanceCounter(&b);
    return Seconds(a, b, f);
}

} // namespace

int main() {
    CoInitialize(nullptr);
    AutoCom_Startup();
    // The counter starts at 3, so each successful read adds 3 to the checksum.
    CounterParts counter = MakeCounter(3);
    if (!counter.dispatch) {
        std::printf("could not build the test object\n");
        return 1;
    }
    AutoComObject* o = AutoCom_WrapDispatch(counter.unknown);
    AutoComStatement* prepared = nullptr;
    AutoCom_PrepareStatement(L"Value", &prepared);
    const int n = 200000;
    long long sum = 0;
    // Warm-up, then the best of five interleaved rounds of each.
    Bare(counter.dispatch, n / 10, &sum);
    Layer(o, L"Value", nullptr, n / 10, &sum);
    // Starting high lets std::min take the first round's time.
    double bare = 1e9, parsed = 1e9, reused = 1e9;
    for (int round = 0; round < 5; ++round) {
        bare = std::min(bare, Bare(counter.dispatch, n, &sum));
        parsed = std::min(parsed, Layer(o, L"Value", nullptr, n, &sum));
        reused = std::min(reused, Layer(o, nullptr, prepared, n, &sum));
    }
    std::printf("calls per run:                    %d\n", n);
    // Best time of n calls divided by n, scaled from seconds to microseconds.
    std::printf("bare GetIDsOfNames + Invoke:      %.3f us/call\n", bare / n * 1e6);
    std::printf("GetIntegerProperty(\"Value\"):      %.3f us/call\n", parsed / n * 1e6);
    std::printf("  with a prepared statement:      %.3f us/call\n", reused / n * 1e6);
    std::printf("ratio command string / bare:      %.3f\n", parsed / bare);
    std::printf("ratio prepared statement / bare:  %.3f\n", reused / bare);
    std::printf("(checksum %lld)\n", sum);
    // The wrapper is released before FreeCounter drops the counter's own references.
    AutoCom_FreeStatement(prepared);
    o->Release();
    FreeCounter(counter);
    return 0;
}
