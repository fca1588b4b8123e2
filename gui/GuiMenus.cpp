// Menu bars, popup menus, toolbars and status bars.
#include "gui/GuiInternal.h"

namespace gui {
using namespace detail;

namespace detail {

// Builds and tracks numbered menu bars, popup menus, toolbars and status bars, each kept under the
// caller's number in one of three maps guarded by the shared recursive lock. Menus are filled
// through a cursor. CreateMenuBar or CreatePopup starts a menu, MenuTitle or ContinueMenuTitle
// picks a dropdown of a bar, and MenuItem, MenuSeparator, OpenSubMenu and CloseSubMenu add to the
// menu on top of the stack. Toolbar and status bar calls likewise add to the one made most
// recently. Each record keeps its owner window's number, so resizing and closing that window can
// find it.
std::map<int, Menu> menus;
std::map<int, ToolBar> toolbars;
std::map<int, StatusBar> statusbars;

// Scans every toolbar. Routing uses it to treat a toolbar's WM_COMMAND as a menu command, and
// resizing uses it to choose TB_AUTOSIZE.
bool isToolBar(HWND hwnd) {
    Guard g(lock);
    for (auto& [n, t] : toolbars)
        if (t.hwnd == hwnd) return true;
    return false;
}

} // namespace detail

namespace {

// Null after CreatePopup, so MenuTitle does nothing while a popup is being built.
HMENU menuBuild = nullptr;    // menu bar under construction
// Items go to back(). After CreateMenuBar it stays empty until MenuTitle or ContinueMenuTitle, and
// items added before that are dropped.
std::vector<HMENU> menuStack; // current (sub)menu
// Holds -1 until a toolbar is created. If that toolbar's record has been erased, the find fails
// and toolbar calls do nothing.
int currentToolBar = -1;
int currentStatusBar = -1;

// A bar changed after it is attached is redrawn here. Popups have window -1 and are skipped.
void refreshMenuBar(HMENU menu) {
    Guard g(lock);
    for (auto& [n, m] : menus)
        if (m.handle == menu && m.window >= 0) DrawMenuBar(windows[m.window].hwnd);
}

} // namespace

// Attaches a new, empty bar and makes it the build target. Fails without touching the maps if the
// window is unknown or SetMenu fails. Replaces any record under the same number.
bool CreateMenuBar(int menu, int window) {
    HWND hwnd = WindowHandle(window);
    if (!hwnd) return false;
    HMENU bar = CreateMenu();
    if (!bar) return false;
    RECT before;
    // The client size is read before SetMenu, because attaching the bar takes its height out of
    // the client area.
    GetClientRect(hwnd, &before);
    if (!SetMenu(hwnd, bar)) {
        DestroyMenu(bar);
        return false;
    }
    // The inner size stays what the window was opened with.
    RECT r{0, 0, before.right, before.bottom};
    // The TRUE argument counts a menu bar in the frame, so a 640x480 client gets the frame,
    // caption and one bar row around it.
    AdjustWindowRectEx(&r, static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)), TRUE, 0);
    SetWindowPos(hwnd, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    Guard g(lock);
    menus[menu] = Menu{bar, window};
    // The stack is cleared, so items added before the first MenuTitle go nowhere.
    menuBuild = bar;
    menuStack.clear();
    return true;
}

// Records the popup with window -1, so it is never redrawn. The popup itself becomes the stack's
// bottom, so MenuItem adds to it directly.
bool CreatePopup(int menu) {
    HMENU p = CreatePopupMenu();
    if (!p) return false;
    Guard g(lock);
    menus[menu] = Menu{p, -1};
    menuBuild = nullptr;
    menuStack.assign(1, p);
    return true;
}

// Appends a titled dropdown to the bar and makes it the only stack entry, which closes any
// submenus left open.
void MenuTitle(const std::wstring& title) {
    Guard g(lock);
    if (!menuBuild) return;
    HMENU sub = CreatePopupMenu();
    AppendMenuW(menuBuild, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(sub), title.c_str());
    menuStack.assign(1, sub);
    refreshMenuBar(menuBuild);
}

