// Window helpers the GUI tests share: serving this thread's messages and
// reading a control's tooltip and button picture back.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <string>
#include <vector>

namespace test_support {

// Serves every message this thread has queued.
inline void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// Serves messages until `condition` holds; false after `rounds` rounds of 10 ms (a hang).
inline bool PumpUntil(const std::function<bool()>& condition, int rounds = 500) {
    for (int i = 0; i < rounds; ++i) {
        Pump();
        if (condition()) return true;
        Sleep(10);
    }
    return condition();
}

namespace detail {
inline BOOL CALLBACK collectToolTips(HWND h, LPARAM p) {
    wchar_t cls[64] = {};
    GetClassNameW(h, cls, 64);
    if (lstrcmpiW(cls, TOOLTIPS_CLASSW) == 0) reinterpret_cast<std::vector<HWND>*>(p)->push_back(h);
    return TRUE;
}
} // namespace detail

// The text a tooltip of this thread holds for a control ("" for none).
inline std::wstring ToolTipOf(HWND control) {
    std::vector<HWND> tips;
    EnumThreadWindows(GetCurrentThreadId(), detail::collectToolTips, reinterpret_cast<LPARAM>(&tips));
    for (HWND tip : tips) {
        TTTOOLINFOW ti{};
        ti.cbSize = TTTOOLINFOW_V2_SIZE;
        ti.hwnd = GetParent(control);
        ti.uId = reinterpret_cast<UINT_PTR>(control);
        wchar_t text[512] = {};
        ti.lpszText = text;
        SendMessageW(tip, TTM_GETTEXTW, 512, reinterpret_cast<LPARAM>(&ti));
        if (text[0]) return text;
    }
    return L"";
}

// The icon a button shows.
inline HICON ButtonIcon(HWND button) {
    return reinterpret_cast<HICON>(SendMessageW(button, BM_GETIMAGE, IMAGE_ICON, 0));
}

} // namespace test_support
