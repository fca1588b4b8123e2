#include "app/MainProgram.h"

#include "app/AnalyzerPage.h"
#include "app/Globals.h"
#include "app/Ids.h"
#include "app/ProgramError.h"
#include "autocom/AutoCom.h"
#include "gui/Gui.h"

#include <windows.h>
#include <commctrl.h>
#include <ole2.h>

int MainProgram() {
    // Libraries: OLE in a single-threaded apartment, common controls, the GUI runtime.
    MainThreadId = GetCurrentThreadId();
    HRESULT ole = OleInitialize(nullptr);
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&icc);
    // Without it no window opens; BuildMainWindow still does its reading first.
    gui::Initialise(GetModuleHandleW(nullptr));
    // The fatal-error handler for the whole process.
    InstallProgramErrorHandler();
    ProgramErrorText = L"";
    // The COM layer's text conversion, before any list, window or worker exists.
    AutoCom_Startup();
    CreateProcessLists();
    PresetProcessValues();
    if (BuildMainWindow() == 1) {
        RunEventLoop();
        CloseMainWindow();
    }
    if (SUCCEEDED(ole)) OleUninitialize();
    return 0;
}

int CloseMainWindow() {
    // The identify worker sets controls of window 0: it ends before the window does.
    EndIdentifyMode(true);
    gui::CloseWindow(WIN_MAIN);
    return 0;
}
