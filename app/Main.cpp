/*
 * Runs only the type-library child's work when started as that child; otherwise runs the main
 * program.
 */
#include "app/MainProgram.h"
#include "app/TypeLibraryChild.h"

#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    int childExit = 0;
    if (RunAsTypeLibraryChild(childExit)) ExitProcess(static_cast<UINT>(childExit));
    TypeLibraryChildProgram = OwnProgramPath();
    MainProgram();
    ExitProcess(0);
}
