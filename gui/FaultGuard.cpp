// Window procedures run under a frame of their own that hands a fault to the
// program's filter. Without it the fault reaches the system's callback
// dispatcher first, which drops it (Wine always, 64-bit Windows by default),
// and the program runs on in an unknown state.
//
// The frame is a few lines of assembly, since the compiler offers no structured
// exception handling: a registration on the thread's handler chain (32-bit) or
// a handler in the unwind data of the function (64-bit).
//
// The runtime's own classes register their procedures wrapped in the frame.
// Windows of other classes (the system's controls, the editor component) are
// subclassed as soon as they exist, so their procedures run inside it too.
#include "gui/GuiInternal.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <unordered_map>
#include <vector>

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

// Windows whose procedure is not the program's (the system's controls, the
// editor component) run it from guardedWindowProcedure, which finds it here.
std::mutex guardLock;
std::unordered_map<HWND, WNDPROC> ownProcedures;
// The procedures of the program's classes, which run inside the frame already.
std::vector<WNDPROC> guardedClassProcedures;

LRESULT CALLBACK guardedWindowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    WNDPROC own = nullptr;
    {
        std::lock_guard<std::mutex> g(guardLock);
        auto it = ownProcedures.find(hwnd);
        if (it != ownProcedures.end()) own = it->second;
    }
    if (!own) return DefWindowProcW(hwnd, message, wParam, lParam);
    LRESULT result = gui::detail::CallGuarded(own, hwnd, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        // The handle may be given to another window from now on.
        std::lock_guard<std::mutex> g(guardLock);
        ownProcedures.erase(hwnd);
    }
    return result;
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

void RunGuarded(void (*body)(void*), void* context) { velquinGuardedCall(body, context); }

LRESULT CallGuarded(WNDPROC procedure, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    ProcedureCall call{procedure, hwnd, message, wParam, lParam, 0};
    velquinGuardedCall(callProcedure, &call);
    return call.result;
}

void NoteGuardedClassProcedure(WNDPROC procedure) {
    std::lock_guard<std::mutex> g(guardLock);
    auto& classes = guardedClassProcedures;
    if (std::find(classes.begin(), classes.end(), procedure) == classes.end()) classes.push_back(procedure);
}

void GuardWindow(HWND hwnd) {
    if (!hwnd) return;
    auto own = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(hwnd, GWLP_WNDPROC));
    // Better unguarded than cut off from its own procedure.
    if (!own) return;
    {
        std::lock_guard<std::mutex> g(guardLock);
        const auto& classes = guardedClassProcedures;
        if (own == guardedWindowProcedure || std::find(classes.begin(), classes.end(), own) != classes.end()) return;
        ownProcedures[hwnd] = own;
    }
    SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(guardedWindowProcedure));
}

} // namespace detail
} // namespace gui
