/*
 * Runs the analyzer page: a tree of the ObjectList records, detail fields for the selected record,
 * a bar of session values, and buttons for identify, find, find next and copy id.
 * RefreshHierarchyView rescans the hierarchy. It then refills the tree and the session and screen
 * choosers of the other pages from the level-0 records. Tree events copy a record into the fields
 * through ShowDetailFields. Each tree item stores its record's Num, which is one above its list
 * index. currentRecord is the shared position that selection, find, find next and copy act on.
 * Identify mode runs IdentifyUnderCursorThread on at most one Worker, which releasing the toggle
 * or a scan ends. InputBox builds an in-memory dialog template for the find prompt.
 */
#include "app/AnalyzerPage.h"

#include "app/Globals.h"
#include "app/Ids.h"
#include "app/PageLayout.h"
#include "common/Clipboard.h"
#include "sapgui/SapGui.h"
#include "common/Text.h"
#include "common/Worker.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

namespace {

// Records with this TypeAsNumber open a window popup menu on right click instead of going to
// VisualizeObject.
constexpr int32_t kMainWindowType = 21;

// 0-based ObjectList index; -1 when there is none. After a scan it is the last index.
int currentRecord = -1;
std::wstring searchText;

// The identify worker, kept so a scan can wait for its end; its stop is used
// only to replace it by a new worker.
std::shared_ptr<Worker> identifyWorker;

// True only while a worker exists and has not ended.
bool WorkerAlive() { return identifyWorker && identifyWorker->Alive(); }

void WaitForWorker() {
    if (!identifyWorker) return;
    // Blocks until the worker ends. The reset then makes WorkerAlive false until a new worker is
    // stored.
    identifyWorker->Join();
    identifyWorker.reset();
}

void ReleaseIdentifyToggle() {
    // Writes the state only when the toggle is pressed.
    if (gui::GetState(IDC_IDENTIFY_BUTTON) != 0) gui::SetState(IDC_IDENTIFY_BUTTON, 0);
}

// The record of the selected tree item; the first record with none selected.
int SelectedRecord() {
    // The tree's state is the selected item's index, and negative when nothing is selected.
    int item = gui::GetState(IDC_OBJECT_TREE);
    if (item < 0) return 0;
    intptr_t num = gui::GetItemData(IDC_OBJECT_TREE, item);
    // Item data holds the record's 1-based Num, so data 5 gives index 4. Data of 0 or less falls
    // back to the item position. An out-of-range result becomes 0.
    int index = num > 0 ? static_cast<int>(num - 1) : item;
    if (index < 0 || index >= static_cast<int>(ObjectList.size())) index = 0;
    return index;
}

void SelectRecord(int index) {
    currentRecord = index;
    // Uses the record index as the tree item index, which holds because the tree is filled in
    // ObjectList order.
    gui::SetState(IDC_OBJECT_TREE, index);
}

// ---- Input box ------------------------------------------------------------------
struct InputBoxState {
    // prompt is shown above the edit. text goes in as the default and comes out as what was typed
    // on OK.
    std::wstring prompt, text;
};

const int kInputEdit = 1000;
const WORD kInputPrompt = 0xFFFF; // the static id of message boxes, so tools read both alike

INT_PTR inputBoxBody(HWND dialog, UINT message, WPARAM wp, LPARAM lp) {
    // DWLP_USER is still 0 before WM_INITDIALOG, so earlier messages reach only the FALSE return
    // and never use state.
    auto* state = reinterpret_cast<InputBoxState*>(GetWindowLongPtrW(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG:
        // lp is the address of the InputBoxState passed to DialogBoxIndirectParamW, kept for later
        // messages.
        SetWindowLongPtrW(dialog, DWLP_USER, lp);
        state = reinterpret_cast<InputBoxState*>(lp);
        SetDlgItemTextW(dialog, kInputPrompt, state->prompt.c_str());
        SetDlgItemTextW(dialog, kInputEdit, state->text.c_str());
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wp) == IDOK) {
            HWND edit = GetDlgItem(dialog, kInputEdit);
            int n = GetWindowTextLengthW(edit);
            // One extra character for the terminator that GetWindowTextW writes. For example, n =
            // 4 reads into 5 characters, then resizes to 4.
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
    // FALSE leaves every other message to the default dialog handling.
    return FALSE;
}

// A fault inside goes the way of faults in the program's windows.
INT_PTR CALLBACK InputBoxProc(HWND dialog, UINT message, WPARAM wp, LPARAM lp) {
    return gui::Guarded([&] { return inputBoxBody(dialog, message, wp, lp); });
}

void AlignDword(std::vector<WORD>& t) {
    // Each item template must start on a DWORD boundary. The template is counted in WORDs, so an
    // odd count needs one pad word.
    if (t.size() % 2) t.push_back(0);
}

void PushText(std::vector<WORD>& t, const wchar_t* text) {
    // Each wchar_t is one 16-bit WORD on this platform. The text ends with a zero word.
    for (; *text; ++text) t.push_back(static_cast<WORD>(*text));
    t.push_back(0);
}

// Appends one control in the dialog template layout: the aligned DLGITEMTEMPLATE, a class ordinal,
// the title, and a zero creation-data size.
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
    // 0xFFFF marks the next word as a predefined class ordinal rather than a class name string.
    t.push_back(0xFFFF);
    t.push_back(atom);
    PushText(t, text);
    t.push_back(0); // no creation data
}

} // namespace

