/*
 * Builds the "Scripting API" page from the global ApiList and carries out its tree and export
 * actions. FillApiTrees sorts the shared ApiList twice: by SortKey to fill the class tree, whose
 * items it keeps in classTreeItems, then by MemberClassKey to fill the member tree, so ApiList is
 * left in member order. ExportApiToCsv therefore sorts it back by SortKey before it writes.
 * ShowClassInApiTree uses classTreeItems to turn a class name into a class tree index without
 * reading the control. Events reach the actions through HandleApiPageControl and
 * HandleApiPageCommand.
 */
#include "app/ApiPage.h"

#include "app/ApiList.h"
#include "app/EventLoop.h"
#include "app/Globals.h"
#include "app/Ids.h"
#include "app/MainWindow.h"
#include "app/ObjectPopup.h"
#include "app/Settings.h"
#include "sapgui/Inspect.h"
#include "sapgui/ScriptingObject.h"

#include <cmath>
#include <vector>

#include "app/RecorderPage.h"
#include "common/Text.h"

namespace {

// The class tree's items as filled: the tree never changes afterwards, so its
// indexes are these positions.
std::vector<ApiTreeItem> classTreeItems;

// Redraw is switched off while the items are added in list order, then switched back on and the
// tree repainted once. Nothing is added when the control does not exist.
void fillTree(int tree, const std::vector<ApiTreeItem>& items) {
    HWND h = gui::ControlHandle(tree);
    if (!h) return;
    SendMessageW(h, WM_SETREDRAW, FALSE, 0);
    for (const ApiTreeItem& item : items) gui::AddItem(tree, -1, item.text, item.image, item.level);
    SendMessageW(h, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(h, nullptr, TRUE);
}

} // namespace

void FillApiTrees() {
    if (!ApiList.empty()) {
        const int GW = gui::ControlWidth(IDC_PANEL);
        const int GH = gui::ControlHeight(IDC_PANEL);
        gui::AddPanelPage(IDC_PANEL, L"Scripting API");
        gui::SetDefaultFont(FNT_API_TREE);
        // The splitter uses the same size rule as LayoutApiPage: for a panel of 800 x 600 it is
        // 783 x 560 at 5,5.
        gui::SplitterControl(IDC_API_SPLITTER, 5, 5, GW - 17, GH - 40);
        gui::OpenControlList(IDC_API_SPLITTER);
        gui::TreeControl(IDC_API_CLASS_TREE, 0, 0, 0, 0);
        gui::TreeControl(IDC_API_MEMBER_TREE, 0, 0, 0, 0);
        gui::CloseControlList();
        // The split between class and member tree is lround(GH * 0.66), for example 396 when GH is
        // 600.
        gui::SetSplitterParts(IDC_API_SPLITTER, IDC_API_CLASS_TREE, IDC_API_MEMBER_TREE,
                              static_cast<int>(std::lround(GH * 0.66)));
        LayoutApiPage(GW, GH);

        // The order matters: the class tree must be built from SortKey order and the member tree
        // from MemberClassKey order, and ApiList stays in the second order afterwards.
        SortApiListBySortKey(ApiList);
        classTreeItems = ApiClassTreeItems(ApiList);
        fillTree(IDC_API_CLASS_TREE, classTreeItems);
        SortApiListByMemberClassKey(ApiList);
        fillTree(IDC_API_MEMBER_TREE, ApiMemberTreeItems(ApiList));
        gui::CloseControlList();
    }
    gui::SetDefaultFont(FNT_MESSAGE);
}

void LayoutApiPage(int GW, int GH) { gui::ResizeControl(IDC_API_SPLITTER, gui::Ignore, gui::Ignore, GW - 17, GH - 40); }

bool HandleApiPageControl(const gui::Event& event) {
    if (event.kind != gui::EventControl) return false;
    if (event.number == IDC_API_CLASS_TREE) {
        if (event.type == gui::TypeLeftDoubleClick)
            CopyApiLineWithComment();
        else if (event.type == gui::TypeRightClick)
            ShowApiHelp();
        // Every event type of tree 202 is taken as the page's, so no later handler sees it.
        return true;
    }
    if (event.number == IDC_API_MEMBER_TREE) {
        if (event.type == gui::TypeLeftDoubleClick) ShowClassInApiTree();
        return true;
    }
    return false;
}

bool HandleApiPageCommand(const gui::Event& event) {
    if (event.kind != gui::EventMenu || event.number != IDM_EXPORT_SCRIPTING_API) return false;
    ExportApiToCsv();
    return true;
}

void CopyApiLineWithComment() {
    const std::wstring prefix = ApiCommentPrefix(ActiveScriptLanguage());
    int item = gui::GetState(IDC_API_CLASS_TREE);
    // There is no comment sign for the language, or no line is selected. For VBScript, for
    // example, the line gets a leading apostrophe with no blank after it.
    if (prefix.empty() || item < 0) return;
    PutClipboardText(prefix + gui::GetItemText(IDC_API_CLASS_TREE, item));
}

// The program folder's copy first; the help menu item prefers SAP GUI's own.
void ShowApiHelp() {
    const std::wstring ownChm = ProgramFolder() + L"SAPGUIScripting.chm";
    const std::wstring sapGuiChm = SapGuiFolder() + L"SAPguihelp\\SAPGUIScripting.chm";
    // When neither file has content, nothing opens and no message is shown.
    if (FileHasContent(ownChm))
        Openers.helpViewer(ownChm);
    else if (FileHasContent(sapGuiChm))
        Openers.helpViewer(sapGuiChm);
}

void ShowClassInApiTree() {
    const int selected = gui::GetState(IDC_API_MEMBER_TREE);
    // Only level-1 items, the classes under a member, lead anywhere; a member item itself is
    // ignored.
    if (selected < 0 || gui::ItemSublevel(IDC_API_MEMBER_TREE, selected) != 1) return;
    // The match is exact text against the class tree's level-0 items, so the name gets the "Class
    // " prefix.
    const std::wstring wanted = L"Class " + gui::GetItemText(IDC_API_MEMBER_TREE, selected);
    HWND tree = gui::ControlHandle(IDC_API_CLASS_TREE);
    if (!tree) return;
    SendMessageW(tree, WM_SETREDRAW, FALSE, 0);
    // Every group is collapsed and the selection cleared with redraw off. Then the first item
    // whose text matches is selected and expanded. When none matches, the tree stays collapsed and
    // unselected.
    for (size_t i = 0; i < classTreeItems.size(); ++i)
        if (classTreeItems[i].level == 0) gui::SetItemExpanded(IDC_API_CLASS_TREE, static_cast<int>(i), false);
    gui::SetState(IDC_API_CLASS_TREE, -1);
    SendMessageW(tree, WM_SETREDRAW, TRUE, 0);
    for (size_t i = 0; i < classTreeItems.size(); ++i) {
        if (classTreeItems[i].text == wanted) {
            gui::SetState(IDC_API_CLASS_TREE, static_cast<int>(i));
            gui::SetItemExpanded(IDC_API_CLASS_TREE, static_cast<int>(i), true);
            break;
        }
    }
    InvalidateRect(tree, nullptr, TRUE);
}

std::wstring RunApiExportDialog() {
    return RunFileDialog(true, L"Export Scripting API", L"SAPGUIScriptingAPI.csv",
                         L"CSV files (*.csv)|*.csv|All files (*.*)|*.*");
}

std::wstring (*ApiExportDialog)() = RunApiExportDialog;

void ExportApiToCsv() {
    // Without a list there is no menu item 261; a command of that number from elsewhere exports nothing.
    if (ApiList.empty()) return;
    // FillApiTrees left the list in member order; this sort puts the CSV rows in class order.
    SortApiListBySortKey(ApiList);
    const std::wstring text = ApiCsvText(ApiList);
    const std::wstring path = ApiExportDialog();
    // A blank or cancelled path writes nothing and shows no message.
    if (TrimBlanks(path).empty()) return;
    // Written beside the file first, so a failed write leaves an existing file as it was.
    if (!IdsFile::Write(path, text))
        MessageBoxW(gui::WindowHandle(WIN_MAIN), L"Can not create file", L"Important hint", MB_OK);
}
