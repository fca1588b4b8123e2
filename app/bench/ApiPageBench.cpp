// The "Scripting API" page built for a large type library, per tree item, against
// inserting the same items into a bare tree view in the same run; and the time
// from process start to the first window of the program, with and without it.
//   apipage_bench [library] [Velquin.exe]   default library: the system folder's mshtml.tlb
#include "app/ApiList.h"
#include "app/bench/StartUpTime.h"
#include "app/ApiPage.h"
#include "app/Globals.h"
#include "app/Ids.h"
#include "app/Images.h"
#include "gui/Gui.h"
#include "typelib/TypeLibInfo.h"

#include <windows.h>
#include <commctrl.h>
#include <ole2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Two levels of items appended as the page appends them, with nothing else around.
double bareInsert(HWND parent, const std::vector<ApiTreeItem>& items, bool redrawOff) {
    HWND tree = CreateWindowExW(WS_EX_CLIENTEDGE, WC_TREEVIEWW, L"",
                                WS_CHILD | WS_VISIBLE | TVS_HASLINES | TVS_HASBUTTONS | TVS_LINESATROOT, 0, 0, 600, 300,
                                parent, nullptr, GetModuleHandleW(nullptr), nullptr);
    const auto start = Clock::now();
    if (redrawOff) SendMessageW(tree, WM_SETREDRAW, FALSE, 0);
    HTREEITEM parentItem = TVI_ROOT;
    for (const ApiTreeItem& item : items) {
        TVINSERTSTRUCTW ins{};
        ins.hParent = item.level ? parentItem : TVI_ROOT;
        ins.hInsertAfter = TVI_LAST;
        ins.item.mask = TVIF_TEXT;
        ins.item.pszText = const_cast<wchar_t*>(item.text.c_str());
        auto h = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&ins)));
        if (!item.level) parentItem = h;
    }
    if (redrawOff) SendMessageW(tree, WM_SETREDRAW, TRUE, 0);
    const double t = secondsSince(start);
    DestroyWindow(tree);
    return t;
}


} // namespace

int wmain(int argc, wchar_t** argv) {
    std::wstring library;
    if (argc > 1) {
        library = argv[1];
    } else {
        wchar_t system[MAX_PATH] = {};
        GetSystemDirectoryW(system, MAX_PATH);
        library = std::wstring(system) + L"\\mshtml.tlb";
    }
    OleInitialize(nullptr);
    gui::Initialise(GetModuleHandleW(nullptr));
    CreateProcessLists();
    PresetProcessValues();

    auto start = Clock::now();
    const std::wstring text = TypeLibInfo::DescribeTypeLibrary(library);
    const double describe = secondsSince(start);
    start = Clock::now();
    const std::vector<ApiEntry> list = SplitTypeLibraryText(text);
    const double split = secondsSince(start);
    if (list.empty()) {
        std::fwprintf(stderr, L"no entries from %ls\n", library.c_str());
        return 1;
    }

    std::vector<ApiEntry> sorted = list;
    SortApiListBySortKey(sorted);
    std::vector<ApiTreeItem> items = ApiClassTreeItems(sorted);
    SortApiListByMemberClassKey(sorted);
    std::vector<ApiTreeItem> memberItems = ApiMemberTreeItems(sorted);
    items.insert(items.end(), memberItems.begin(), memberItems.end());

    // Window 0 as the program makes it, the page built behind the first one; three rounds.
    LoadImages();
    std::vector<double> pages;
    size_t shownItems = 0;
    for (int round = 0; round < 3; ++round) {
        if (gui::WindowHandle(WIN_MAIN)) gui::CloseWindow(WIN_MAIN);
        gui::OpenWindow(WIN_MAIN, 10, 10, 800, 700, L"Scripting Velquin bench", WS_OVERLAPPEDWINDOW);
        ShowWindow(gui::WindowHandle(WIN_MAIN), SW_SHOWNORMAL);
        gui::LoadFont(FNT_API_TREE, L"Verdana", 11);
        gui::PanelControl(IDC_PANEL, 5, 29, 790, 621);
        gui::AddPanelPage(IDC_PANEL, L"Analyzer");
        gui::CloseControlList();
        ApiList = list;
        start = Clock::now();
        FillApiTrees();
        pages.push_back(secondsSince(start));
        shownItems = static_cast<size_t>(gui::CountItems(IDC_API_CLASS_TREE) + gui::CountItems(IDC_API_MEMBER_TREE));
    }
    const double page = Median(pages);

    // The bare tree sits on a hidden page too, as the page's trees do.
    gui::AddPanelPage(IDC_PANEL, L"Bare");
    const HWND hiddenPage = gui::ContainerControl(9001, 0, 0, 700, 500);
    gui::CloseControlList();

    std::vector<double> bare, bareQuiet;
    for (int round = 0; round < 3; ++round) {
        bare.push_back(bareInsert(hiddenPage, items, false));
        bareQuiet.push_back(bareInsert(hiddenPage, items, true));
    }
    // A visible tree that repaints as it grows is far slower: once is enough to show it.
    const double bareVisible = bareInsert(gui::WindowHandle(WIN_MAIN), items, false);
    const double perItem = page / static_cast<double>(shownItems);
    const double barePerItem = Median(bare) / static_cast<double>(items.size());
    const double bareQuietPerItem = Median(bareQuiet) / static_cast<double>(items.size());
    const double bareVisiblePerItem = bareVisible / static_cast<double>(items.size());
    std::wprintf(L"library: %ls\n", library.c_str());
    std::wprintf(L"entries: %zu (describe %.3f s, split %.3f s)\n", list.size(), describe, split);
    std::wprintf(L"page: %zu tree items in %.3f s (median of 3), %.2f us per item (sorting included)\n", shownItems,
                 page, perItem * 1e6);
    std::wprintf(L"bare tree view, hidden page: %zu items, %.2f us per item\n", items.size(), barePerItem * 1e6);
    std::wprintf(L"bare tree view, hidden page, redraw off: %.2f us per item\n", bareQuietPerItem * 1e6);
    std::wprintf(L"bare tree view, visible: %.2f us per item\n", bareVisiblePerItem * 1e6);
    std::wprintf(L"ratio page / bare (hidden): %.2f\n", perItem / barePerItem);
    std::wprintf(L"ratio page / bare (hidden, redraw off): %.2f\n", perItem / bareQuietPerItem);
    std::wprintf(L"ratio page / bare (visible): %.2f\n", perItem / bareVisiblePerItem);

    if (argc > 2) {
        // Start-up of the program: with the library as "sapfewse.ocx", and without any.
        StartUpFolders folders(L"apipage_bench", argv[2], library);
        std::vector<double> with, without;
        for (int round = 0; round < 3; ++round) {
            without.push_back(folders.startUp(false));
            with.push_back(folders.startUp(true));
        }
        std::wprintf(L"start-up to window 0 shown: %.3f s without a library, %.3f s with it (medians of 3)\n",
                     Median(without), Median(with));
    }
    gui::CloseWindow(WIN_MAIN);
    OleUninitialize();
    return 0;
}
