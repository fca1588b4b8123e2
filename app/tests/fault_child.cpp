// Faults on a worker thread as told by its argument: a hexadecimal exception
// code, or "stack" for a stack overflow.
#include "app/Globals.h"
#include "app/ProgramError.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>

namespace {
DWORD code = 0;

#pragma GCC diagnostic ignored "-Winfinite-recursion"
int recurse(volatile int* depth) {
    volatile char pad[4096];
    pad[0] = static_cast<char>(*depth);
    ++*depth;
    return recurse(depth) + pad[0];
}

DWORD WINAPI worker(void*) {
    if (code == EXCEPTION_STACK_OVERFLOW) {
        volatile int depth = 0;
        return static_cast<DWORD>(recurse(&depth));
    }
    RaiseException(code, EXCEPTION_NONCONTINUABLE, 0, nullptr);
    return 0;
}
} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    MainThreadId = GetCurrentThreadId();
    InstallProgramErrorHandler();
    code = std::strcmp(argv[1], "stack") == 0 ? EXCEPTION_STACK_OVERFLOW : std::strtoul(argv[1], nullptr, 16);
    HANDLE t = CreateThread(nullptr, 0, worker, nullptr, 0, nullptr);
    // The worker's fault ends the process, or the worker ends; the test bounds its own wait.
    WaitForSingleObject(t, INFINITE);
    return 3; // only reached when the fault did not end the process
}
