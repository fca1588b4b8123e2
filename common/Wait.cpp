#include "common/Wait.h"

DWORD WaitPumping(HANDLE handle, DWORD milliseconds) {
    const DWORD start = GetTickCount();
    for (;;) {
        // Sent messages are answered inside PeekMessage. Paint messages are
        // dispatched, so the windows keep drawing through a long wait; input and
        // posted messages stay queued for the event loop, so nothing the user does
        // starts a command (or the command that waits) inside the wait.
        MSG msg;
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        while (PeekMessageW(&msg, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE | PM_QS_PAINT)) DispatchMessageW(&msg);
        const DWORD elapsed = GetTickCount() - start;
        const DWORD left = milliseconds == INFINITE ? INFINITE : (elapsed >= milliseconds ? 0 : milliseconds - elapsed);
        // Woken by what arrives from now on: a window whose paint cannot be had
        // does not keep the wait spinning.
        const DWORD r = MsgWaitForMultipleObjects(1, &handle, FALSE, left, QS_SENDMESSAGE | QS_PAINT);
        if (r != WAIT_OBJECT_0 + 1) return r;
    }
}
