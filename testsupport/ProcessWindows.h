// Finding another process's top-level windows by their title.
#pragma once

#include <windows.h>

#include <cwchar>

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

// The next top-level dialog-class window of process `pid` after `after` (the
// first when nullptr), titled `title` (any title when nullptr). Found by the
// system, not by EnumWindows and GetWindowText (ShownWindowOf), which would
// send a message to a thread of this process that may be waiting for the caller.
inline HWND NextDialogOf(DWORD pid, const wchar_t* title = nullptr, HWND after = nullptr) {
    for (HWND w = FindWindowExW(nullptr, after, L"#32770", title); w; w = FindWindowExW(nullptr, w, L"#32770", title)) {
        DWORD owner = 0;
        if (GetWindowThreadProcessId(w, &owner) && owner == pid) return w;
    }
    return nullptr;
}

} // namespace test_support
