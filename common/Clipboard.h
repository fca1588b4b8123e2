// The clipboard's text, read and written in one place.
#pragma once

#include <windows.h>

#include <string>

// Empties the clipboard and puts `text` on it as Unicode text, owned by `owner`
// (a window of the calling process). Another program may hold the clipboard for
// a moment, so opening is tried a few times. False when nothing was put there.
bool PutClipboardText(HWND owner, const std::wstring& text);
// The clipboard's Unicode text; "" when it holds none or cannot be opened.
std::wstring GetClipboardText(HWND owner);
// Takes everything off the clipboard; false when it cannot be opened.
bool EmptyClipboardText(HWND owner);
