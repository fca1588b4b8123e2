// Finding another process's top-level windows by their title.
#pragma once

#include <windows.h>

#include <cwchar>
#include <optional>
#include <string>
#include <vector>

namespace process_windows_detail {

struct Search {
    DWORD pid;
    const wchar_t* title;
    HWND found;
};

// A plain function: the platform calls it with its own calling convention.
inline BOOL CALLBACK matchShown(HWND h, LPARAM p) {
    auto* s = reinterpret_cast<Search*>(p);
    DWORD pid = 0;
    GetWindowThreadProcessId(h, &pid);
    wchar_t text[256] = {};
    GetWindowTextW(h, text, 256);
    if (pid == s->pid && IsWindowVisible(h) && wcscmp(text, s->title) == 0) s->found = h;
    return s->found == nullptr;
}

} // namespace process_windows_detail

// The visible top-level window of process `pid` titled `title`, or nullptr.
inline HWND ShownWindowOf(DWORD pid, const wchar_t* title) {
    process_windows_detail::Search s{pid, title, nullptr};
    EnumWindows(process_windows_detail::matchShown, reinterpret_cast<LPARAM>(&s));
    return s.found;
}

namespace test_support {

// The top-level dialog-class windows of process `pid` titled `title` (any
// title when nullptr). Found by the system, not by EnumWindows and
// GetWindowText (ShownWindowOf), which would send a message to a thread of
// this process that may be waiting for the caller.
inline std::vector<HWND> DialogsOf(DWORD pid, const wchar_t* title = nullptr) {
    std::vector<HWND> found;
    for (HWND w = FindWindowExW(nullptr, nullptr, L"#32770", title); w;
         w = FindWindowExW(nullptr, w, L"#32770", title)) {
        DWORD owner = 0;
        if (GetWindowThreadProcessId(w, &owner) && owner == pid) found.push_back(w);
    }
    return found;
}

// How long another process's window may take to answer a message.
constexpr DWORD AnswerWithinMs = 10000;

// Another process's window's answer to a message, or nothing when its thread
// has not answered within AnswerWithinMs: a program that hangs must not hold
// the test that asks it.
inline std::optional<LRESULT> AnswerOf(HWND w, UINT message, WPARAM wp = 0, LPARAM lp = 0) {
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutW(w, message, wp, lp, SMTO_NORMAL, AnswerWithinMs, &result)) return std::nullopt;
    return static_cast<LRESULT>(result);
}

// A window's title, read without a message: the thread that owns it may be busy.
inline std::wstring TitleOf(HWND w) {
    wchar_t title[512] = L"";
    InternalGetWindowText(w, title, 512);
    return title;
}

} // namespace test_support
