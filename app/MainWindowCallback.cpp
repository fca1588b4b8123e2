#include "app/MainWindowCallback.h"

#include "app/Globals.h"
#include "app/Ids.h"
#include "app/Pages.h"
#include "app/RecorderPage.h"
#include "app/Settings.h"
#include "gui/Gui.h"
#include "scripts/Recording.h"
#include "scripts/ScriptWorkers.h"
#include "common/Text.h"

#include <Scintilla.h>

#include <optional>
#include <vector>

namespace {} // namespace

void LayoutMainWindow() {
    HWND window = gui::WindowHandle(WIN_MAIN);
    if (!window || !gui::ControlExists(IDC_PANEL)) return;
    using gui::Ignore;
    gui::ResizeControl(IDC_PANEL, Ignore, Ignore, gui::WindowInnerWidth(WIN_MAIN) - 10,
                       gui::WindowInnerHeight(WIN_MAIN) - 79);
    const int GW = gui::ControlWidth(IDC_PANEL), GH = gui::ControlHeight(IDC_PANEL);
    // The shown page does not paint while its controls move: the whole window redraws
    // once at the end. Hidden pages paint nothing anyway (and must stay hidden).
    std::vector<HWND> quiet;
    for (HWND page = GetWindow(gui::ControlHandle(IDC_PANEL), GW_CHILD); page; page = GetWindow(page, GW_HWNDNEXT))
        if (IsWindowVisible(page)) quiet.push_back(page);
    for (HWND page : quiet) SendMessageW(page, WM_SETREDRAW, FALSE, 0);
    LayoutPages(GW, GH);
    for (HWND page : quiet) SendMessageW(page, WM_SETREDRAW, TRUE, 0);
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_INTERNALPAINT | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

void AppendRecordedText(const COPYDATASTRUCT* data) {
    // Only while the controls show a recording: its recorder program is the one
    // that sends the text (any other process could type into the editor), and
    // what comes once they show idle comes too late.
    if (!RecordingShown()) return;
    const std::optional<std::string> text = RecordedTextOf(data);
    HWND h = gui::ControlHandle(IDC_RECORDER_EDITOR);
    if (!text || !h) return;
    // A playback makes the editor read-only; recorded text still arrives whole.
    const bool readOnly = SendMessageW(h, SCI_GETREADONLY, 0, 0) != 0;
    if (readOnly) SendMessageW(h, SCI_SETREADONLY, 0, 0);
    AppendRecordedText(h, *text);
    if (readOnly) SendMessageW(h, SCI_SETREADONLY, 1, 0);
}

void DeleteTemporaryFiles(std::wstring folder) {
    if (folder.empty()) return;
    if (folder.back() != L'\\') folder += L'\\';
    for (const wchar_t* pattern : {L"Velquin_RunScript.*", L"Velquin_EditScript.*"}) {
        WIN32_FIND_DATAW entry{};
        HANDLE find = FindFirstFileW((folder + pattern).c_str(), &entry);
        if (find == INVALID_HANDLE_VALUE) continue;
        do {
            if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) DeleteFileW((folder + entry.cFileName).c_str());
        } while (FindNextFileW(find, &entry));
        FindClose(find);
    }
}

void CloseCleanup() {
    StopScriptProcess();
    DeleteTemporaryFiles(ProgramFolder());
    if (gui::GetState(IDC_DELETE_TEMP_FILES_CHECK) == 1)
        DeleteTemporaryFiles(TrimBlanks(gui::GetText(IDC_TEMP_PATH_FIELD), L" \t"));
    if (CurrentSettings.WindowPosSave != 0) SaveWindowPosition();
}

bool MainWindowCallback(HWND, UINT message, WPARAM wParam, LPARAM lParam, LRESULT&) {
    switch (message) {
    case WM_SIZE:
        // A minimised window has no inner area to lay out; restoring it sends the next size.
        if (wParam != SIZE_MINIMIZED) LayoutMainWindow();
        break;
    case WM_COPYDATA:
        AppendRecordedText(reinterpret_cast<const COPYDATASTRUCT*>(lParam));
        break;
    case RecordingEndedMessage:
        if (RecordingEndReported()) ShowRecordingEnded();
        break;
    case WM_SYSCOMMAND:
        // The low four bits of a system command are the system's own.
        if ((wParam & 0xFFF0) == SC_CLOSE) CloseCleanup();
        break;
    default:
        break;
    }
    return false;
}
