// Input for tests that goes through the system's input queue, as a user's would.
//
// Under Wine, a window's thread learns of the pointer and the focus from X
// events, which it serves whenever it next waits, and these race with input a
// test sends meanwhile:
// - The X server follows every pointer entry and focus change with a keymap
//   notification, and the thread resets the key state to the server's, which
//   knows nothing of keys sent with SendInput: a modifier held while the thread
//   serves one is let go, so Alt+F4 arrives as a bare F4. Placing the pointer
//   makes one too: Wine grabs the pointer to move it and lets it go again.
// - A pointer entry served late moves the pointer back to where it was then,
//   between a button's press and its release.
// So input starts only once the window's thread has served everything the X
// server sent it before a mark of the test's own: the pointer placed on the
// window in two steps, seen by a low-level mouse hook as that thread reports
// each (it waits for the hook meanwhile, so it has served all before them), and
// a probe key pressed then, which that thread's keymap notification following
// the last step lets go. After that nothing moves the pointer or the focus, so
// no notification is left to come.
#pragma once

#include "testsupport/ProcessWindows.h"
#include "testsupport/UnansweredWindows.h"

#include <windows.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace test_support {

// Far above what a window's thread needs to serve its queue on a busy machine.
constexpr DWORD InputReadyWithinMs = 10000;

// Pressed and let go by the window's thread as a mark; no window of ours uses it.
constexpr WORD ProbeKey = VK_F24;

// Key strokes, sent at once: keys go down in order and up in reverse. Strokes
// without a held modifier need no ready window: the key state they leave is the
// X server's too.
inline void pressKeys(std::initializer_list<WORD> keys) {
    std::vector<INPUT> in;
    for (WORD k : keys) {
        INPUT i{};
        i.type = INPUT_KEYBOARD;
        i.ki.wVk = k;
        in.push_back(i);
    }
    for (auto it = keys.end(); it != keys.begin();) {
        INPUT i{};
        i.type = INPUT_KEYBOARD;
        i.ki.wVk = *--it;
        i.ki.dwFlags = KEYEVENTF_KEYUP;
        in.push_back(i);
    }
    SendInput(static_cast<UINT>(in.size()), in.data(), sizeof(INPUT));
}

// One key going down or up.
inline void sendKey(WORD key, bool up) {
    INPUT i{};
    i.type = INPUT_KEYBOARD;
    i.ki.wVk = key;
    i.ki.wScan = static_cast<WORD>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC_EX));
    i.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    SendInput(1, &i, sizeof i);
}

// A button pressed and released where the pointer is.
inline void pressButton(DWORD down = MOUSEEVENTF_LEFTDOWN, DWORD up = MOUSEEVENTF_LEFTUP) {
    INPUT in[2] = {};
    in[0].type = in[1].type = INPUT_MOUSE;
    in[0].mi.dwFlags = down;
    in[1].mi.dwFlags = up;
    SendInput(2, in, sizeof(INPUT));
}

namespace real_input_detail {

// The mark the hook looks for; one at a time, on the thread that sends the input.
struct Mark {
    POINT first{}, last{};
    int seen = 0; // steps reported in order
};
inline Mark mark;

inline bool samePoint(POINT a, POINT b) { return a.x == b.x && a.y == b.y; }

// A plain function: the platform calls it with its own calling convention.
inline LRESULT CALLBACK watchPointer(int code, WPARAM message, LPARAM data) {
    const auto* m = reinterpret_cast<const MSLLHOOKSTRUCT*>(data);
    // Reported by a window's thread (not sent by a test), in order.
    if (code == HC_ACTION && message == WM_MOUSEMOVE && !(m->flags & LLMHF_INJECTED)) {
        if (mark.seen == 0 && samePoint(m->pt, mark.first)) {
            mark.seen = 1;
        } else if (mark.seen == 1 && samePoint(m->pt, mark.last)) {
            mark.seen = 2;
            // While that thread waits for this hook, before its keymap notification.
            sendKey(ProbeKey, false);
        }
    }
    return CallNextHookEx(nullptr, code, message, data);
}

// Serves what other threads send this one (the hook's calls among them) and
// this thread's own X events, waiting up to `ms` for something to come.
// Queued messages stay queued.
inline void serve(DWORD ms) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, ms, QS_ALLINPUT);
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
}

// Serves until `done` holds or `ms` have passed.
inline bool serveUntil(const std::function<bool()>& done, DWORD ms) {
    const DWORD start = GetTickCount();
    for (;;) {
        serve(0);
        if (done()) return true;
        if (GetTickCount() - start >= ms) return false;
        serve(10);
    }
}

inline std::string point(POINT p) { return std::to_string(p.x) + "," + std::to_string(p.y); }

