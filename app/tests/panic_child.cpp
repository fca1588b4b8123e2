// Faults on a worker thread with the program's own fatal-error handler; with
// the argument "text" a recorder editor text is registered for the rescue file.
#include "app/Globals.h"
#include "app/ProgramError.h"
#include "scripts/ScriptFiles.h"

#include <windows.h>

#include <cstring>

namespace {
std::string editorText() { return "Rescued \xC3\xA4\r\nline 2"; }

DWORD WINAPI worker(void*) {
    RaiseException(EXCEPTION_ACCESS_VIOLATION, EXCEPTION_NONCONTINUABLE, 0, nullptr);
    return 0;
}
} // namespace

int main(int argc, char** argv) {
    MainThreadId = GetCurrentThreadId();
    InstallProgramErrorHandler();
    if (argc > 1 && std::strcmp(argv[1], "text") == 0) SetPanicTextProvider(editorText);
    HANDLE t = CreateThread(nullptr, 0, worker, nullptr, 0, nullptr);
    // The worker's fault ends the process, or the worker ends; the test bounds its own wait.
    WaitForSingleObject(t, INFINITE);
    return 3; // only reached when the fault did not end the process
}
