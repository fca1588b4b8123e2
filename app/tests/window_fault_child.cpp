// Builds the main window with the program's fatal-error handler and faults inside
// a window procedure, as its argument tells: "posted" (a posted message that
// window 0 handles), or the name of a window in the table below, which gets a
// message it cannot take, sent from another thread as a worker sends one.
// Ends with 3 when the fault was dropped.
#include "app/AnalyzerPage.h"
#include "app/Globals.h"
#include "app/Ids.h"
#include "app/MainProgram.h"
#include "app/MainWindowCallback.h"
#include "app/ProgramError.h"
#include "app/TypeLibraryChild.h"
#include "gui/Gui.h"

#include <windows.h>
#include <commctrl.h>

#include <Scintilla.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace {

constexpr UINT FaultHere = WM_APP + 1;
constexpr UINT OpenInputBox = WM_APP + 2;
const wchar_t* const InputBoxTitle = L"Fault in a dialog";

// A bad pointer: the first page of the address space is never mapped.
const LPARAM Nowhere = 16;

HWND mainWindow() { return gui::WindowHandle(WIN_MAIN); }
HWND control(int number) { return gui::ControlHandle(number); }

struct ToolTipSearch {
    HWND owner, toolbarTip, found;
};

BOOL CALLBACK matchToolTip(HWND h, LPARAM p) {
    auto* s = reinterpret_cast<ToolTipSearch*>(p);
    wchar_t cls[64] = {};
    GetClassNameW(h, cls, 64);
    if (lstrcmpiW(cls, TOOLTIPS_CLASSW) == 0 && GetWindow(h, GW_OWNER) == s->owner && h != s->toolbarTip) s->found = h;
    return !s->found;
}

// The tooltip window 0 keeps for its controls (not the toolbar's own).
HWND windowToolTip() {
    HWND toolbar = gui::ToolBarHandle(IDC_TOOLBAR);
    ToolTipSearch s{mainWindow(), reinterpret_cast<HWND>(SendMessageW(toolbar, TB_GETTOOLTIPS, 0, 0)), nullptr};
    EnumThreadWindows(MainThreadId, matchToolTip, reinterpret_cast<LPARAM>(&s));
    return s.found;
}

// The input box that window 0 opens on OpenInputBox, once it shows (it has
// taken its state by then).
HWND inputBox() {
    for (int i = 0; i < 1000; ++i) {
        HWND box = FindWindowW(L"#32770", InputBoxTitle);
        if (box && IsWindowVisible(box)) return box;
        Sleep(20);
    }
    return nullptr;
}

// Every kind of window procedure the program installs or subclasses, and a
// message that faults inside it: a bad pointer, or (where the procedure takes
// no pointer from a message) its state spoilt first.
struct WindowFault {
    const char* name;
    HWND (*window)();
    void (*spoil)(HWND);
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

const WindowFault WindowFaults[] = {
    {"sent", mainWindow, nullptr, FaultHere, 0, 0},
    {"editor", [] { return control(IDC_RECORDER_EDITOR); }, nullptr, SCI_GETTEXT, 100, Nowhere},
    {"tree", [] { return control(IDC_OBJECT_TREE); }, nullptr, WM_NOTIFY, 0, Nowhere},
    {"tab", [] { return control(IDC_PANEL); }, nullptr, TCM_GETITEMW, 0, Nowhere},
    {"statusbar", [] { return GetDlgItem(mainWindow(), IDC_STATUSBAR); }, nullptr, SB_GETRECT, 0, Nowhere},
    {"toolbar", [] { return gui::ToolBarHandle(IDC_TOOLBAR); }, nullptr, TB_GETITEMRECT, 0, Nowhere},
    {"tooltip", windowToolTip, nullptr, TTM_GETTOOLINFOW, 0, Nowhere},
    {"button", [] { return control(IDC_FIND_BUTTON); }, nullptr, BCM_GETIDEALSIZE, 0, Nowhere},
    {"field", [] { return control(IDC_ID_FIELD); }, nullptr, EM_GETRECT, 0, Nowhere},
    {"label", [] { return control(IDC_SID_LABEL); }, nullptr, WM_NCCREATE, 0, Nowhere},
    {"combobox", [] { return control(IDC_SESSION_COMBO); }, nullptr, CB_GETCOMBOBOXINFO, 0, Nowhere},
    {"progressbar", [] { return control(IDC_SCAN_PROGRESS); }, nullptr, PBM_GETRANGE, 0, Nowhere},
    {"container", [] { return control(IDC_SESSION_INFO_BAR); }, nullptr, WM_NOTIFY, 0, Nowhere},
    {"splitter", [] { return control(IDC_API_SPLITTER); },
     [](HWND splitter) { SetWindowLongPtrW(splitter, GWLP_USERDATA, Nowhere); }, WM_SIZE, 0, 0},
    {"inputbox", inputBox, [](HWND box) { SetWindowLongPtrW(box, DWLP_USER, Nowhere); }, WM_COMMAND, IDOK, 0},
};

void pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

bool faultingHook(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    if (message == FaultHere) {
        volatile int* volatile nowhere = reinterpret_cast<int*>(Nowhere);
        *nowhere = 1;
    }
    if (message == OpenInputBox) InputBox(InputBoxTitle, L"Anything", L"");
    return MainWindowCallback(window, message, wParam, lParam, result);
}

} // namespace

int main(int argc, char** argv) {
    int childExit = 0;
    if (RunAsTypeLibraryChild(childExit)) return childExit; // the "Scripting API" page's library
    TypeLibraryChildProgram = OwnProgramPath();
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
    HWND window = mainWindow();
    pump();
    if (std::strcmp(argv[1], "posted") == 0) {
        PostMessageW(window, FaultHere, 0, 0);
        pump();
        return 3;
    }
    const WindowFault* fault = nullptr;
    for (const WindowFault& f : WindowFaults)
        if (std::strcmp(f.name, argv[1]) == 0) fault = &f;
    if (!fault) return 2;
    if (fault->window == inputBox) PostMessageW(window, OpenInputBox, 0, 0);
    std::atomic<bool> done{false};
    std::atomic<bool> found{true};
    std::thread sender([&] {
        HWND to = fault->window();
        if (to) {
            if (fault->spoil) fault->spoil(to);
            SendMessageW(to, fault->message, fault->wParam, fault->lParam);
            if (fault->window == inputBox) PostMessageW(to, WM_COMMAND, IDCANCEL, 0); // let the dropped one go
        }
        found = to != nullptr;
        done = true;
    });
    while (!done) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        pump();
    }
    sender.join();
    return found ? 3 : 4; // only reached when the fault did not end the process
}