// Builds the dialog template word by word: header, menu, class, title, font, then four items. The
// dialog is modal on the main window.
std::wstring InputBox(const std::wstring& title, const std::wstring& prompt, const std::wstring& defaultText) {
    std::vector<WORD> t;
    DLGTEMPLATE head{};
    head.style = DS_MODALFRAME | DS_SETFONT | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU;
    // Must match the four PushItem calls below.
    head.cdit = 4;
    // Sizes and positions in the template are in dialog units, not pixels.
    head.cx = 200;
    head.cy = 66;
    const WORD* raw = reinterpret_cast<const WORD*>(&head);
    t.insert(t.end(), raw, raw + sizeof head / sizeof(WORD));
    t.push_back(0); // no menu
    t.push_back(0); // default class
    PushText(t, title.c_str());
    // With DS_SETFONT, the title is followed by the point size and then the face name.
    t.push_back(8);
    PushText(t, L"MS Shell Dlg");
    // The prompt and edit start empty in the template; WM_INITDIALOG fills them from state.
    PushItem(t, SS_LEFT | SS_NOPREFIX, 7, 7, 186, 10, kInputPrompt, 0x0082, L"");
    PushItem(t, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 7, 20, 186, 13, kInputEdit, 0x0081, L"");
    PushItem(t, BS_DEFPUSHBUTTON | WS_TABSTOP, 87, 44, 50, 14, IDOK, 0x0080, L"OK");
    PushItem(t, BS_PUSHBUTTON | WS_TABSTOP, 143, 44, 50, 14, IDCANCEL, 0x0080, L"Cancel");
    InputBoxState state{prompt, defaultText};
    // Falls back to the process module when no instance is set. The call returns only after
    // EndDialog, or -1 when the dialog cannot be made.
    INT_PTR r = DialogBoxIndirectParamW(gui::Instance() ? gui::Instance() : GetModuleHandleW(nullptr),
                                        reinterpret_cast<DLGTEMPLATE*>(t.data()), gui::WindowHandle(WIN_MAIN),
                                        InputBoxProc, reinterpret_cast<LPARAM>(&state));
    // Cancel, a failed dialog and an empty entry all give the same empty result.
    return r == IDOK ? state.text : std::wstring();
}

int CurrentRecordIndex() { return currentRecord; }
void SetCurrentRecordIndex(int index) { currentRecord = index; }
const std::wstring& SearchText() { return searchText; }
bool IdentifyWorkerRunning() { return WorkerAlive(); }

