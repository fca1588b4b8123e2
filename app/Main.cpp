#include "app/MainProgram.h"

#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    MainProgram();
    ExitProcess(0);
}