// Reopens the dropdown at zero-based position index of an existing bar so more items can be
// appended. Returns false for an unknown menu, or for a position that holds no submenu or lies
// past the end.
bool ContinueMenuTitle(int menu, int index) {
    HMENU bar = MenuHandle(menu);
    HMENU sub = bar ? GetSubMenu(bar, index) : nullptr;
    if (!sub) return false;
    Guard g(lock);
    menuBuild = bar;
    menuStack.assign(1, sub);
    return true;
}

// The command becomes the item's id, which WM_COMMAND later reports in its low word.
void MenuItem(int command, const std::wstring& text, int image) {
    Guard g(lock);
    if (menuStack.empty()) return;
    HMENU m = menuStack.back();
    AppendMenuW(m, MF_STRING, static_cast<UINT_PTR>(command), text.c_str());
    // A negative image means text only, and so does an image with no bitmap. The bitmap is set by
    // command id.
    if (image >= 0) {
        if (HBITMAP b = ImageBitmap(image)) {
            MENUITEMINFOW mi{sizeof mi};
            mi.fMask = MIIM_BITMAP;
            mi.hbmpItem = b;
            SetMenuItemInfoW(m, static_cast<UINT>(command), FALSE, &mi);
        }
    }
}

void MenuSeparator() {
    Guard g(lock);
    if (!menuStack.empty()) AppendMenuW(menuStack.back(), MF_SEPARATOR, 0, nullptr);
}

// The nested popup is pushed, so following items go into it until CloseSubMenu.
void OpenSubMenu(const std::wstring& text) {
    Guard g(lock);
    if (menuStack.empty()) return;
    HMENU sub = CreatePopupMenu();
    AppendMenuW(menuStack.back(), MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(sub), text.c_str());
    menuStack.push_back(sub);
}

void CloseSubMenu() {
    Guard g(lock);
    // The bottom menu is never popped, so extra calls leave the stack at the title's dropdown.
    if (menuStack.size() > 1) menuStack.pop_back();
}

bool MenuExists(int menu) { return MenuHandle(menu) != nullptr; }

// Returns null for an unknown number. The lookup is locked, but callers use the handle after the
// lock is released.
HMENU MenuHandle(int menu) {
    Guard g(lock);
    auto it = menus.find(menu);
    return it == menus.end() ? nullptr : it->second.handle;
}

bool MenuHasItem(int menu, int command) {
    HMENU m = MenuHandle(menu);
    // GetMenuState returns -1 when no item carries the command; by command it also searches
    // submenus.
    return m && GetMenuState(m, static_cast<UINT>(command), MF_BYCOMMAND) != static_cast<UINT>(-1);
}

void SetMenuItemChecked(int menu, int command, bool checked) {
    if (HMENU m = MenuHandle(menu))
        CheckMenuItem(m, static_cast<UINT>(command), MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED));
}

bool IsMenuItemChecked(int menu, int command) {
    HMENU m = MenuHandle(menu);
    if (!m) return false;
    UINT s = GetMenuState(m, static_cast<UINT>(command), MF_BYCOMMAND);
    // -1 is excluded first, because all its bits set would include MF_CHECKED.
    return s != static_cast<UINT>(-1) && (s & MF_CHECKED);
}

// Shows the menu at the cursor and blocks until it is dismissed. The chosen command reaches hwnd
// as WM_COMMAND with lParam 0, which routing turns into EventMenu.
void DisplayPopupMenu(int menu, int window) {
    HMENU m = MenuHandle(menu);
    HWND hwnd = WindowHandle(window);
    if (!m || !hwnd) return;
    POINT pt;
    GetCursorPos(&pt);
    // The foreground switch before, and the WM_NULL posted after, let the menu close when the user
    // clicks elsewhere.
    SetForegroundWindow(hwnd);
    TrackPopupMenu(m, TPM_RIGHTBUTTON, pt.x, pt.y, 0, hwnd, nullptr);
    PostMessageW(hwnd, WM_NULL, 0, 0);
}

