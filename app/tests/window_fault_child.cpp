// Builds the main window with the program's fatal-error handler and faults while
// a message is handled, as its argument tells: "posted" (a posted message that
// window 0 handles), "sent" (a message sent to window 0 from another thread),
// "editor" (a message to editor 132 with a bad pointer, sent while window 0
// handles a message). Ends with 3 when the fault was dropped.
#include "app/Globals.h"
#include "app/Ids.h"
#include "app/MainProgram.h"
#include "app/MainWindowCallback.h"
#include "app/ProgramError.h"
#include "gui/Gui.h"

#include <windows.h>

#include <Scintilla.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace {

constexpr UINT FaultHere = WM_APP + 1;
constexpr UINT FaultInEditor = WM_APP + 2;

void pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

bool faultingHook(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    if (message == FaultHere) {
        volatile int* volatile nowhere = reinterpret_cast<int*>(16);
        *nowhere = 1;
    }
    if (message == FaultInEditor) {
        SendMessageW(gui::ControlHandle(IDC_RECORDER_EDITOR), SCI_GETTEXT, 100, 16);
    }
    return MainWindowCallback(window, message, wParam, lParam, result);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    MainThreadId = GetCurrentThreadId();
    gui::Initialise(GetModuleHandleW(nullptr));
    InstallProgramErrorHandler();
    CreateProcessLists();
    PresetProcessValues();
    if (BuildMainWindow() != 1) return 2;
    const char* rescued = "Rescued from the window";
    SendMessageW(gui::ControlHandle(IDC_RECORDER_EDITOR), SCI_SETTEXT, 0, reinterpret_cast<LPARAM>(rescued));
    gui::SetWindowCallback(WIN_MAIN, faultingHook);
    HWND window = gui::WindowHandle(WIN_MAIN);
    pump();
    if (std::strcmp(argv[1], "sent") == 0) {
        std::atomic<bool> done{false};
        std::thread sender([&] {
            SendMessageW(window, FaultHere, 0, 0);
            done = true;
        });
        while (!done) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
            pump();
        }
        sender.join();
    } else {
        PostMessageW(window, std::strcmp(argv[1], "editor") == 0 ? FaultInEditor : FaultHere, 0, 0);
        pump();
    }
    return 3; // only reached when the fault did not end the process
}
