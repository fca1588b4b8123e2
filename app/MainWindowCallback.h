// The hook that sees every message of window 0 before its ordinary handling.
#pragma once

#include <windows.h>

// Never swallows a message: returns false so the ordinary handling goes on.
bool MainWindowCallback(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
