#include "app/ProgramError.h"

#include "app/Globals.h"
#include "gui/Gui.h"
#include "scripts/ScriptFiles.h"

#include <ole2.h>

#include <exception>

const wchar_t* FaultDescription(DWORD code) {
    switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
        return L"Invalid memory access";
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
        return L"Array bounds exceeded";
    case EXCEPTION_BREAKPOINT:
        return L"Debugger breakpoint reached";
    case EXCEPTION_DATATYPE_MISALIGNMENT:
        return L"Misaligned data access";
    case EXCEPTION_FLT_DENORMAL_OPERAND:
        return L"Denormal floating-point operand";
    case EXCEPTION_FLT_DIVIDE_BY_ZERO:
        return L"Division by zero (floating-point)";
    case EXCEPTION_FLT_INEXACT_RESULT:
        return L"Inexact floating-point result";
    case EXCEPTION_FLT_INVALID_OPERATION:
        return L"Invalid floating-point operation";
    case EXCEPTION_FLT_OVERFLOW:
        return L"Floating-point overflow (exponent to great)";
    case EXCEPTION_FLT_STACK_CHECK:
        return L"Floating-point stack overflow or underflow";
    case EXCEPTION_FLT_UNDERFLOW:
        return L"Floating-point underflow (exponent too small)";
    case EXCEPTION_ILLEGAL_INSTRUCTION:
        return L"Illegal instruction";
    case EXCEPTION_IN_PAGE_ERROR:
        return L"Memory page error";
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
        return L"Division by zero ";
    case EXCEPTION_INT_OVERFLOW:
        return L"Integer overflow";
    case EXCEPTION_INVALID_DISPOSITION:
        return L"Exception handler returned unknown value";
    case EXCEPTION_NONCONTINUABLE_EXCEPTION:
        return L"Exception handler tried to continue after non-continuable exception";
    case EXCEPTION_PRIV_INSTRUCTION:
        return L"Privileged instruction";
    case EXCEPTION_SINGLE_STEP:
        return L"Single step trap";
    case EXCEPTION_STACK_OVERFLOW:
        return L"Stack overflow";
    default:
        return L"Unknown error code";
    }
}

std::wstring BuildProgramErrorText(DWORD code) {
    return std::wstring(L"An error occured.\r\n\r\n") + L"Description:\r\n" + FaultDescription(code) + L"\r\n\r\n" +
           L"The program execution terminated .";
}

namespace {

DWORD WINAPI reportOnFreshStack(void* code) {
    ProgramErrorHandler(static_cast<DWORD>(reinterpret_cast<uintptr_t>(code)));
}

LONG WINAPI unhandledFault(EXCEPTION_POINTERS* info) {
    DWORD code = info && info->ExceptionRecord ? info->ExceptionRecord->ExceptionCode : 0;
    if (code == EXCEPTION_STACK_OVERFLOW) {
        // The faulting thread has no stack left for a message box: report from
        // a fresh thread and keep this one waiting until the process ends.
        HANDLE t = CreateThread(nullptr, 0, reportOnFreshStack, reinterpret_cast<void*>(static_cast<uintptr_t>(code)),
                                0, nullptr);
        if (t) WaitForSingleObject(t, INFINITE);
        ExitProcess(0);
    }
    ProgramErrorHandler(code);
}

void uncaughtCppException() {
    // A C++ exception that nobody caught is a fault like any other; it carries no Windows code.
    ProgramErrorHandler(0);
}

} // namespace

void InstallProgramErrorHandler() {
    SetUnhandledExceptionFilter(unhandledFault);
    // A fault inside a window procedure never reaches the filter above on its own.
    gui::SetWindowFaultFilter(unhandledFault);
    std::set_terminate(uncaughtCppException);
    // No system error boxes of its own: the program's box is the one the user sees.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
}

void ProgramErrorHandler(DWORD code) {
    // The recorder editor's text, from whoever registered it (SetPanicTextProvider).
    PanicSave(ProgramFolder());
    ProgramErrorText = BuildProgramErrorText(code);
    MessageBoxW(nullptr, ProgramErrorText.c_str(), L"Programerror", MB_OK);
    if (GetCurrentThreadId() == MainThreadId) OleUninitialize();
    ExitProcess(0);
}
