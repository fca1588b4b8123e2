#include "scripts/ScriptEditor.h"

#include <Scintilla.h>

#include <algorithm>

namespace {

constexpr UINT AnswerWithin = 5000; // ms

bool ask(HWND editor, UINT message, WPARAM w, LPARAM l, LRESULT& result) {
    if (GetWindowThreadProcessId(editor, nullptr) == GetCurrentThreadId()) {
        result = SendMessageW(editor, message, w, l);
        return true;
    }
    DWORD_PTR answer = 0;
    if (!SendMessageTimeoutW(editor, message, w, l, SMTO_BLOCK | SMTO_ABORTIFHUNG, AnswerWithin, &answer))
        return false;
    result = static_cast<LRESULT>(answer);
    return true;
}

} // namespace

std::string ReadEditorText(HWND editor) {
    LRESULT length = 0;
    if (!editor || !IsWindow(editor) || !ask(editor, SCI_GETLENGTH, 0, 0, length) || length <= 0) return {};
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    LRESULT got = 0;
    // At most `length` bytes and a zero after them, even if the text grew meanwhile.
    if (!ask(editor, SCI_GETTEXT, static_cast<WPARAM>(length), reinterpret_cast<LPARAM>(&text[0]), got)) return {};
    text.resize(std::min(static_cast<std::size_t>(got > 0 ? got : 0), text.size() - 1));
    return text;
}

void ReplaceEditorText(HWND editor, const std::string& utf8) {
    if (!editor) return;
    SendMessageW(editor, SCI_CLEARALL, 0, 0);
    SendMessageW(editor, SCI_APPENDTEXT, utf8.size(), reinterpret_cast<LPARAM>(utf8.data()));
    SendMessageW(editor, SCI_SETSAVEPOINT, 0, 0);
}