bool CreateToolBar(int toolbar, int window) {
    HWND parent = WindowHandle(window);
    if (!parent) return false;
    // Created with zero size. CCS_TOP and the later TB_AUTOSIZE place it along the parent's top
    // edge at its own height. The child id is the toolbar number.
    HWND tb = CreateWindowExW(0, TOOLBARCLASSNAMEW, nullptr,
                              WS_CHILD | WS_VISIBLE | TBSTYLE_FLAT | TBSTYLE_TOOLTIPS | CCS_TOP, 0, 0, 0, 0, parent,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(toolbar)), instance, nullptr);
    if (!tb) return false;
    GuardWindow(tb);
    // The button structure size must be set before any button is added.
    SendMessageW(tb, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    // Zero text rows keep the labels set by ToolBarToolTip from being drawn.
    SendMessageW(tb, TB_SETMAXTEXTROWS, 0, 0);
    // The list holds 16x16 32-bit icons with masks and grows by 16 at a time. ToolBarButton fills
    // it on demand.
    HIMAGELIST il = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 16, 16);
    SendMessageW(tb, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(il));
    SendMessageW(tb, TB_AUTOSIZE, 0, 0);
    Guard g(lock);
    toolbars[toolbar] = ToolBar{tb, il, {}, {}, window};
    currentToolBar = toolbar;
    return true;
}

// Each image number's icon is added once and then reused. For example, the first button with image
// 5 adds its icon at list position 0 and records 5→0, and a later button with image 5 reuses
// position 0.
void ToolBarButton(int command, int image, bool toggle) {
    HWND tb;
    TBBUTTON b{};
    {
        Guard g(lock);
        auto it = toolbars.find(currentToolBar);
        if (it == toolbars.end()) return;
        ToolBar& t = it->second;
        tb = t.hwnd;
        auto im = t.imageIndex.find(image);
        int idx = -1;
        if (im != t.imageIndex.end())
            idx = im->second;
        else if (HICON icon = ImageIcon(image))
            idx = t.imageIndex[image] = ImageList_AddIcon(t.images, icon);
        // If the icon is missing or cannot be added, the index is negative and the button shows no
        // image.
        b.iBitmap = idx < 0 ? I_IMAGENONE : idx;
    }
    b.idCommand = command;
    b.fsState = TBSTATE_ENABLED;
    // A BTNS_CHECK button flips its pressed state on each click; GetToolBarButtonState reads that
    // state.
    b.fsStyle = toggle ? BTNS_CHECK : BTNS_BUTTON;
    b.iString = -1;
    // The sends come after the lock is released, so the lock is not held while the toolbar handles
    // them.
    SendMessageW(tb, TB_ADDBUTTONSW, 1, reinterpret_cast<LPARAM>(&b));
    SendMessageW(tb, TB_AUTOSIZE, 0, 0);
}

void ToolBarSeparator() {
    HWND tb;
    {
        Guard g(lock);
        auto it = toolbars.find(currentToolBar);
        if (it == toolbars.end()) return;
        tb = it->second.hwnd;
    }
    TBBUTTON b{};
    // For a separator, iBitmap gives its width in pixels.
    b.iBitmap = 6;
    b.fsStyle = BTNS_SEP;
    b.iString = -1;
    SendMessageW(tb, TB_ADDBUTTONSW, 1, reinterpret_cast<LPARAM>(&b));
}

// The text is stored by command id; routing answers TTN_GETDISPINFOW by pointing the tooltip at
// this stored string. A later call for the same command replaces it.
void ToolBarToolTip(int toolbar, int command, const std::wstring& text) {
    HWND tb;
    {
        Guard g(lock);
        auto it = toolbars.find(toolbar);
        if (it == toolbars.end()) return;
        it->second.tips[command] = text;
        tb = it->second.hwnd;
    }
    // The text also becomes the button's own (hidden) label, so tools outside
    // the process can read it from the toolbar.
    TBBUTTONINFOW bi{sizeof bi};
    bi.dwMask = TBIF_TEXT;
    bi.pszText = const_cast<wchar_t*>(text.c_str());
    SendMessageW(tb, TB_SETBUTTONINFOW, static_cast<WPARAM>(command), reinterpret_cast<LPARAM>(&bi));
}

