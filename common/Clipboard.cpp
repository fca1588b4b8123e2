/*
 * Puts Unicode text on the clipboard, reads it back and empties it. Each call opens the clipboard
 * through a short retry loop and closes it before returning, so no call leaves it held.
 */
#include "common/Clipboard.h"

#include <cstring>

namespace {

// Ten attempts 10 ms apart, so a holder that keeps the clipboard for more than about 100 ms makes
// the call fail.
bool OpenWithRetries(HWND owner) {
    for (int attempt = 0; attempt < 10; ++attempt) {
        if (OpenClipboard(owner)) return true;
        Sleep(10);
    }
    return false;
}

} // namespace

bool PutClipboardText(HWND owner, const std::wstring& text) {
    if (!OpenWithRetries(owner)) return false;
    bool done = false;
    EmptyClipboard();
    // Counts the terminating NUL: "ab" takes (2 + 1) × 2 = 6 bytes.
    const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes)) {
        if (void* p = GlobalLock(memory)) {
            std::memcpy(p, text.c_str(), bytes);
            GlobalUnlock(memory);
            done = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
        }
        // Once SetClipboardData succeeds the system owns the memory, so it is freed here only on
        // failure.
        if (!done) GlobalFree(memory);
    }
    CloseClipboard();
    return done;
}

std::wstring GetClipboardText(HWND owner) {
    std::wstring text;
    if (!OpenWithRetries(owner)) return text;
    if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
        if (auto* p = static_cast<const wchar_t*>(GlobalLock(h))) {
            // Copies up to the first NUL while the block is still locked.
            text = p;
            GlobalUnlock(h);
        }
    }
    CloseClipboard();
    return text;
}

bool EmptyClipboardText(HWND owner) {
    if (!OpenWithRetries(owner)) return false;
    EmptyClipboard();
    CloseClipboard();
    return true;
}
