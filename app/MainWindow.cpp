#include "app/Globals.h"
#include "app/MainProgram.h"
#include "gui/Gui.h"

int BuildMainWindow() {
    HWND window = gui::OpenWindow(0, WindowPosX, WindowPosY, WindowPosWidth, WindowPosHeight, L"Scripting Velquin",
                                  WS_OVERLAPPEDWINDOW);
    if (!window) return 0;
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);
    return 1;
}