bool ToolBarExists(int toolbar) { return ToolBarHandle(toolbar) != nullptr; }

HWND ToolBarHandle(int toolbar) {
    Guard g(lock);
    auto it = toolbars.find(toolbar);
    return it == toolbars.end() ? nullptr : it->second.hwnd;
}

bool ToolBarHasButton(int toolbar, int command) {
    HWND tb = ToolBarHandle(toolbar);
    // TB_COMMANDTOINDEX returns -1 for a command the toolbar does not have.
    return tb && SendMessageW(tb, TB_COMMANDTOINDEX, static_cast<WPARAM>(command), 0) >= 0;
}

bool GetToolBarButtonState(int toolbar, int command) {
    HWND tb = ToolBarHandle(toolbar);
    // Returns false for a plain button, an unchecked one, or an unknown command.
    return tb && SendMessageW(tb, TB_ISBUTTONCHECKED, static_cast<WPARAM>(command), 0) != 0;
}

void SetToolBarButtonState(int toolbar, int command, bool pressed) {
    if (HWND tb = ToolBarHandle(toolbar))
        SendMessageW(tb, TB_CHECKBUTTON, static_cast<WPARAM>(command), MAKELPARAM(pressed ? TRUE : FALSE, 0));
}

// The status bar fits itself to the parent's bottom edge when it gets WM_SIZE, which windowBody
// forwards on resize.
bool CreateStatusBar(int statusbar, int window) {
    HWND parent = WindowHandle(window);
    if (!parent) return false;
    HWND sb = CreateWindowExW(0, STATUSCLASSNAMEW, nullptr, WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP, 0, 0, 0, 0, parent,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(statusbar)), instance, nullptr);
    if (!sb) return false;
    GuardWindow(sb);
    Guard g(lock);
    statusbars[statusbar] = StatusBar{sb, {}, window};
    currentStatusBar = statusbar;
    return true;
}

// Widths add up to right edges. For example, widths 100, 150 and -1 give edges 100, 250 and -1,
// where -1 reaches the window's right edge. A negative width ends the list, so any field added
// after it is stored but never shown.
void AddStatusBarField(int width) {
    HWND sb;
    std::vector<int> edges;
    {
        Guard g(lock);
        auto it = statusbars.find(currentStatusBar);
        if (it == statusbars.end()) return;
        it->second.widths.push_back(width);
        sb = it->second.hwnd;
        int x = 0;
        for (int w : it->second.widths) {
            if (w < 0) {
                edges.push_back(-1);
                break;
            }
            x += w;
            edges.push_back(x);
        }
    }
    // edges is never empty here, because a width was just pushed.
    SendMessageW(sb, SB_SETPARTS, edges.size(), reinterpret_cast<LPARAM>(edges.data()));
}

bool StatusBarExists(int statusbar) {
    Guard g(lock);
    return statusbars.count(statusbar) != 0;
}

void StatusBarText(int statusbar, int field, const std::wstring& text) {
    HWND sb;
    {
        Guard g(lock);
        auto it = statusbars.find(statusbar);
        if (it == statusbars.end()) return;
        sb = it->second.hwnd;
    }
    // field goes whole into wParam, whose low byte picks the zero-based part.
    SendMessageW(sb, SB_SETTEXTW, static_cast<WPARAM>(field), reinterpret_cast<LPARAM>(text.c_str()));
}

std::wstring GetStatusBarText(int statusbar, int field) {
    HWND sb;
    {
        Guard g(lock);
        auto it = statusbars.find(statusbar);
        if (it == statusbars.end()) return {};
        sb = it->second.hwnd;
    }
    // The low word is the length in characters. The buffer holds one more for the terminator, then
    // is trimmed.
    auto len = LOWORD(SendMessageW(sb, SB_GETTEXTLENGTHW, static_cast<WPARAM>(field), 0));
    std::wstring s(len + 1u, L'\0');
    SendMessageW(sb, SB_GETTEXTW, static_cast<WPARAM>(field), reinterpret_cast<LPARAM>(s.data()));
    s.resize(len);
    return s;
}

} // namespace gui
