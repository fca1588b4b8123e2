// The end of the road for faults that nothing else handles, on any thread.
#pragma once

#include <windows.h>

#include <string>

// The description shown for a Windows exception code.
const wchar_t* FaultDescription(DWORD exceptionCode);
// The whole text of the "Programerror" box for a fault.
std::wstring BuildProgramErrorText(DWORD exceptionCode);

// Installs the process-wide handler: an unhandled fault on any thread runs
// ProgramErrorHandler on that thread, also one inside a window procedure.
void InstallProgramErrorHandler();

// Saves the rescue text, shows the box from the calling thread and ends the
// process with exit code 0. Never returns.
[[noreturn]] void ProgramErrorHandler(DWORD exceptionCode);