class Hook {
public:
    Hook() : hook_(SetWindowsHookExW(WH_MOUSE_LL, watchPointer, GetModuleHandleW(nullptr), 0)) {}
    ~Hook() {
        if (hook_) UnhookWindowsHookEx(hook_);
    }
    Hook(const Hook&) = delete;
    Hook& operator=(const Hook&) = delete;
    explicit operator bool() const { return hook_ != nullptr; }

private:
    HHOOK hook_;
};

} // namespace real_input_detail

// Makes `window`'s top-level window the active foreground window, places the
// pointer at `at` (screen) and waits until the window's thread has served
// everything the X server sent it before. Empty when ready, otherwise what did
// not happen; the case then sends nothing.
inline std::string ReadyForInput(HWND window, POINT at) {
    using namespace real_input_detail;
    const HWND top = GetAncestor(window, GA_ROOT);
    const DWORD thread = GetWindowThreadProcessId(top, nullptr);
    if (!thread) return "the window is gone";

    // Keys go to the foreground window, and a click on a window not yet active
    // activates it first.
    if (GetForegroundWindow() != top) SetForegroundWindow(top);
    if (!serveUntil(
            [&] {
                GUITHREADINFO info{sizeof info};
                return GetForegroundWindow() == top && GetGUIThreadInfo(thread, &info) && info.hwndActive == top;
            },
            InputReadyWithinMs))
        return NameOf(top) + " did not become the active foreground window; the foreground is " +
               NameOf(GetForegroundWindow());

    // Its thread goes back to waiting, twice when it is another's, so what it
    // asked of the X server on the way (the focus) has gone there before the mark.
    if (thread == GetCurrentThreadId()) {
        serve(0);
    } else {
        for (int i = 0; i < 2; ++i)
            if (!AnswerOf(top, WM_NULL))
                return NameOf(top) + " did not answer a message within " + std::to_string(AnswerWithinMs / 1000) + " s";
    }

    // The mark: a step beside `at` (not where the pointer is, or placing it there
    // moves nothing), then `at`.
    POINT now{};
    GetCursorPos(&now);
    POINT first{at.x + 2, at.y};
    if (samePoint(now, first)) first.x = at.x - 2;
    for (POINT p : {first, at}) {
        const HWND under = WindowFromPoint(p);
        if (!under || GetAncestor(under, GA_ROOT) != top)
            return "the point " + point(p) + " lies on " + NameOf(under) + ", not on " + NameOf(top);
    }
    if (GetAsyncKeyState(ProbeKey) & 0x8000) return "the probe key is down already";
    // A thread that has not looked at its queue for seconds counts as hung, and
    // the system passes over its hook.
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
    // This thread's own X driver drops the pointer events it sent before its
    // last move (first's among them): only `at` is reported then.
    mark = Mark{first, at, thread == GetCurrentThreadId() ? 1 : 0};
    Hook hook;
    if (!hook) return "no mouse hook";
    SetCursorPos(first.x, first.y);
    SetCursorPos(at.x, at.y);
    if (!serveUntil([] { return mark.seen == 2; }, InputReadyWithinMs))
        return NameOf(top) + "'s thread did not report the pointer at " + point(mark.seen ? at : first) + " within " +
               std::to_string(InputReadyWithinMs / 1000) + " s";
    if (!serveUntil([] { return !(GetAsyncKeyState(ProbeKey) & 0x8000); }, InputReadyWithinMs)) {
        sendKey(ProbeKey, true); // not left down for the cases after this one
        return NameOf(top) + "'s thread did not serve the keymap after the pointer within " +
               std::to_string(InputReadyWithinMs / 1000) + " s";
    }
    return "";
}

// Where the pointer rests while keys are sent: the middle of the caption, where
// no control shows a tooltip; the middle of the window when it has none.
inline POINT KeysPoint(HWND window) {
    const HWND top = GetAncestor(window, GA_ROOT);
    RECT r{};
    GetWindowRect(top, &r);
    POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    if (GetWindowLongW(top, GWL_STYLE) & WS_CAPTION)
        p.y = r.top + GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION) / 2;
    return p;
}

// Key strokes on `window` once it is ready; empty when sent, otherwise why not.
inline std::string PressKeysOn(HWND window, std::initializer_list<WORD> keys) {
    std::string why = ReadyForInput(window, KeysPoint(window));
    if (why.empty()) pressKeys(keys);
    return why;
}

// A click at `at` on `window` once it is ready; empty when sent, otherwise why not.
inline std::string ClickAt(HWND window, POINT at, DWORD down = MOUSEEVENTF_LEFTDOWN, DWORD up = MOUSEEVENTF_LEFTUP) {
    std::string why = ReadyForInput(window, at);
    if (why.empty()) pressButton(down, up);
    return why;
}

} // namespace test_support

// The tests name these without their namespace.
using test_support::pressKeys;
