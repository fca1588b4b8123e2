/*
 * Carries out the commands of the object tree's window popup menus: raising a SAP GUI window,
 * showing its session information, and exporting the ids of its objects to the clipboard or a
 * file. Every command acts on the Analyzer page's current record, taken from the shared ObjectList
 * by index, and only when that record has the main-window type. It also holds the clipboard
 * wrappers and file dialogs owned by window 0. The id dialogs go through the replaceable
 * IdsDialogs pointers.
 */
#include "app/ObjectPopup.h"

#include "app/AnalyzerPage.h"
#include "app/Ids.h"
#include "common/Clipboard.h"
#include "common/FileDialog.h"
#include "sapgui/Inspect.h"
#include "sapgui/ScriptingObject.h"
#include "common/Text.h"

namespace {

// Only records with this TypeAsNumber are acted on by the popup commands.
constexpr int kMainWindowType = 21;
// Name and pattern pairs, in the pipe-separated form that RunFileDialog converts.
const wchar_t kIdsFilter[] = L"Text files (*.txt)|*.txt|All files (*.*)|*.*";

// The window record the popup was opened on; null when the current record is
// no main window.
const ScriptingObject* WindowRecord() {
    int index = CurrentRecordIndex();
    // A negative index or one at or beyond the list's end gives null, just as a record of another
    // type does.
    if (index < 0 || static_cast<size_t>(index) >= ObjectList.size()) return nullptr;
    const ScriptingObject& r = ObjectList[static_cast<size_t>(index)];
    return r.TypeAsNumber == kMainWindowType ? &r : nullptr;
}

// The tree's selected item's record becomes the current record again.
void RestoreCurrentRecord() {
    int item = gui::GetState(IDC_OBJECT_TREE);
    if (item < 0) return;
    // Tree items carry record numbers counted from 1: item data 5 makes index 4 current, while 0
    // or a number past the list changes nothing.
    intptr_t num = gui::GetItemData(IDC_OBJECT_TREE, item);
    if (num >= 1 && static_cast<size_t>(num) <= ObjectList.size()) SetCurrentRecordIndex(static_cast<int>(num - 1));
}

} // namespace

std::wstring RunFileDialog(bool save, const std::wstring& title, const std::wstring& defaultName,
                           const std::wstring& filter) {
    // "name|pattern|..." as the dialog wants it: NUL-separated, doubly terminated.
    std::wstring filterList = filter;
    // For example, "Text files (*.txt)|*.txt" becomes "Text files (*.txt)\0*.txt\0\0", which with
    // the string's own terminator ends in the doubled NUL.
    for (auto& c : filterList)
        if (c == L'|') c = L'\0';
    filterList.append(2, L'\0');
    FileDialogRequest request;
    request.save = save;
    request.owner = gui::WindowHandle(WIN_MAIN);
    request.title = title;
    // This points into filterList, so the dialog must run before this function returns.
    request.filter = filterList.c_str();
    request.defaultName = defaultName;
    return RunFileDialog(request);
}

IdsFileDialogs IdsDialogs = {SaveIdsDialog, OpenIdsDialog};

std::wstring SaveIdsDialog(const std::wstring& defaultName) {
    return RunFileDialog(true, L"Save IDs", defaultName, kIdsFilter);
}
std::wstring OpenIdsDialog() { return RunFileDialog(false, L"Open file with IDs", L"", kIdsFilter); }

bool PutClipboardText(const std::wstring& text) { return PutClipboardText(gui::WindowHandle(WIN_MAIN), text); }
std::wstring GetClipboardText() { return GetClipboardText(gui::WindowHandle(WIN_MAIN)); }
void EmptyClipboardText() { EmptyClipboardText(gui::WindowHandle(WIN_MAIN)); }

void ShowSessionInformation(const std::wstring& id, uint8_t isNwbc) {
    SessionInformation info;
    if (!ReadSessionInformation(id, isNwbc, info)) return;
    const std::wstring text = SessionInformationText(info);
    const wchar_t* title = L"Information about SAP GUI session";
    // The clipboard gets the title line as well; the box shows the text plus a note.
    PutClipboardText(std::wstring(title) + L"\r\n" + text);
    const std::wstring message = text + L"\r\nThis information is also available in the clipboard now.";
    MessageBoxW(gui::WindowHandle(WIN_MAIN), message.c_str(), title, MB_OK);
}

std::wstring IdsFileProposal(const std::wstring& screenKey) {
    std::wstring name = screenKey;
    for (auto& c : name)
        if (c < 32 || std::wstring(L"\\/:*?\"<>|").find(c) != std::wstring::npos) c = L'_';
    return name + L".txt";
}

void RaiseSessionWindow() {
    const ScriptingObject* r = WindowRecord();
    if (r) RaiseWindowOfHandle(r->Handle);
}

void RaiseWindowOfHandle(int32_t handle) {
    if (handle == 0) return;
    // The 32-bit handle is widened with sign extension.
    HWND window = reinterpret_cast<HWND>(static_cast<intptr_t>(handle));
    // A stale handle from a closed window ends here.
    if (!IsWindow(window)) return;
    if (IsIconic(window)) ShowWindow(window, SW_SHOWNORMAL);
    Sleep(16);
    SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetForegroundWindow(window);
}

void ExportIds(bool userArea, bool toFile) {
    const ScriptingObject* r = WindowRecord();
    if (!r) return;
    // Copies: the record must not be read through the list while a dialog runs.
    const ScriptingObject window = *r;
    const std::wstring text = IdsFile::BuildText(ObjectList, window, userArea);
    // Empty text writes nothing and leaves the clipboard untouched.
    if (!text.empty()) {
        if (!toFile) {
            PutClipboardText(text);
        } else {
            std::wstring path = IdsDialogs.save(IdsFileProposal(GetScreenKey(window.Id, window.IsNwbc)));
            // A cancelled or blank path skips the write.
            if (!TrimBlanks(path).empty()) IdsFile::Write(path, text);
        }
    }
    // This runs on every path past the window check, whether the text was empty or the dialog was
    // cancelled.
    RestoreCurrentRecord();
}

bool HandleObjectPopupCommand(const gui::Event& event) {
    // Non-menu events are left to other handlers. The six commands below count as handled even
    // without a window record, so no other page sees them.
    if (event.kind != gui::EventMenu) return false;
    switch (event.number) {
    case IDM_WINDOW_IN_FOREGROUND:
        RaiseSessionWindow();
        return true;
    case IDM_GET_INFORMATION:
        if (const ScriptingObject* r = WindowRecord()) {
            // The copy keeps the id and flag fixed while the message box runs.
            const ScriptingObject window = *r;
            ShowSessionInformation(window.Id, window.IsNwbc);
        }
        return true;
    case IDM_EXPORT_USER_AREA_TO_CLIPBOARD:
        ExportIds(true, false);
        return true;
    case IDM_EXPORT_ALL_TO_CLIPBOARD:
        ExportIds(false, false);
        return true;
    case IDM_EXPORT_USER_AREA_TO_FILE:
        ExportIds(true, true);
        return true;
    case IDM_EXPORT_ALL_TO_FILE:
        ExportIds(false, true);
        return true;
    default:
        return false;
    }
}
