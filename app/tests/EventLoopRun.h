// Runs the program's own event loop in tests, so events reach their handlers
// through the same dispatch as in the program.
#pragma once

#include "app/Ids.h"
#include "app/MainProgram.h"
#include "gui/Gui.h"

#include <windows.h>

#include <functional>

namespace test_support {

// Hands every event queued so far to RunEventLoop, then ends it with the exit command.
inline void DispatchQueuedEvents() {
    gui::PostEvent(gui::Event{gui::EventMenu, IDM_EXIT, 0, WIN_MAIN});
    RunEventLoop();
}

namespace detail {
inline std::function<bool()> loopDone;
inline DWORD loopDeadline = 0;
inline bool loopDoneHeld = false;
inline void CALLBACK CheckLoop(HWND, UINT, UINT_PTR, DWORD) {
    if (!loopDone) return;
    loopDoneHeld = loopDone();
    if (loopDoneHeld || static_cast<LONG>(GetTickCount() - loopDeadline) >= 0) {
        loopDone = nullptr;
        gui::PostEvent(gui::Event{gui::EventMenu, IDM_EXIT, 0, WIN_MAIN});
    }
}
} // namespace detail

// Runs RunEventLoop until `done` holds (looked at every 10 ms) or `ms` have
// passed; true when it held.
inline bool RunEventLoopUntil(const std::function<bool()>& done, DWORD ms = 5000) {
    detail::loopDone = done;
    detail::loopDeadline = GetTickCount() + ms;
    detail::loopDoneHeld = false;
    UINT_PTR timer = SetTimer(nullptr, 0, 10, detail::CheckLoop);
    RunEventLoop();
    KillTimer(nullptr, timer);
    detail::loopDone = nullptr;
    return detail::loopDoneHeld;
}

} // namespace test_support