// Creates the page's controls in two default fonts. Controls with width, height or y of 0 get
// their real values from LayoutAnalyzerPage at the end.
void BuildAnalyzerPage() {
    gui::SetDefaultFont(FNT_DEFAULT);
    gui::ImageButtonControl(IDC_IDENTIFY_BUTTON, 5, 5, 24, 24, IMG_IDENTIFY, gui::ButtonToggle);
    gui::SetToolTip(IDC_IDENTIFY_BUTTON, L"Identify scripting object from SAP GUI in Velquin hierarchy");
    gui::ImageButtonControl(IDC_FIND_BUTTON, 39, 5, 24, 24, IMG_FIND);
    gui::SetToolTip(IDC_FIND_BUTTON, L"Find scripting object in Velquin hierarchy");
    gui::ImageButtonControl(IDC_FIND_NEXT_BUTTON, 63, 5, 24, 24, IMG_FIND_NEXT);
    gui::SetToolTip(IDC_FIND_NEXT_BUTTON, L"Find next scripting object in Velquin hierarchy");
    // The session bar's labels and values are created inside it, in its coordinates, until
    // CloseControlList.
    gui::ContainerControl(IDC_SESSION_INFO_BAR, 97, 5, 485, 24, gui::ContainerSingleBorder);
    gui::OpenControlList(IDC_SESSION_INFO_BAR);
    gui::TextControl(IDC_SID_LABEL, 5, 3, 30, 20, L"SID:");
    gui::TextControl(IDC_SID_VALUE, 40, 3, 40, 20, L"");
    gui::TextControl(IDC_SESSION_LABEL, 85, 3, 60, 20, L"Session:");
    gui::TextControl(IDC_SESSION_VALUE, 150, 3, 25, 20, L"");
    gui::TextControl(IDC_CLIENT_LABEL, 180, 3, 45, 20, L"Client:");
    gui::TextControl(IDC_CLIENT_VALUE, 230, 3, 40, 20, L"");
    gui::TextControl(IDC_USER_LABEL, 275, 3, 40, 20, L"User:");
    gui::TextControl(IDC_USER_VALUE, 320, 3, 75, 20, L"");
    gui::TextControl(IDC_NWBC_LABEL, 400, 3, 55, 20, L"NWBC:");
    gui::TextControl(IDC_NWBC_VALUE, 460, 3, 15, 20, L"");
    gui::CloseControlList();

    // Sizes and positions that follow the panel are set by LayoutAnalyzerPage.
    gui::SetDefaultFont(FNT_PAGE);
    gui::ProgressBarControl(IDC_SCAN_PROGRESS, 5, 34, 0, 10, 0, 250, true);
    // Zero size until the layout call below sizes it to the panel.
    gui::TreeControl(IDC_OBJECT_TREE, 5, 49, 0, 0);
    gui::TextControl(IDC_ID_LABEL, 5, 0, 90, 20, L"ID:");
    gui::StringControl(IDC_ID_FIELD, 95, 0, 0, 24, L"");
    gui::ImageButtonControl(IDC_COPY_ID_BUTTON, 0, 0, 26, 26, IMG_COPY_ID);
    gui::SetToolTip(IDC_COPY_ID_BUTTON, L"Copy ID to ClipBoard");
    gui::TextControl(IDC_TEXT_LABEL, 5, 0, 90, 20, L"Text:");
    gui::StringControl(IDC_TEXT_FIELD, 95, 0, 0, 24, L"");
    gui::TextControl(IDC_TYPE_LABEL, 5, 0, 90, 20, L"Type:");
    gui::StringControl(IDC_TYPE_FIELD, 95, 0, 0, 24, L"");
    gui::TextControl(IDC_NAME_LABEL, 5, 0, 90, 20, L"Name:");
    gui::StringControl(IDC_NAME_FIELD, 95, 0, 0, 24, L"");

    gui::SetDefaultFont(FNT_DEFAULT);
    gui::TextControl(IDC_SCREEN_LEFT_LABEL, 5, 0, 90, 20, L"ScreenLeft:");
    gui::StringControl(IDC_SCREEN_LEFT_FIELD, 95, 0, 90, 20, L"");
    gui::TextControl(IDC_SCREEN_TOP_LABEL, 205, 0, 90, 20, L"ScreenTop:");
    gui::StringControl(IDC_SCREEN_TOP_FIELD, 295, 0, 90, 20, L"");
    gui::TextControl(IDC_LEFT_LABEL, 5, 0, 90, 20, L"Left:");
    gui::StringControl(IDC_LEFT_FIELD, 95, 0, 90, 20, L"");
    gui::TextControl(IDC_TOP_LABEL, 205, 0, 90, 20, L"Top:");
    gui::StringControl(IDC_TOP_FIELD, 295, 0, 90, 20, L"");
    gui::TextControl(IDC_HEIGHT_LABEL, 5, 0, 90, 20, L"Height:");
    gui::StringControl(IDC_HEIGHT_FIELD, 95, 0, 90, 20, L"");
    gui::TextControl(IDC_WIDTH_LABEL, 205, 0, 90, 20, L"Width:");
    gui::StringControl(IDC_WIDTH_FIELD, 295, 0, 90, 20, L"");
    gui::TextControl(IDC_HANDLE_LABEL, 405, 0, 65, 20, L"Handle:");
    gui::StringControl(IDC_HANDLE_FIELD, 470, 0, 0, 20, L"");
    gui::CheckBoxControl(IDC_CHANGEABLE_CHECK, 470, 0, 125, 20, L"Changeable");
    // Both check boxes are disabled. They only show a record's flags, which ShowDetailFields sets.
    gui::DisableControl(IDC_CHANGEABLE_CHECK, true);
    gui::CheckBoxControl(IDC_CONTAINER_TYPE_CHECK, 470, 0, 125, 20, L"ContainerType");
    gui::DisableControl(IDC_CONTAINER_TYPE_CHECK, true);
    gui::TextControl(IDC_TOOLTIP_LABEL, 5, 0, 90, 20, L"ToolTip:");
    gui::StringControl(IDC_TOOLTIP_FIELD, 95, 0, 0, 20, L"");
    gui::TextControl(IDC_DEFAULT_TOOLTIP_LABEL, 5, 0, 90, 20, L"DefaultToolTip:");
    gui::StringControl(IDC_DEFAULT_TOOLTIP_FIELD, 95, 0, 0, 20, L"");
    gui::TextControl(IDC_ICON_NAME_LABEL, 5, 0, 90, 20, L"IconName:");
    gui::StringControl(IDC_ICON_NAME_FIELD, 95, 0, 0, 20, L"");
    gui::TextControl(IDC_KEY_LABEL, 0, 0, 90, 20, L"Key:");
    gui::StringControl(IDC_KEY_FIELD, 0, 0, 0, 20, L"");
    gui::SetToolTip(IDC_KEY_FIELD, L"Only for ComboBox");

    // Sizes the panel-dependent controls once at creation; the same layout function serves later
    // resizes.
    LayoutAnalyzerPage(gui::ControlWidth(IDC_PANEL), gui::ControlHeight(IDC_PANEL));
}

