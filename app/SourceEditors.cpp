/*
 * Sets up the Scintilla source editors and runs the recorder editor's commands. ScintillaEditor
 * fetches the control's direct function and pointer once and calls through them; for a missing
 * control both stay null, so Exists is false and Call returns 0. SetupSourceEditor takes its font
 * from CurrentSettings, so settings must already be read.
 */
#include "app/SourceEditors.h"

#include "app/Ids.h"
#include "app/RecorderPage.h"
#include "app/Settings.h"
#include "gui/Gui.h"
#include "common/Text.h"

#include <Scintilla.h>

namespace {

void sendToRecorder(unsigned message) {
    // Goes through the message queue rather than the direct function; a missing recorder editor
    // makes each edit command do nothing.
    if (HWND h = gui::ControlHandle(IDC_RECORDER_EDITOR)) SendMessageW(h, message, 0, 0);
}

} // namespace

ScintillaEditor::ScintillaEditor(int number) {
    HWND h = gui::ControlHandle(number);
    if (!h) return;
    function_ = reinterpret_cast<DirectFunction>(SendMessageW(h, SCI_GETDIRECTFUNCTION, 0, 0));
    pointer_ = reinterpret_cast<void*>(SendMessageW(h, SCI_GETDIRECTPOINTER, 0, 0));
}

intptr_t ScintillaEditor::Call(unsigned message, uintptr_t wParam, intptr_t lParam) {
    return function_ ? function_(pointer_, message, wParam, lParam) : 0;
}

void SetupSourceEditor(int number) {
    ScintillaEditor e(number);
    if (!e.Exists()) return;
    // SCI_STYLESETFONT takes a narrow string, so the face name is converted to the system ANSI
    // code page.
    const std::string face = ToCodePage(CP_ACP, CurrentSettings.EditorFont);
    e.Call(SCI_STYLESETFONT, STYLE_DEFAULT, reinterpret_cast<intptr_t>(face.c_str()));
    e.Call(SCI_STYLESETSIZE, STYLE_DEFAULT, CurrentSettings.EditorFontSize);
    // With a monospaced font the editor places plain ASCII text by counting
    // instead of measuring every character: a line of megabytes lays out at once.
    e.Call(SCI_STYLESETCHECKMONOSPACED, STYLE_DEFAULT, 1);
    // Copies the default style to every style. It must come after the font and size are set and
    // before the line-number colours, which it would otherwise overwrite.
    e.Call(SCI_STYLECLEARALL);
    e.Call(SCI_SETMARGINTYPEN, 0, SC_MARGIN_NUMBER);
    e.Call(SCI_SETMARGINWIDTHN, 0, 40);
    e.Call(SCI_STYLESETBACK, STYLE_LINENUMBER, RGB(255, 255, 200));
    e.Call(SCI_STYLESETFORE, STYLE_LINENUMBER, RGB(111, 111, 111));
    e.Call(SCI_SETCARETLINEBACK, RGB(255, 255, 223));
    e.Call(SCI_SETCARETLINEVISIBLE, 1);
    e.Call(SCI_SETWRAPMODE, SC_WRAP_WORD);
    e.Call(SCI_SETWRAPVISUALFLAGS, SC_WRAPVISUALFLAG_END);
    e.Call(SCI_SETEDGEMODE, EDGE_LINE);
    e.Call(SCI_SETEDGECOLUMN, 72);
    // UTF-8 matches the ToUtf8 conversion applied to text inserted or used as a prefix.
    e.Call(SCI_SETCODEPAGE, SC_CP_UTF8);
}

void RegisterSourceEditor(int number) {
    gui::SetNotifyCallback(number, [](int n, const NMHDR* header) { EditorNotifyCallback(n, header); });
}

void EditorCut() { sendToRecorder(SCI_CUT); }
void EditorCopy() { sendToRecorder(SCI_COPY); }
void EditorPaste() { sendToRecorder(SCI_PASTE); }
void EditorUndo() { sendToRecorder(SCI_UNDO); }
void EditorRedo() { sendToRecorder(SCI_REDO); }

std::wstring GetCommentPrefix() { return CommentPrefixOf(ActiveScriptLanguage()); }

void CommentSelectedLines() {
    ScintillaEditor e(IDC_RECORDER_EDITOR);
    if (e.Exists()) CommentLines(e, ToUtf8(GetCommentPrefix()));
}

void UncommentSelectedLines() {
    ScintillaEditor e(IDC_RECORDER_EDITOR);
    if (e.Exists()) UncommentLines(e, ToUtf8(GetCommentPrefix()));
}

void IndentSelectedLines(int count) {
    ScintillaEditor e(IDC_RECORDER_EDITOR);
    if (e.Exists()) IndentLines(e, count);
}

int EditorNotifyCallback(int, const NMHDR* notification) {
    // A null record or any code other than a character being added ends at once.
    if (!notification || !IsCharacterAdded(notification->code)) return 0;
    for (int number : {IDC_RECORDER_EDITOR, IDC_COMPOSER_EDITOR, IDC_NOTES_EDITOR}) {
        HWND h = gui::ControlHandle(number);
        // The sender's handle is compared with each of the three editors' handles, so only the
        // editor that sent the record has its typing undo step closed.
        if (h && notification->hwndFrom == h) {
            ScintillaEditor e(number);
            CloseTypingUndoStep(e);
        }
    }
    return 0;
}
