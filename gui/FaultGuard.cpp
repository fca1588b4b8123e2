// Window procedures run under a frame of their own that hands a fault to the
// program's filter. Without it the fault reaches the system's callback
// dispatcher first, which drops it (Wine always, 64-bit Windows by default),
// and the program runs on in an unknown state.
//
// The frame is a few lines of assembly, since the compiler offers no structured
// exception handling: a registration on the thread's handler chain (32-bit) or
// a handler in the unwind data of the function (64-bit).
#include "gui/GuiInternal.h"

#include <atomic>

namespace {

std::atomic<LPTOP_LEVEL_EXCEPTION_FILTER> faultFilter{nullptr};

struct ProcedureCall {
    WNDPROC procedure;
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    LRESULT result;
};

// No C++ exception may leave through the assembly frame: one that tries ends in std::terminate.
void callProcedure(void* context) noexcept {
    auto* c = static_cast<ProcedureCall*>(context);
    c->result = CallWindowProcW(c->procedure, c->hwnd, c->message, c->wParam, c->lParam);
}

} // namespace

extern "C" {

// Calls body(context) with velquinGuardHandler as the handler of its frame.
void velquinGuardedCall(void (*body)(void*), void* context);

// Sees a fault that nothing inside the guarded call handled, during the search
// for a handler, on the faulting thread: the place an unhandled-exception filter
// would see it.
__attribute__((used)) EXCEPTION_DISPOSITION velquinGuardHandler(EXCEPTION_RECORD* record, void*, CONTEXT* context,
                                                                void*) {
    if (record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND)) return ExceptionContinueSearch;
    LPTOP_LEVEL_EXCEPTION_FILTER filter = faultFilter.load();
    if (!filter) return ExceptionContinueSearch;
    EXCEPTION_POINTERS pointers{record, context};
    return filter(&pointers) == EXCEPTION_CONTINUE_EXECUTION ? ExceptionContinueExecution : ExceptionContinueSearch;
}

} // extern "C"

#if defined(__x86_64__)
asm(R"(
    .text
    .p2align 4
    .globl velquinGuardedCall
    .def velquinGuardedCall; .scl 2; .type 32; .endef
    .seh_proc velquinGuardedCall
velquinGuardedCall:
    .seh_handler velquinGuardHandler, @except
    subq $40, %rsp
    .seh_stackalloc 40
    .seh_endprologue
    movq %rcx, %rax
    movq %rdx, %rcx
    call *%rax
    nop
    addq $40, %rsp
    ret
    .seh_endproc
)");
#elif defined(__i386__)
asm(R"(
    .text
    .p2align 4
    .globl _velquinGuardedCall
    .def _velquinGuardedCall; .scl 2; .type 32; .endef
_velquinGuardedCall:
    pushl %ebp
    movl %esp, %ebp
    pushl $_velquinGuardHandler
    pushl %fs:0
    movl %esp, %fs:0
    pushl 12(%ebp)
    call *8(%ebp)
    addl $4, %esp
    popl %ecx
    movl %ecx, %fs:0
    movl %ebp, %esp
    popl %ebp
    ret
)");
#else
#error "the guarded call is written for x86 and x86-64"
#endif

namespace gui {

void SetWindowFaultFilter(LPTOP_LEVEL_EXCEPTION_FILTER filter) { faultFilter.store(filter); }

namespace detail {

LRESULT CallGuarded(WNDPROC procedure, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    ProcedureCall call{procedure, hwnd, message, wParam, lParam, 0};
    velquinGuardedCall(callProcedure, &call);
    return call.result;
}

} // namespace detail
} // namespace gui
