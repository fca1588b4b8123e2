#include "app/ObjectPopup.h"

#include "app/AnalyzerPage.h"
#include "sapgui/Inspect.h"
#include "sapgui/ScriptingObject.h"

#include <commdlg.h>

#include <vector>

namespace {

constexpr int kTree = 61;
constexpr int kMainWindowType = 21;
const wchar_t kIdsFilter[] = L"Text files (*.txt)|*.txt|All files (*.*)|*.*";

// The window record the popup was opened on; null when the current record is
// no main window.
const ScriptingObject* WindowRecord() {
    int index = CurrentRecordIndex();
    if (index < 0 || static_cast<size_t>(index) >= ObjectList.size()) return nullptr;
    const ScriptingObject& r = ObjectList[static_cast<size_t>(index)];
    return r.TypeAsNumber == kMainWindowType ? &r : nullptr;
}

// The tree's selected item's record becomes the current record again.
void RestoreCurrentRecord() {
    int item = gui::GetState(kTree);
    if (item < 0) return;
    intptr_t num = gui::GetItemData(kTree, item);
    if (num >= 1 && static_cast<size_t>(num) <= ObjectList.size()) SetCurrentRecordIndex(static_cast<int>(num - 1));
}

} // namespace

std::wstring RunFileDialog(bool save, const std::wstring& title, const std::wstring& defaultName,
                          const std::wstring& filter) {
    // "name|pattern|..." as the dialog wants it: NUL-separated, doubly terminated.
    std::wstring filterList = filter;
    for (auto& c : filterList)
        if (c == L'|') c = L'\0';
    filterList.append(2, L'\0');
    std::vector<wchar_t> path(32768, L'\0');
    defaultName.copy(path.data(), std::min(defaultName.size(), path.size() - 1));
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof(ofn);
    ofn.hwndOwner = gui::WindowHandle(0);
    ofn.lpstrFilter = filterList.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = path.data();
    ofn.nMaxFile = static_cast<DWORD>(path.size());
    ofn.lpstrTitle = title.c_str();
    ofn.Flags = OFN_EXPLORER | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY |
                (save ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST);
    BOOL ok = save ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn);
    return ok ? std::wstring(path.data()) : std::wstring();
}

IdsFileDialogs IdsDialogs = {SaveIdsDialog, OpenIdsDialog};

std::wstring SaveIdsDialog(const std::wstring& defaultName) { return RunFileDialog(true, L"Save IDs", defaultName, kIdsFilter); }
std::wstring OpenIdsDialog() { return RunFileDialog(false, L"Open file with IDs", L"", kIdsFilter); }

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
    HWND window = reinterpret_cast<HWND>(static_cast<intptr_t>(handle));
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
    if (!text.empty()) {
        if (!toFile) {
            PutClipboardText(text);
        } else {
            std::wstring path = IdsDialogs.save(IdsFileProposal(GetScreenKey(window.Id, window.IsNwbc)));
            if (!TrimBlanks(path).empty()) IdsFile::Write(path, text);
        }
    }
    RestoreCurrentRecord();
}

bool HandleObjectPopupCommand(const gui::Event& event) {
    if (event.kind != gui::EventMenu) return false;
    switch (event.number) {
    case WindowInForegroundCommand:
        RaiseSessionWindow();
        return true;
    case GetInformationCommand:
        if (const ScriptingObject* r = WindowRecord()) {
            const ScriptingObject window = *r;
            ShowSessionInformation(window.Id, window.IsNwbc);
        }
        return true;
    case ExportUserAreaToClipboardCommand:
        ExportIds(true, false);
        return true;
    case ExportAllToClipboardCommand:
        ExportIds(false, false);
        return true;
    case ExportUserAreaToFileCommand:
        ExportIds(true, true);
        return true;
    case ExportAllToFileCommand:
        ExportIds(false, true);
        return true;
    default:
        return false;
    }
}