// Fills the detail fields from one record. The tree source also writes the session bar. The
// identify source instead selects the record's tree item and leaves the session bar as it is.
void ShowDetailFields(const ScriptingObject& r, DetailSource source) {
    if (source == DetailSource::Tree) {
        gui::SetText(IDC_SID_VALUE, r.SystemName);
        gui::SetText(IDC_SESSION_VALUE, r.SessionNumber);
        gui::SetText(IDC_CLIENT_VALUE, r.Client);
        gui::SetText(IDC_USER_VALUE, r.User);
        gui::SetText(IDC_NWBC_VALUE, r.IsNwbc == 1 ? L"1" : L"0");
    } else {
        // Num is 1-based, so item Num - 1 is the record's tree item. While the worker runs, the
        // resulting change event is ignored by HandleAnalyzerControl.
        gui::SetState(IDC_OBJECT_TREE, r.Num - 1);
    }
    gui::SetText(IDC_ID_FIELD, r.Id);
    gui::SetText(IDC_TEXT_FIELD, r.Text);
    gui::SetText(IDC_TYPE_FIELD, TypeFieldText(r));
    gui::SetText(IDC_NAME_FIELD, r.Name);
    gui::SetText(IDC_SCREEN_LEFT_FIELD, std::to_wstring(r.ScreenLeft));
    gui::SetText(IDC_SCREEN_TOP_FIELD, std::to_wstring(r.ScreenTop));
    gui::SetText(IDC_LEFT_FIELD, std::to_wstring(r.Left));
    gui::SetText(IDC_TOP_FIELD, std::to_wstring(r.Top));
    gui::SetText(IDC_HEIGHT_FIELD, std::to_wstring(r.Height));
    gui::SetText(IDC_WIDTH_FIELD, std::to_wstring(r.Width));
    // The tree's own display adds the handle in hexadecimal; the identify worker shows it in decimal only.
    gui::SetText(IDC_HANDLE_FIELD,
                 source == DetailSource::Tree ? HandleFieldText(r.Handle) : std::to_wstring(r.Handle));
    gui::SetText(IDC_TOOLTIP_FIELD, r.Tooltip);
    gui::SetText(IDC_DEFAULT_TOOLTIP_FIELD, r.DefaultTooltip);
    gui::SetText(IDC_ICON_NAME_FIELD, r.IconName);
    gui::SetText(IDC_KEY_FIELD, r.Key);
    // Any non-zero flag shows as checked.
    gui::SetState(IDC_CHANGEABLE_CHECK, r.Changeable != 0 ? 1 : 0);
    gui::SetState(IDC_CONTAINER_TYPE_CHECK, r.ContainerType != 0 ? 1 : 0);
}

