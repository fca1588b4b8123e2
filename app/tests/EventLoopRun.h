// Runs the program's own event loop in tests, so events reach their handlers
// through the same dispatch as in the program. Tests run it only through these,
// and every run ends: a box that nobody answers is closed by the test program's
// watch (testsupport/UnansweredWindows.h), and a loop that has not ended within
// its bound is ended with the exit command.
#pragma once

#include "app/Ids.h"
#include "app/MainProgram.h"
#include "gui/Gui.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <functional>

namespace test_support {

// How long a loop that ends by itself (an exit queued before it, a close) may
// take: handlers of a few events, with boxes the watch gives up on.
constexpr DWORD LoopEndsWithinMs = 60000;

enum class LoopEnd { Itself, Held, TimedOut };

namespace detail {
inline std::function<bool()> loopDone;
inline DWORD loopDeadline = 0;
inline LoopEnd loopEnd = LoopEnd::Itself;
inline bool checking = false;
inline void CALLBACK CheckLoop(HWND, UINT, UINT_PTR, DWORD) {
    // Not again from a box that `done` may sit in: the timer is served there too.
    if (loopEnd != LoopEnd::Itself || checking) return;
    checking = true;
    const bool held = loopDone && loopDone();
    checking = false;
    if (held)
        loopEnd = LoopEnd::Held;
    else if (static_cast<LONG>(GetTickCount() - loopDeadline) >= 0)
        loopEnd = LoopEnd::TimedOut;
    else
        return;
    gui::PostEvent(gui::Event{gui::EventMenu, IDM_EXIT, 0, WIN_MAIN});
}
} // namespace detail

// Runs RunEventLoop until it ends by itself, or `done` holds (looked at every
// 10 ms; nullptr: never), or `ms` have passed, and says which ended it. The
// timer is served in the boxes the loop may sit in too; the exit it queues is
// then taken once the box is closed.
inline LoopEnd RunEventLoopFor(const std::function<bool()>& done, DWORD ms) {
    detail::loopDone = done;
    detail::loopDeadline = GetTickCount() + ms;
    detail::loopEnd = LoopEnd::Itself;
    UINT_PTR timer = SetTimer(nullptr, 0, 10, detail::CheckLoop);
    RunEventLoop();
    KillTimer(nullptr, timer);
    detail::loopDone = nullptr;
    return detail::loopEnd;
}

// Runs RunEventLoop until `done` holds or `ms` have passed; true when it held.
inline bool RunEventLoopUntil(const std::function<bool()>& done, DWORD ms = 5000) {
    return RunEventLoopFor(done, ms) == LoopEnd::Held;
}

// Runs RunEventLoop to its own end; the case fails when that does not come.
inline void RunEventLoopToItsEnd() {
    if (RunEventLoopFor(nullptr, LoopEndsWithinMs) == LoopEnd::TimedOut)
        ADD_FAILURE() << "the event loop did not end within " << LoopEndsWithinMs / 1000
                      << " s, so the exit command ended it";
}

// Hands every event queued so far to RunEventLoop, then ends it with the exit command.
inline void DispatchQueuedEvents() {
    gui::PostEvent(gui::Event{gui::EventMenu, IDM_EXIT, 0, WIN_MAIN});
    RunEventLoopToItsEnd();
}

// Serves every message queued so far through RunEventLoop, then ends it with
// the exit command, posted as the menu's is: it comes after the input queued.
inline void DispatchQueuedMessages() {
    PostMessageW(gui::WindowHandle(WIN_MAIN), WM_COMMAND, MAKEWPARAM(IDM_EXIT, 0), 0);
    RunEventLoopToItsEnd();
}

} // namespace test_support
