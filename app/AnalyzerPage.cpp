#include "app/AnalyzerPage.h"

#include "app/Globals.h"
#include "app/Ids.h"
#include "app/PageLayout.h"
#include "sapgui/SapGui.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

namespace {

enum : int {
    kSessionInfoBar = 3,
    kIdentifyButton = 54,
    kScanProgress = 58,
    kTree = 61,
    kCopyIdButton = 74,
    kStatusBar = 105,
    kFindButton = 182,
    kFindNextButton = 183,
    kRecorderSessions = 131,
    kScreenA = 190,
    kScreenB = 192,
    kDumpSessions = 214,
    kWindowPopup = 108,
    kNwbcWindowPopup = 109,
    kScanCommand = 53,
    kScanMenu = 145,
    kEndIdentifyCommand = 188,
};

int currentRecord = -1;
std::wstring searchText;

// The identify worker: its thread handle, kept so a scan can wait for its
// end, and a stop request used only to replace it by a new worker.
HANDLE workerThread = nullptr;
std::shared_ptr<std::atomic<bool>> workerCancel;

struct WorkerStart {
    std::wstring windowId;  // the worker's own copy
    std::shared_ptr<std::atomic<bool>> cancel;
};

DWORD WINAPI IdentifyWorkerProc(void* param) {
    std::unique_ptr<WorkerStart> start(static_cast<WorkerStart*>(param));
    IdentifyUnderCursorThread(start->windowId, start->cancel.get());
    return 0;
}

bool WorkerAlive() { return workerThread && WaitForSingleObject(workerThread, 0) == WAIT_TIMEOUT; }

void WaitForWorker() {
    if (!workerThread) return;
    gui::WaitPumping(workerThread);
    CloseHandle(workerThread);
    workerThread = nullptr;
    workerCancel.reset();
}

void ReleaseIdentifyToggle() {
    if (gui::GetState(kIdentifyButton) != 0) gui::SetState(kIdentifyButton, 0);
}

// The record of the selected tree item; the first record with none selected.
int SelectedRecord() {
    int item = gui::GetState(kTree);
    if (item < 0) return 0;
    intptr_t num = gui::GetItemData(kTree, item);
    int index = num > 0 ? static_cast<int>(num - 1) : item;
    if (index < 0 || index >= static_cast<int>(ObjectList.size())) index = 0;
    return index;
}

void SelectRecord(int index) {
    currentRecord = index;
    gui::SetState(kTree, index);
}

void SetClipboardText(const std::wstring& text) {
    if (!OpenClipboard(gui::WindowHandle(0))) return;
    EmptyClipboard();
    size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (memory) {
        void* p = GlobalLock(memory);
        if (p) {
            memcpy(p, text.c_str(), bytes);
            GlobalUnlock(memory);
            if (!SetClipboardData(CF_UNICODETEXT, memory)) GlobalFree(memory);
        } else {
            GlobalFree(memory);
        }
    }
    CloseClipboard();
}

// ---- Input box ------------------------------------------------------------------
struct InputBoxState {
    std::wstring prompt, text;
};

const int kInputEdit = 1000;
const WORD kInputPrompt = 0xFFFF;  // the static id of message boxes, so tools read both alike

INT_PTR CALLBACK InputBoxProc(HWND dialog, UINT message, WPARAM wp, LPARAM lp) {
    auto* state = reinterpret_cast<InputBoxState*>(GetWindowLongPtrW(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG:
        SetWindowLongPtrW(dialog, DWLP_USER, lp);
        state = reinterpret_cast<InputBoxState*>(lp);
        SetDlgItemTextW(dialog, kInputPrompt, state->prompt.c_str());
        SetDlgItemTextW(dialog, kInputEdit, state->text.c_str());
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wp) == IDOK) {
            HWND edit = GetDlgItem(dialog, kInputEdit);
            int n = GetWindowTextLengthW(edit);
            std::wstring text(static_cast<size_t>(n) + 1, L'\0');
            GetWindowTextW(edit, text.data(), n + 1);
            text.resize(static_cast<size_t>(n));
            state->text = text;
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        if (LOWORD(wp) == IDCANCEL) {
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

void AlignDword(std::vector<WORD>& t) {
    if (t.size() % 2) t.push_back(0);
}

void PushText(std::vector<WORD>& t, const wchar_t* text) {
    for (; *text; ++text) t.push_back(static_cast<WORD>(*text));
    t.push_back(0);
}

void PushItem(std::vector<WORD>& t, DWORD style, short x, short y, short cx, short cy, WORD id, WORD atom,
              const wchar_t* text) {
    AlignDword(t);
    DLGITEMTEMPLATE item{};
    item.style = style | WS_CHILD | WS_VISIBLE;
    item.x = x;
    item.y = y;
    item.cx = cx;
    item.cy = cy;
    item.id = id;
    const WORD* raw = reinterpret_cast<const WORD*>(&item);
    t.insert(t.end(), raw, raw + sizeof item / sizeof(WORD));
    t.push_back(0xFFFF);
    t.push_back(atom);
    PushText(t, text);
    t.push_back(0);  // no creation data
}

} // namespace

std::wstring InputBox(const std::wstring& title, const std::wstring& prompt, const std::wstring& defaultText) {
    std::vector<WORD> t;
    DLGTEMPLATE head{};
    head.style = DS_MODALFRAME | DS_SETFONT | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU;
    head.cdit = 4;
    head.cx = 200;
    head.cy = 66;
    const WORD* raw = reinterpret_cast<const WORD*>(&head);
    t.insert(t.end(), raw, raw + sizeof head / sizeof(WORD));
    t.push_back(0);  // no menu
    t.push_back(0);  // default class
    PushText(t, title.c_str());
    t.push_back(8);
    PushText(t, L"MS Shell Dlg");
    PushItem(t, SS_LEFT | SS_NOPREFIX, 7, 7, 186, 10, kInputPrompt, 0x0082, L"");
    PushItem(t, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 7, 20, 186, 13, kInputEdit, 0x0081, L"");
    PushItem(t, BS_DEFPUSHBUTTON | WS_TABSTOP, 87, 44, 50, 14, IDOK, 0x0080, L"OK");
    PushItem(t, BS_PUSHBUTTON | WS_TABSTOP, 143, 44, 50, 14, IDCANCEL, 0x0080, L"Cancel");
    InputBoxState state{prompt, defaultText};
    INT_PTR r = DialogBoxIndirectParamW(gui::Instance() ? gui::Instance() : GetModuleHandleW(nullptr),
                                        reinterpret_cast<DLGTEMPLATE*>(t.data()), gui::WindowHandle(0),
                                        InputBoxProc, reinterpret_cast<LPARAM>(&state));
    return r == IDOK ? state.text : std::wstring();
}

int CurrentRecordIndex() { return currentRecord; }
void SetCurrentRecordIndex(int index) { currentRecord = index; }
const std::wstring& SearchText() { return searchText; }
bool IdentifyWorkerRunning() { return WorkerAlive(); }

void BuildAnalyzerPage() {
    const int GW = gui::ControlWidth(153);
    const int GH = gui::ControlHeight(153);

    gui::SetDefaultFont(5);
    gui::ImageButtonControl(kIdentifyButton, 5, 5, 24, 24, 15, gui::ButtonToggle);
    gui::SetToolTip(kIdentifyButton, L"Identify scripting object from SAP GUI in Velquin hierarchy");
    gui::ImageButtonControl(kFindButton, 39, 5, 24, 24, 16);
    gui::SetToolTip(kFindButton, L"Find scripting object in Velquin hierarchy");
    gui::ImageButtonControl(kFindNextButton, 63, 5, 24, 24, 17);
    gui::SetToolTip(kFindNextButton, L"Find next scripting object in Velquin hierarchy");
    gui::ContainerControl(kSessionInfoBar, 97, 5, 485, 24, gui::ContainerSingleBorder);
    gui::OpenControlList(kSessionInfoBar);
    gui::TextControl(62, 5, 3, 30, 20, L"SID:");
    gui::TextControl(63, 40, 3, 40, 20, L"");
    gui::TextControl(64, 85, 3, 60, 20, L"Session:");
    gui::TextControl(65, 150, 3, 25, 20, L"");
    gui::TextControl(66, 180, 3, 45, 20, L"Client:");
    gui::TextControl(67, 230, 3, 40, 20, L"");
    gui::TextControl(68, 275, 3, 40, 20, L"User:");
    gui::TextControl(69, 320, 3, 75, 20, L"");
    gui::TextControl(70, 400, 3, 55, 20, L"NWBC:");
    gui::TextControl(71, 460, 3, 15, 20, L"");
    gui::CloseControlList();

    gui::SetDefaultFont(4);
    gui::ProgressBarControl(kScanProgress, 5, 34, GW - 15, 10, 0, 250, true);
    gui::TreeControl(kTree, 5, 49, GW - 15, GH - 376);
    gui::TextControl(72, 5, GH - 317, 90, 20, L"ID:");
    gui::StringControl(73, 95, GH - 319, GW - 130, 24, L"");
    gui::ImageButtonControl(kCopyIdButton, GW - 35, GH - 320, 26, 26, 106);
    gui::SetToolTip(kCopyIdButton, L"Copy ID to ClipBoard");
    gui::TextControl(75, 5, GH - 285, 90, 20, L"Text:");
    gui::StringControl(76, 95, GH - 287, GW - 105, 24, L"");
    gui::TextControl(77, 5, GH - 253, 90, 20, L"Type:");
    gui::StringControl(78, 95, GH - 255, GW - 105, 24, L"");
    gui::TextControl(79, 5, GH - 221, 90, 20, L"Name:");
    gui::StringControl(80, 95, GH - 223, GW - 105, 24, L"");

    gui::SetDefaultFont(5);
    gui::TextControl(81, 5, GH - 189, 90, 20, L"ScreenLeft:");
    gui::StringControl(82, 95, GH - 191, 90, 20, L"");
    gui::TextControl(83, 205, GH - 189, 90, 20, L"ScreenTop:");
    gui::StringControl(84, 295, GH - 191, 90, 20, L"");
    gui::TextControl(85, 5, GH - 162, 90, 20, L"Left:");
    gui::StringControl(86, 95, GH - 164, 90, 20, L"");
    gui::TextControl(87, 205, GH - 162, 90, 20, L"Top:");
    gui::StringControl(88, 295, GH - 164, 90, 20, L"");
    gui::TextControl(89, 5, GH - 135, 90, 20, L"Height:");
    gui::StringControl(90, 95, GH - 137, 90, 20, L"");
    gui::TextControl(91, 205, GH - 135, 90, 20, L"Width:");
    gui::StringControl(92, 295, GH - 137, 90, 20, L"");
    gui::TextControl(93, 405, GH - 189, 65, 20, L"Handle:");
    gui::StringControl(94, 470, GH - 191, GW - 480, 20, L"");
    gui::CheckBoxControl(103, 470, GH - 164, 125, 20, L"Changeable");
    gui::DisableControl(103, true);
    gui::CheckBoxControl(104, 470, GH - 137, 125, 20, L"ContainerType");
    gui::DisableControl(104, true);
    gui::TextControl(95, 5, GH - 108, 90, 20, L"ToolTip:");
    gui::StringControl(96, 95, GH - 110, GW - 105, 20, L"");
    gui::TextControl(97, 5, GH - 81, 90, 20, L"DefaultToolTip:");
    gui::StringControl(98, 95, GH - 83, GW - 105, 20, L"");
    gui::TextControl(99, 5, GH - 54, 90, 20, L"IconName:");
    gui::StringControl(100, 95, GH - 56, GW / 2 - 105, 20, L"");
    gui::TextControl(101, GW / 2 + 10, GH - 54, 90, 20, L"Key:");
    gui::StringControl(102, GW / 2 + 95, GH - 56, GW / 2 - 105, 20, L"");
    gui::SetToolTip(102, L"Only for ComboBox");
}

void EndIdentifyMode(bool wait) {
    ReleaseIdentifyToggle();
    if (wait) WaitForWorker();
}

void RefreshHierarchyView() {
    if (gui::StatusBarExists(kStatusBar)) gui::StatusBarText(kStatusBar, 1, GetScriptingVersion());
    // The list is rebuilt only once the worker, which reads it, has ended; it
    // still reaches the window's controls while we wait.
    EndIdentifyMode(true);
    if (gui::StatusBarExists(kStatusBar)) gui::StatusBarText(kStatusBar, 0, L"Action");
    ScanProgressCounter = 0;

    ScanSapGuiHierarchy();

    const bool recorder = gui::ControlExists(kRecorderSessions);
    gui::ClearItems(kTree);
    gui::ClearItems(kScreenA);
    gui::ClearItems(kScreenB);
    gui::ClearItems(kDumpSessions);
    if (recorder) {
        gui::ClearItems(kRecorderSessions);
        gui::AddItem(kRecorderSessions, -1, L"");
    }
    for (const ScriptingObject& r : ObjectList) {
        int item = gui::AddItem(kTree, -1, TreeItemText(r), -1, r.Level);
        gui::SetItemData(kTree, item, r.Num);
        if (r.Level == 0) {
            const std::wstring session = SessionEntryText(r), screen = ScreenEntryText(r);
            gui::AddItem(kDumpSessions, -1, session);
            gui::AddItem(kScreenA, -1, screen);
            gui::AddItem(kScreenB, -1, screen);
            if (recorder) gui::AddItem(kRecorderSessions, -1, session);
        }
    }
    if (gui::StatusBarExists(kStatusBar)) gui::StatusBarText(kStatusBar, 0, L"Ready");
    currentRecord = static_cast<int>(ObjectList.size()) - 1;
}

void ShowObjectDetails(int eventType) {
    if (ObjectList.empty()) return;
    currentRecord = SelectedRecord();
    const ScriptingObject& r = ObjectList[static_cast<size_t>(currentRecord)];
    gui::SetText(63, r.SystemName);
    gui::SetText(65, r.SessionNumber);
    gui::SetText(67, r.Client);
    gui::SetText(69, r.User);
    gui::SetText(71, r.IsNwbc == 1 ? L"1" : L"0");
    gui::SetText(73, r.Id);
    gui::SetText(76, r.Text);
    gui::SetText(78, TypeFieldText(r));
    gui::SetText(80, r.Name);
    gui::SetText(82, std::to_wstring(r.ScreenLeft));
    gui::SetText(84, std::to_wstring(r.ScreenTop));
    gui::SetText(86, std::to_wstring(r.Left));
    gui::SetText(88, std::to_wstring(r.Top));
    gui::SetText(90, std::to_wstring(r.Height));
    gui::SetText(92, std::to_wstring(r.Width));
    gui::SetText(94, HandleFieldText(r.Handle));
    gui::SetText(96, r.Tooltip);
    gui::SetText(98, r.DefaultTooltip);
    gui::SetText(100, r.IconName);
    gui::SetText(102, r.Key);
    gui::SetState(103, r.Changeable != 0 ? 1 : 0);
    gui::SetState(104, r.ContainerType != 0 ? 1 : 0);

    if (eventType != gui::TypeRightClick) return;
    if (r.TypeAsNumber == 21) {
        POINT cursor;
        int menu = r.IsNwbc == 1 ? kNwbcWindowPopup : kWindowPopup;
        if (GetCursorPos(&cursor) && gui::MenuExists(menu)) gui::DisplayPopupMenu(menu, 0);
        return;
    }
    ReleaseIdentifyToggle();
    const std::wstring id = r.Id;
    VisualizeObject(id, 1024, r.IsNwbc);
}

void StartIdentifyMode() {
    if (gui::GetState(kTree) < 0) {
        ReleaseIdentifyToggle();
        return;
    }
    if (ObjectList.empty()) return;
    currentRecord = SelectedRecord();
    const std::wstring windowId = WindowIdOf(ObjectList[static_cast<size_t>(currentRecord)].Id);
    for (size_t i = 0; i < ObjectList.size(); ++i)
        if (ObjectList[i].Id == windowId) {
            currentRecord = static_cast<int>(i);
            break;
        }
    if (gui::GetState(kIdentifyButton) == 0) return;  // the running worker ends at its next look
    // One worker at most: a worker that has not yet seen an earlier release is
    // stopped before the new one starts for the chosen window.
    if (WorkerAlive()) {
        workerCancel->store(true);
        WaitForWorker();
    } else if (workerThread) {
        WaitForWorker();
    }
    if (gui::GetState(kIdentifyButton) == 0) return;
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    auto* start = new WorkerStart{ObjectList[static_cast<size_t>(currentRecord)].Id, cancel};
    HANDLE thread = CreateThread(nullptr, 0, IdentifyWorkerProc, start, 0, nullptr);
    if (!thread) {
        delete start;
        ReleaseIdentifyToggle();
        return;
    }
    workerThread = thread;
    workerCancel = cancel;
}

void FindObject() {
    searchText = LowerText(TrimBlanks(InputBox(L"Find Object", L"Text to be found", L"")));
    if (searchText.empty() || ObjectList.empty()) return;
    int found = FindRecord(ObjectList, searchText, 0);
    if (found >= 0) SelectRecord(found);
    else currentRecord = static_cast<int>(ObjectList.size()) - 1;
}

void FindNextObject() {
    if (searchText.empty() || ObjectList.empty()) return;
    int found = FindRecord(ObjectList, searchText, static_cast<size_t>(currentRecord + 1));
    if (found >= 0) SelectRecord(found);
}

void CopyObjectId() {
    ReleaseIdentifyToggle();
    if (ObjectList.empty()) return;
    currentRecord = SelectedRecord();
    const std::wstring& id = ObjectList[static_cast<size_t>(currentRecord)].Id;
    if (!id.empty()) SetClipboardText(id);
}

bool HandleAnalyzerControl(const gui::Event& event) {
    if (event.kind != gui::EventControl) return false;
    switch (event.number) {
    case kTree:
        // The identify worker moves the selection itself and fills the fields
        // its own way; its selection changes are not the user's.
        if (event.type == gui::TypeChange && WorkerAlive()) return true;
        ShowObjectDetails(event.type);
        return true;
    case kIdentifyButton:
        StartIdentifyMode();
        return true;
    case kFindButton:
        FindObject();
        return true;
    case kFindNextButton:
        FindNextObject();
        return true;
    case kCopyIdButton:
        CopyObjectId();
        return true;
    default:
        return false;
    }
}

bool HandleAnalyzerCommand(const gui::Event& event) {
    if (event.kind != gui::EventMenu) return false;
    switch (event.number) {
    case kScanCommand:
    case kScanMenu:
        RefreshHierarchyView();
        return true;
    case kEndIdentifyCommand:
        EndIdentifyMode(false);
        return true;
    default:
        return false;
    }
}

void LayoutAnalyzerPage(int GW, int GH) {
    using gui::Ignore;
    PlaceControls({
        {IDC_SESSION_INFO_BAR, Ignore, Ignore, std::min(GW - 107, 485), Ignore},
        {IDC_SCAN_PROGRESS, Ignore, Ignore, GW - 15, Ignore},
        {IDC_OBJECT_TREE, Ignore, Ignore, GW - 15, GH - 376},
        {IDC_ID_LABEL, Ignore, GH - 317, Ignore, Ignore},
        {IDC_ID_FIELD, Ignore, GH - 319, GW - 130, Ignore},
        {IDC_COPY_ID_BUTTON, GW - 35, GH - 320, Ignore, Ignore},
        {IDC_TEXT_LABEL, Ignore, GH - 285, Ignore, Ignore},
        {IDC_TEXT_FIELD, Ignore, GH - 287, GW - 105, Ignore},
        {IDC_TYPE_LABEL, Ignore, GH - 253, Ignore, Ignore},
        {IDC_TYPE_FIELD, Ignore, GH - 255, GW - 105, Ignore},
        {IDC_NAME_LABEL, Ignore, GH - 221, Ignore, Ignore},
        {IDC_NAME_FIELD, Ignore, GH - 223, GW - 105, Ignore},
        {IDC_SCREEN_LEFT_LABEL, Ignore, GH - 189, Ignore, Ignore},
        {IDC_SCREEN_TOP_LABEL, Ignore, GH - 189, Ignore, Ignore},
        {IDC_HANDLE_LABEL, Ignore, GH - 189, Ignore, Ignore},
        {IDC_SCREEN_LEFT_FIELD, Ignore, GH - 191, Ignore, Ignore},
        {IDC_SCREEN_TOP_FIELD, Ignore, GH - 191, Ignore, Ignore},
        {IDC_HANDLE_FIELD, Ignore, GH - 191, GW - 480, Ignore},
        {IDC_LEFT_LABEL, Ignore, GH - 162, Ignore, Ignore},
        {IDC_TOP_LABEL, Ignore, GH - 162, Ignore, Ignore},
        {IDC_LEFT_FIELD, Ignore, GH - 164, Ignore, Ignore},
        {IDC_TOP_FIELD, Ignore, GH - 164, Ignore, Ignore},
        {IDC_CHANGEABLE_CHECK, Ignore, GH - 164, Ignore, Ignore},
        {IDC_HEIGHT_LABEL, Ignore, GH - 135, Ignore, Ignore},
        {IDC_WIDTH_LABEL, Ignore, GH - 135, Ignore, Ignore},
        {IDC_HEIGHT_FIELD, Ignore, GH - 137, Ignore, Ignore},
        {IDC_WIDTH_FIELD, Ignore, GH - 137, Ignore, Ignore},
        {IDC_CONTAINER_TYPE_CHECK, Ignore, GH - 137, Ignore, Ignore},
        {IDC_TOOLTIP_LABEL, Ignore, GH - 108, Ignore, Ignore},
        {IDC_TOOLTIP_FIELD, Ignore, GH - 110, GW - 105, Ignore},
        {IDC_DEFAULT_TOOLTIP_LABEL, Ignore, GH - 81, Ignore, Ignore},
        {IDC_DEFAULT_TOOLTIP_FIELD, Ignore, GH - 83, GW - 105, Ignore},
        {IDC_ICON_NAME_LABEL, Ignore, GH - 54, Ignore, Ignore},
        {IDC_ICON_NAME_FIELD, Ignore, GH - 56, GW / 2 - 105, Ignore},
        {IDC_KEY_LABEL, GW / 2 + 10, GH - 54, Ignore, Ignore},
        {IDC_KEY_FIELD, GW / 2 + 95, GH - 56, GW / 2 - 105, Ignore},
    });
}