void EndIdentifyMode(bool wait) {
    // The worker watches the toggle, so releasing it ends identify mode. Waiting is optional.
    ReleaseIdentifyToggle();
    if (wait) WaitForWorker();
}

void RefreshHierarchyView() {
    // Part 1 of the status bar shows the scripting version before anything else happens.
    if (gui::StatusBarExists(IDC_STATUSBAR)) gui::StatusBarText(IDC_STATUSBAR, 1, GetScriptingVersion());
    // The list is rebuilt only once the worker, which reads it, has ended; it
    // still reaches the window's controls while we wait.
    EndIdentifyMode(true);
    if (gui::StatusBarExists(IDC_STATUSBAR)) gui::StatusBarText(IDC_STATUSBAR, 0, L"Action");
    // Starts the scan's progress count from zero.
    ScanProgressCounter = 0;

    ScanSapGuiHierarchy();

    // The session combo exists only once the recorder page has been built, so it is refilled only
    // then.
    const bool recorder = gui::ControlExists(IDC_SESSION_COMBO);
    gui::ClearItems(IDC_OBJECT_TREE);
    gui::ClearItems(IDC_COMPARE_SOURCE_COMBO);
    gui::ClearItems(IDC_COMPARE_TARGET_COMBO);
    gui::ClearItems(IDC_DUMP_SESSION_COMBO);
    if (recorder) {
        gui::ClearItems(IDC_SESSION_COMBO);
        // The recorder's session combo starts with an empty entry before the sessions.
        gui::AddItem(IDC_SESSION_COMBO, -1, L"");
    }
    for (const ScriptingObject& r : ObjectList) {
        // The record's Level gives its nesting in the tree. Its Num, stored as item data, maps the
        // item back to the record.
        int item = gui::AddItem(IDC_OBJECT_TREE, -1, TreeItemText(r), -1, r.Level);
        gui::SetItemData(IDC_OBJECT_TREE, item, r.Num);
        // Each level-0 record adds one entry to the dump, compare-source and compare-target
        // choosers, and to the recorder combo when it exists.
        if (r.Level == 0) {
            const std::wstring session = SessionEntryText(r), screen = ScreenEntryText(r);
            gui::AddItem(IDC_DUMP_SESSION_COMBO, -1, session);
            gui::AddItem(IDC_COMPARE_SOURCE_COMBO, -1, screen);
            gui::AddItem(IDC_COMPARE_TARGET_COMBO, -1, screen);
            if (recorder) gui::AddItem(IDC_SESSION_COMBO, -1, session);
        }
    }
    if (gui::StatusBarExists(IDC_STATUSBAR)) gui::StatusBarText(IDC_STATUSBAR, 0, L"Ready");
    // For example, 120 records give 119; an empty list gives -1.
    currentRecord = static_cast<int>(ObjectList.size()) - 1;
}

void ShowObjectDetails(int eventType) {
    // With no records there is nothing to show, and currentRecord keeps its value.
    if (ObjectList.empty()) return;
    currentRecord = SelectedRecord();
    const ScriptingObject& r = ObjectList[static_cast<size_t>(currentRecord)];
    ShowDetailFields(r, DetailSource::Tree);

    if (eventType != gui::TypeRightClick) return;
    // Records of the main window type open one of two popup menus, chosen by IsNwbc. Other records
    // release the identify toggle and go to VisualizeObject.
    if (r.TypeAsNumber == kMainWindowType) {
        POINT cursor;
        int menu = r.IsNwbc == 1 ? IDC_NWBC_WINDOW_POPUP_MENU : IDC_WINDOW_POPUP_MENU;
        // The menu opens only when the cursor position can be read and the menu has been created.
        if (GetCursorPos(&cursor) && gui::MenuExists(menu)) gui::DisplayPopupMenu(menu, WIN_MAIN);
        return;
    }
    ReleaseIdentifyToggle();
    const std::wstring id = r.Id;
    VisualizeObject(id, 1024, r.IsNwbc);
}

