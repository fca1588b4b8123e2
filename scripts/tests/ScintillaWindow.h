// A bare Scintilla window for the window-free editor commands, driven through
// the same SourceEditor interface the program gives them.
#pragma once

#include "scripts/EditorCommands.h"

#include <windows.h>

#include <Scintilla.h>

#include <string>

extern "C" int Scintilla_RegisterClasses(void* hInstance);

class ScintillaWindow : public SourceEditor {
public:
    ScintillaWindow() {
        // The static local registers the component's window classes once per process, on the first
        // construction, before CreateWindowExW needs the "Scintilla" class; later instances skip
        // the call.
        static bool registered = Scintilla_RegisterClasses(GetModuleHandleW(nullptr)) != 0;
        (void)registered;
        hwnd_ = CreateWindowExW(0, L"Scintilla", L"", WS_OVERLAPPEDWINDOW, 0, 0, 600, 400, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
        // UTF-8 code page, so the byte strings the tests load and read back, multi-byte ones
        // included, are taken as UTF-8 text.
        Call(SCI_SETCODEPAGE, SC_CP_UTF8);
    }
    ~ScintillaWindow() override { DestroyWindow(hwnd_); }
    ScintillaWindow(const ScintillaWindow&) = delete;
    ScintillaWindow& operator=(const ScintillaWindow&) = delete;

    // Every editor command reaches the component through this synchronous send, so the result is
    // whatever the message returns.
    intptr_t Call(unsigned message, uintptr_t wParam = 0, intptr_t lParam = 0) override {
        return SendMessageW(hwnd_, message, wParam, lParam);
    }
    HWND handle() const { return hwnd_; }

    // Fresh text with an empty undo history.
    void load(const std::string& text) {
        // Read-only is lifted first, so an editor a test left read-only still takes the new text;
        // emptying undo afterwards makes the loaded text the bottom of the undo history.
        Call(SCI_SETREADONLY, 0);
        Call(SCI_SETTEXT, 0, reinterpret_cast<intptr_t>(text.c_str()));
        Call(SCI_EMPTYUNDOBUFFER);
    }
    std::string text() {
        const intptr_t n = Call(SCI_GETLENGTH);
        // One extra byte for the terminating zero SCI_GETTEXT writes; the length passed includes
        // it and the resize drops it again, e.g. 5 bytes of text use a 6-byte buffer, then 5.
        std::string s(static_cast<size_t>(n) + 1, '\0');
        Call(SCI_GETTEXT, static_cast<uintptr_t>(n + 1), reinterpret_cast<intptr_t>(s.data()));
        s.resize(static_cast<size_t>(n));
        return s;
    }
    // A byte position: the line's start plus a byte count, so a column counts bytes, not
    // characters, and is not clamped to the line's end.
    intptr_t position(intptr_t line, intptr_t column) { return Call(SCI_POSITIONFROMLINE, line) + column; }
    void select(intptr_t anchor, intptr_t caret) { Call(SCI_SETSEL, static_cast<uintptr_t>(anchor), caret); }
    // Undoes until nothing is left; the number of undo steps taken.
    int undoAll(int limit = 1 << 30) {
        int steps = 0;
        // The limit bounds the loop should SCI_CANUNDO never turn false.
        while (steps < limit && Call(SCI_CANUNDO)) {
            Call(SCI_UNDO);
            ++steps;
        }
        return steps;
    }

private:
    HWND hwnd_ = nullptr;
};