void StartIdentifyMode() {
    // With no tree selection, a click on the toggle only releases it again.
    if (gui::GetState(IDC_OBJECT_TREE) < 0) {
        ReleaseIdentifyToggle();
        return;
    }
    if (ObjectList.empty()) return;
    currentRecord = SelectedRecord();
    // Identify mode starts from the window that holds the selected object. If no record has that
    // window id, the selected record is used.
    const std::wstring windowId = WindowIdOf(ObjectList[static_cast<size_t>(currentRecord)].Id);
    for (size_t i = 0; i < ObjectList.size(); ++i)
        if (ObjectList[i].Id == windowId) {
            currentRecord = static_cast<int>(i);
            break;
        }
    if (gui::GetState(IDC_IDENTIFY_BUTTON) == 0) return; // the running worker ends at its next look
    // One worker at most: a worker that has not yet seen an earlier release is
    // stopped before the new one starts for the chosen window.
    if (WorkerAlive()) identifyWorker->RequestStop();
    // An earlier worker must have ended before a new one starts.
    WaitForWorker();
    // The toggle is read again, because it can change while the wait serves the window's messages.
    if (gui::GetState(IDC_IDENTIFY_BUTTON) == 0) return;
    std::shared_ptr<Worker> worker = Worker::Create();
    // The stop flag belongs to the worker; the thread reads it through this pointer.
    const std::atomic<bool>* stop = worker ? worker->StopFlag() : nullptr;
    // The worker's own copy of the window id.
    if (!worker || !worker->Run([id = ObjectList[static_cast<size_t>(currentRecord)].Id, stop] {
            IdentifyUnderCursorThread(id, stop);
        })) {
        // If the worker cannot be created or started, the toggle is released so it does not show a
        // mode that is not running.
        ReleaseIdentifyToggle();
        return;
    }
    // Stored only after Run succeeded, so WorkerAlive reflects a started worker.
    identifyWorker = worker;
}

void FindObject() {
    // Trimmed and lower-cased, so "  Btn " becomes "btn". Cancel gives empty text, which also
    // clears the earlier search for Find next.
    searchText = LowerText(TrimBlanks(InputBox(L"Find Object", L"Text to be found", L"")));
    if (searchText.empty() || ObjectList.empty()) return;
    int found = FindRecord(ObjectList, searchText, 0);
    if (found >= 0)
        SelectRecord(found);
    else
        currentRecord = static_cast<int>(ObjectList.size()) - 1;
}

void FindNextObject() {
    if (searchText.empty() || ObjectList.empty()) return;
    // Searches from one past the current record: from 0 when it is -1, and from 8 after a match at
    // 7.
    int found = FindRecord(ObjectList, searchText, static_cast<size_t>(currentRecord + 1));
    if (found >= 0) SelectRecord(found);
}

void CopyObjectId() {
    // Copying ends identify mode first, without waiting for the worker.
    ReleaseIdentifyToggle();
    if (ObjectList.empty()) return;
    currentRecord = SelectedRecord();
    const std::wstring& id = ObjectList[static_cast<size_t>(currentRecord)].Id;
    // Records with an empty id put nothing on the clipboard.
    if (!id.empty()) PutClipboardText(gui::WindowHandle(WIN_MAIN), id);
}

bool HandleAnalyzerControl(const gui::Event& event) {
    if (event.kind != gui::EventControl) return false;
    switch (event.number) {
    case IDC_OBJECT_TREE:
        // The identify worker moves the selection itself and fills the fields
        // its own way; its selection changes are not the user's.
        if (event.type == gui::TypeChange && WorkerAlive()) return true;
        // The event type is passed on, so a right click also reaches the popup menu or
        // VisualizeObject.
        ShowObjectDetails(event.type);
        return true;
    case IDC_IDENTIFY_BUTTON:
        StartIdentifyMode();
        return true;
    case IDC_FIND_BUTTON:
        FindObject();
        return true;
    case IDC_FIND_NEXT_BUTTON:
        FindNextObject();
        return true;
    case IDC_COPY_ID_BUTTON:
        CopyObjectId();
        return true;
    default:
        return false;
    }
}

bool HandleAnalyzerCommand(const gui::Event& event) {
    if (event.kind != gui::EventMenu) return false;
    switch (event.number) {
    case IDM_SCAN:
    case IDM_MENU_SCAN:
        RefreshHierarchyView();
        return true;
    case IDM_END_IDENTIFY:
        // The scan waits for the worker, but this command only releases the toggle, and the worker
        // ends by itself.
        EndIdentifyMode(false);
        return true;
    default:
        return false;
    }
}

// Places the controls against the panel's bottom and right edges. For example, GW = 600 and GH =
// 700 give a 585 by 324 tree, the ID field at y = 381, and the Key field at x = 395 with width
// 195. The session bar is GW - 107 wide, but never wider than 485.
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
