// Controls: creation on the current control list, panels and their pages,
// texts, states, places and tooltips.
#include "gui/GuiInternal.h"

#include "common/Text.h"

#include <Scintilla.h>

#include <algorithm>

namespace gui {
using namespace detail;

namespace detail {

// Keeps a registry of numbered controls and builds, queries and changes the controls behind those
// numbers. Each control is created as a child of the current control list and recorded in controls
// with its handle and kind, and every later call looks it up through handleOf under the shared
// lock. The getters and setters switch on Kind, because one call such as GetText or SetState means
// different window messages for each kind. Panels are tab controls whose pages are separate
// container windows kept in panelPages. PlaceNextPanelPage affects only the next AddPanelPage on
// that panel, and layoutPages and showPage keep the pages sized and visible to match the tabs.
std::map<int, Control> controls;
std::map<int, std::vector<HWND>> panelPages;
std::map<int, NotifyCallback> notifyCallbacks;

// The caller must already hold lock. The pointer refers into the map and stays usable only while
// that entry is neither erased nor replaced.
Control* find(int number) {
    auto it = controls.find(number);
    return it == controls.end() ? nullptr : &it->second;
}

// The lock is released when this returns, so the handle and kind are a snapshot. kind is filled
// only when the number is found.
HWND handleOf(int number, Kind* kind) {
    Guard g(lock);
    Control* c = find(number);
    if (!c) return nullptr;
    if (kind) *kind = c->kind;
    return c->hwnd;
}

HWND create(int number, Kind kind, const wchar_t* cls, const std::wstring& text, DWORD style, DWORD exStyle, int x,
            int y, int w, int h) {
    // Without a current list there is no parent, and so no control and no registry entry.
    HWND parent = currentList();
    if (!parent) return nullptr;
    // The control number is passed as the child window identifier, so notifications from the
    // control carry that number.
    HWND hwnd = CreateWindowExW(exStyle, cls, text.c_str(), style | WS_CHILD | WS_VISIBLE, x, y, w, h, parent,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(number)), instance, nullptr);
    if (!hwnd) return nullptr;
    // A fault inside a control (a message with a bad pointer) must not be dropped either.
    GuardWindow(hwnd);
    // FALSE skips the redraw, because the control has only just been created.
    SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(currentFont()), FALSE);
    // The lock is taken only after the messages to the new window, so it is not held across them.
    // A number already in the map gets the new window's entry.
    Guard g(lock);
    controls[number] = Control{hwnd, kind, nullptr};
    return hwnd;
}

std::wstring windowText(HWND hwnd) {
    int n = GetWindowTextLengthW(hwnd);
    // The extra character leaves room for the terminator that GetWindowTextW writes.
    std::wstring s(n + 1, L'\0');
    n = GetWindowTextW(hwnd, s.data(), n + 1);
    // The string is trimmed to the count actually copied. A zero or negative result gives an empty
    // string.
    s.resize(n > 0 ? n : 0);
    return s;
}

void layoutPages(int panel) {
    HWND tab;
    std::vector<HWND> pages;
    {
        Guard g(lock);
        Control* c = find(panel);
        if (!c) return;
        tab = c->hwnd;
        pages = panelPages[panel];
    }
    RECT r;
    GetClientRect(tab, &r);
    // FALSE turns the client rectangle into the display area below the tab labels. Every page gets
    // that same rectangle.
    TabCtrl_AdjustRect(tab, FALSE, &r);
    for (HWND p : pages) MoveWindow(p, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
}

void showPage(int panel, int index) {
    std::vector<HWND> pages;
    {
        Guard g(lock);
        pages = panelPages[panel];
    }
    // Only the page at index is shown. An index of -1 or one past the end hides every page.
    for (size_t i = 0; i < pages.size(); ++i) ShowWindow(pages[i], static_cast<int>(i) == index ? SW_SHOW : SW_HIDE);
}

} // namespace detail

HWND ButtonControl(int number, int x, int y, int w, int h, const std::wstring& text, unsigned flags) {
    bool toggle = flags & ButtonToggle;
    return create(number, toggle ? Kind::Toggle : Kind::Button, WC_BUTTONW, text,
                  WS_TABSTOP | (toggle ? BS_AUTOCHECKBOX | BS_PUSHLIKE : BS_PUSHBUTTON), 0, x, y, w, h);
}

HWND ImageButtonControl(int number, int x, int y, int w, int h, int image, unsigned flags) {
    bool toggle = flags & ButtonToggle;
    HWND b = create(number, toggle ? Kind::Toggle : Kind::Button, WC_BUTTONW, L"",
                    WS_TABSTOP | BS_ICON | (toggle ? BS_AUTOCHECKBOX | BS_PUSHLIKE : BS_PUSHBUTTON), 0, x, y, w, h);
    // An unknown image number gives a null icon.
    if (b) SendMessageW(b, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(ImageIcon(image)));
    return b;
}

HWND TextControl(int number, int x, int y, int w, int h, const std::wstring& text) {
    return create(number, Kind::Text, WC_STATICW, text, SS_LEFT | SS_NOPREFIX, 0, x, y, w, h);
}

HWND StringControl(int number, int x, int y, int w, int h, const std::wstring& text, unsigned flags) {
    DWORD style = WS_TABSTOP | ES_AUTOHSCROLL;
    if (flags & StringReadOnly) style |= ES_READONLY;
    if (flags & StringNumeric) style |= ES_NUMBER;
    // The sunken edge is the default and is dropped only when StringBorderless is set.
    DWORD ex = (flags & StringBorderless) ? 0 : WS_EX_CLIENTEDGE;
    return create(number, Kind::String, WC_EDITW, text, style, ex, x, y, w, h);
}

HWND EditorControl(int number, int x, int y, int w, int h, bool readOnly) {
    DWORD style = WS_TABSTOP | ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL | WS_VSCROLL | WS_HSCROLL | ES_WANTRETURN;
    if (readOnly) style |= ES_READONLY;
    HWND e = create(number, Kind::Editor, WC_EDITW, L"", style, WS_EX_CLIENTEDGE, x, y, w, h);
    if (e) SendMessageW(e, EM_SETLIMITTEXT, 0, 0); // no 32 K limit
    return e;
}

HWND CheckBoxControl(int number, int x, int y, int w, int h, const std::wstring& text) {
    return create(number, Kind::CheckBox, WC_BUTTONW, text, WS_TABSTOP | BS_AUTOCHECKBOX, 0, x, y, w, h);
}

HWND OptionControl(int number, int x, int y, int w, int h, const std::wstring& text) {
    return create(number, Kind::Option, WC_BUTTONW, text, WS_TABSTOP | BS_AUTORADIOBUTTON, 0, x, y, w, h);
}

HWND ComboBoxControl(int number, int x, int y, int w, int h, unsigned flags) {
    DWORD style =
        WS_TABSTOP | WS_VSCROLL | CBS_AUTOHSCROLL | ((flags & ComboEditable) ? CBS_DROPDOWN : CBS_DROPDOWNLIST);
    // The height given is the closed height; leave room for the drop-down list.
    return create(number, Kind::Combo, WC_COMBOBOXW, L"", style, 0, x, y, w, h + 200);
}

HWND TreeControl(int number, int x, int y, int w, int h) {
    HWND t = create(number, Kind::Tree, WC_TREEVIEWW, L"",
                    WS_TABSTOP | TVS_HASLINES | TVS_HASBUTTONS | TVS_LINESATROOT | TVS_SHOWSELALWAYS, WS_EX_CLIENTEDGE,
                    x, y, w, h);
    if (t) {
        Guard g(lock);
        // This replaces any tree record under the same number, so item indexes start again from an
        // empty tree.
        trees[number] = Tree{};
    }
    return t;
}

HWND ProgressBarControl(int number, int x, int y, int w, int h, int minimum, int maximum, bool smooth) {
    HWND p = create(number, Kind::Progress, PROGRESS_CLASSW, L"", smooth ? PBS_SMOOTH : 0, 0, x, y, w, h);
    // The range is set as wParam = minimum and lParam = maximum.
    if (p) SendMessageW(p, PBM_SETRANGE32, minimum, maximum);
    return p;
}

HWND PanelControl(int number, int x, int y, int w, int h) {
    HWND p = create(number, Kind::Panel, WC_TABCONTROLW, L"", WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, x, y, w, h);
    if (p) {
        Guard g(lock);
        // The page list starts empty. A placement set earlier with PlaceNextPanelPage is kept.
        panelPages[number].clear();
    }
    return p;
}

namespace {
// Each entry is used by the next AddPanelPage on that panel and then erased, so it applies once.
std::map<int, int> placedPages; // panel -> the index of its next page
} // namespace

void PlaceNextPanelPage(int panel, int index) {
    Guard g(lock);
    placedPages[panel] = index;
}

int AddPanelPage(int panel, const std::wstring& title) {
    HWND tab = handleOf(panel);
    if (!tab) return -1;
    // By default the page is appended after the existing tabs.
    int index = TabCtrl_GetItemCount(tab);
    {
        Guard g(lock);
        auto placed = placedPages.find(panel);
        if (placed != placedPages.end()) {
            // Only a placement within the existing tabs is used. With 3 tabs, a placement of 1
            // inserts at 1, while 5 or -1 appends at 3.
            if (placed->second >= 0 && placed->second < index) index = placed->second;
            placedPages.erase(placed);
        }
    }
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = const_cast<wchar_t*>(title.c_str());
    // The labels keep the font the panel was created with, whatever the pages set.
    TabCtrl_InsertItem(tab, index, &item);
    // The page starts 10 by 10 and hidden. layoutPages below sizes it, and showPage decides
    // whether it shows.
    HWND page = CreateWindowExW(WS_EX_CONTROLPARENT, ContainerClass, title.c_str(), WS_CHILD | WS_CLIPSIBLINGS, 0, 0,
                                10, 10, tab, nullptr, instance, nullptr);
    {
        Guard g(lock);
        auto& pages = panelPages[panel];
        // The insert position is clamped to the vector's size, so the page vector stays in the
        // same order as the tabs.
        pages.insert(pages.begin() + std::min<std::ptrdiff_t>(index, static_cast<std::ptrdiff_t>(pages.size())), page);
        // The new page is pushed on listStack, the stack of current control lists.
        listStack.push_back(page);
    }
    layoutPages(panel);
    // A page placed before the shown one keeps the first page shown, as when made in order.
    if (index == 0) TabCtrl_SetCurSel(tab, 0);
    // A selection of -1 (no tab selected) shows page 0.
    showPage(panel, TabCtrl_GetCurSel(tab) < 0 ? 0 : TabCtrl_GetCurSel(tab));
    return index;
}

int CountPanelPages(int panel) {
    HWND tab = handleOf(panel);
    return tab ? TabCtrl_GetItemCount(tab) : 0;
}

std::wstring PanelPageTitle(int panel, int index) {
    HWND tab = handleOf(panel);
    if (!tab) return {};
    // The buffer is zeroed and at most 255 characters are asked for, so longer titles come back
    // cut short but still terminated.
    wchar_t buf[256] = {};
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = buf;
    item.cchTextMax = 255;
    // An index that is out of range, including -1, gives an empty title.
    if (!TabCtrl_GetItem(tab, index, &item)) return {};
    return buf;
}

HWND ContainerControl(int number, int x, int y, int w, int h, unsigned flags) {
    DWORD style = (flags & ContainerSingleBorder) ? WS_BORDER : 0;
    // WS_EX_CONTROLPARENT lets dialog-style tab navigation go into the container's children.
    DWORD ex = WS_EX_CONTROLPARENT | ((flags & ContainerStaticEdge) ? WS_EX_STATICEDGE : 0);
    return create(number, Kind::Container, ContainerClass, L"", style | WS_CLIPSIBLINGS, ex, x, y, w, h);
}

HWND FrameControl(int number, int x, int y, int w, int h, const std::wstring& text) {
    return create(number, Kind::Frame, WC_BUTTONW, text, BS_GROUPBOX, 0, x, y, w, h);
}

// Consists of an outer window carrying the scroll bars and an inner window of the full inner size
// that holds the children and is moved to scroll.
HWND ScrollAreaControl(int number, int x, int y, int w, int h, int innerWidth, int innerHeight) {
    HWND outer = create(number, Kind::ScrollArea, ContainerClass, L"", WS_VSCROLL | WS_HSCROLL | WS_CLIPCHILDREN,
                        WS_EX_CLIENTEDGE | WS_EX_CONTROLPARENT, x, y, w, h);
    if (!outer) return nullptr;
    HWND inner = CreateWindowExW(WS_EX_CONTROLPARENT, ContainerClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, innerWidth,
                                 innerHeight, outer, nullptr, instance, nullptr);
    RECT r;
    GetClientRect(outer, &r);
    // The vertical range runs from 0 to innerHeight - 1, with a page equal to the client height
    // and the position at 0. For example, inner height 600 with client height 200 allows positions
    // 0 to 400.
    SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, innerHeight - 1, static_cast<UINT>(r.bottom), 0, 0};
    SetScrollInfo(outer, SB_VERT, &si, TRUE);
    si.nMax = innerWidth - 1;
    si.nPage = r.right;
    SetScrollInfo(outer, SB_HORZ, &si, TRUE);
    Guard g(lock);
    // Recording inner as the list means children of this control go into the inner window rather
    // than the outer one.
    controls[number].list = inner;
    return outer;
}

void SetScrollAreaInnerSize(int number, int innerWidth, int innerHeight) {
    Kind kind;
    HWND outer = handleOf(number, &kind);
    if (!outer || kind != Kind::ScrollArea) return;
    // The inner window is taken as the outer window's first child.
    HWND inner = GetWindow(outer, GW_CHILD);
    if (!inner) return;
    RECT r;
    GetClientRect(outer, &r);
    // The range and page change together; a position past the new end moves back.
    int pos[2] = {0, 0};
    const int bars[2] = {SB_HORZ, SB_VERT};
    const int sizes[2] = {innerWidth, innerHeight};
    const LONG pages[2] = {r.right, r.bottom};
    for (int i = 0; i < 2; ++i) {
        // Only the range and page are set here. The scroll bar itself clamps the position to fit.
        SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE, 0, sizes[i] - 1, static_cast<UINT>(std::max(0L, pages[i])), 0,
                      0};
        SetScrollInfo(outer, bars[i], &si, TRUE);
        SCROLLINFO now{sizeof now, SIF_POS};
        GetScrollInfo(outer, bars[i], &now);
        // The position is read back after the system has clamped it. For example, with position
        // 400, a new height of 300 and page 200, it comes back as 100.
        pos[i] = now.nPos;
    }
    // The inner window is moved to minus the positions, which keeps the visible part consistent
    // with the scroll bars.
    SetWindowPos(inner, nullptr, -pos[0], -pos[1], innerWidth, innerHeight, SWP_NOZORDER | SWP_NOACTIVATE);
}

void SetScrollAreaStep(int number, int step) {
    Kind kind;
    HWND h = handleOf(number, &kind);
    // The step is stored as a window property of the outer window. A step of zero or less is
    // ignored.
    if (h && kind == Kind::ScrollArea && step > 0)
        SetPropW(h, ScrollStepProperty, reinterpret_cast<HANDLE>(static_cast<intptr_t>(step)));
}

HWND CustomControl(int number, const wchar_t* windowClass, int x, int y, int w, int h, DWORD style, DWORD exStyle) {
    HWND c = create(number, Kind::Container, windowClass, L"", style | WS_CLIPCHILDREN, exStyle, x, y, w, h);
    if (c) {
        Guard g(lock);
        // The control itself is its own list, so its children go directly into it.
        controls[number].list = c;
    }
    return c;
}

HWND ScintillaControl(int number, int x, int y, int w, int h) {
    HWND s =
        create(number, Kind::Scintilla, L"Scintilla", L"", WS_TABSTOP | WS_CLIPCHILDREN, WS_EX_CLIENTEDGE, x, y, w, h);
    if (!s) return s;
    // UTF-8 mode is set here so that the ToUtf8 and FromUtf8 conversions in SetText and GetText
    // match the bytes Scintilla stores.
    SendMessageW(s, SCI_SETCODEPAGE, SC_CP_UTF8, 0);
    return s;
}

bool ControlExists(int number) { return handleOf(number) != nullptr; }
HWND ControlHandle(int number) { return handleOf(number); }

std::wstring GetText(int number) {
    Kind kind;
    HWND h = handleOf(number, &kind);
    if (!h) return {};
    switch (kind) {
    case Kind::Combo: {
        // The low two style bits hold the combo type. Any type other than a drop-down list has an
        // edit field, whose text is returned.
        if ((GetWindowLongW(h, GWL_STYLE) & 3) != CBS_DROPDOWNLIST) return windowText(h);
        int sel = static_cast<int>(SendMessageW(h, CB_GETCURSEL, 0, 0));
        return sel < 0 ? std::wstring() : GetItemText(number, sel);
    }
    case Kind::Tree: {
        int sel = GetState(number);
        return sel < 0 ? std::wstring() : GetItemText(number, sel);
    }
    case Kind::Panel:
        // With no tab selected the index is -1, and the title comes back empty.
        return PanelPageTitle(number, TabCtrl_GetCurSel(h));
    case Kind::Scintilla: {
        // The length is in bytes. The buffer has one more byte for the terminator, which is
        // trimmed off before the text is converted from UTF-8.
        auto len = SendMessageW(h, SCI_GETLENGTH, 0, 0);
        std::string s(static_cast<size_t>(len) + 1, '\0');
        SendMessageW(h, SCI_GETTEXT, static_cast<WPARAM>(len + 1), reinterpret_cast<LPARAM>(s.data()));
        s.resize(static_cast<size_t>(len));
        return FromUtf8(s);
    }
    default:
        return windowText(h);
    }
}

void SetText(int number, const std::wstring& text) {
    Kind kind;
    HWND h = handleOf(number, &kind);
    if (!h) return;
    switch (kind) {
    case Kind::Combo:
        // A drop-down list has no free text, so the text selects the first exact match searched
        // over the whole list. Text that is not found clears the selection.
        if ((GetWindowLongW(h, GWL_STYLE) & 3) == CBS_DROPDOWNLIST) {
            auto i =
                SendMessageW(h, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text.c_str()));
            SendMessageW(h, CB_SETCURSEL, i == CB_ERR ? static_cast<WPARAM>(-1) : static_cast<WPARAM>(i), 0);
        } else {
            SetWindowTextW(h, text.c_str());
        }
        break;
    case Kind::Scintilla:
        // The temporary UTF-8 string lives until the end of this statement, so its pointer stays
        // valid for the whole send.
        SendMessageW(h, SCI_SETTEXT, 0, reinterpret_cast<LPARAM>(ToUtf8(text).c_str()));
        break;
    default:
        SetWindowTextW(h, text.c_str());
        break;
    }
}

int GetState(int number) {
    Kind kind;
    HWND h = handleOf(number, &kind);
    // An unknown number reads as 0, the same as an unchecked box.
    if (!h) return 0;
    switch (kind) {
    case Kind::Toggle:
    case Kind::CheckBox:
    case Kind::Option:
        // Only BST_CHECKED counts as 1. An indeterminate box reads 0.
        return SendMessageW(h, BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0;
    case Kind::Combo:
        // Gives -1 when nothing is selected.
        return static_cast<int>(SendMessageW(h, CB_GETCURSEL, 0, 0));
    case Kind::Tree: {
        auto item = reinterpret_cast<HTREEITEM>(SendMessageW(h, TVM_GETNEXTITEM, TVGN_CARET, 0));
        Guard g(lock);
        auto& t = trees[number];
        // The caret item is mapped to its index. No selection, or an item not in the index, gives
        // -1.
        auto it = t.index.find(item);
        return it == t.index.end() ? -1 : it->second;
    }
    case Kind::Panel:
        return TabCtrl_GetCurSel(h);
    case Kind::Progress:
        return static_cast<int>(SendMessageW(h, PBM_GETPOS, 0, 0));
    default:
        return 0;
    }
}

void SetState(int number, int state) {
    Kind kind;
    HWND h = handleOf(number, &kind);
    if (!h) return;
    switch (kind) {
    case Kind::Toggle:
    case Kind::CheckBox:
    case Kind::Option:
        SendMessageW(h, BM_SETCHECK, state ? BST_CHECKED : BST_UNCHECKED, 0);
        break;
    case Kind::Combo:
        // A state of -1 clears the selection.
        SendMessageW(h, CB_SETCURSEL, static_cast<WPARAM>(state), 0);
        break;
    case Kind::Tree: {
        HTREEITEM item = nullptr;
        {
            Guard g(lock);
            auto& t = trees[number];
            // An index out of range leaves item null, which clears the tree's selection.
            if (state >= 0 && state < static_cast<int>(t.items.size())) item = t.items[state];
        }
        SendMessageW(h, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
        break;
    }
    case Kind::Panel:
        TabCtrl_SetCurSel(h, state);
        // Setting the tab selection this way sends no selection-change notification, so the
        // matching page is shown here.
        showPage(number, state);
        break;
    case Kind::Progress:
        SendMessageW(h, PBM_SETPOS, static_cast<WPARAM>(state), 0);
        break;
    default:
        break;
    }
}

void DisableControl(int number, bool disabled) {
    // An unknown number is ignored.
    if (HWND h = handleOf(number)) EnableWindow(h, !disabled);
}

bool IsControlDisabled(int number) {
    HWND h = handleOf(number);
    // An unknown number reports as enabled.
    return h && !IsWindowEnabled(h);
}

void HideControl(int number, bool hidden) {
    if (HWND h = handleOf(number)) ShowWindow(h, hidden ? SW_HIDE : SW_SHOW);
}

namespace {
RECT controlRect(HWND h) {
    RECT r{};
    GetWindowRect(h, &r);
    // The two corners are mapped from screen coordinates into the parent's client coordinates, so
    // the results match the x and y that MoveWindow takes.
    MapWindowPoints(nullptr, GetParent(h), reinterpret_cast<POINT*>(&r), 2);
    return r;
}
} // namespace

void ResizeControl(int number, int x, int y, int w, int h) {
    Kind kind;
    HWND hwnd = handleOf(number, &kind);
    if (!hwnd) return;
    RECT r = controlRect(hwnd);
    // Each value given as Ignore keeps the control's current value.
    if (x == Ignore) x = r.left;
    if (y == Ignore) y = r.top;
    if (w == Ignore) w = r.right - r.left;
    if (h == Ignore && kind == Kind::Combo) {
        // A combo box's window height is its closed height plus its drop-down list.
        RECT dropped{};
        SendMessageW(hwnd, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped));
        h = dropped.bottom - dropped.top;
    }
    // For controls other than combo boxes, an Ignore height keeps the current window height.
    if (h == Ignore) h = r.bottom - r.top;
    MoveWindow(hwnd, x, y, w, h, TRUE);
    // A panel's pages are resized to the new display area.
    if (kind == Kind::Panel) layoutPages(number);
}

int ControlX(int number) {
    HWND h = handleOf(number);
    // For this and the next three functions, an unknown number gives 0.
    return h ? static_cast<int>(controlRect(h).left) : 0;
}
int ControlY(int number) {
    HWND h = handleOf(number);
    return h ? static_cast<int>(controlRect(h).top) : 0;
}
int ControlWidth(int number) {
    HWND h = handleOf(number);
    if (!h) return 0;
    RECT r = controlRect(h);
    return r.right - r.left;
}
int ControlHeight(int number) {
    HWND h = handleOf(number);
    if (!h) return 0;
    RECT r = controlRect(h);
    return r.bottom - r.top;
}

void SetToolTip(int number, const std::wstring& text) {
    HWND h = handleOf(number);
    if (!h) return;
    HWND tip;
    {
        Guard g(lock);
        int w = -1;
        HWND root = GetAncestor(h, GA_ROOT);
        // The owning window is the registered window whose handle is the control's root ancestor.
        // A control not inside such a window gets no tip.
        for (auto& [n, win] : windows)
            if (win.hwnd == root) w = n;
        if (w < 0) return;
        tip = windows[w].tooltip;
    }
    if (!tip) return;
    TTTOOLINFOW ti{};
    ti.cbSize = TTTOOLINFOW_V2_SIZE;
    // The tool is identified by the control's own handle. TTF_SUBCLASS lets the tooltip watch the
    // control's mouse messages itself.
    ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    ti.hwnd = GetParent(h);
    ti.uId = reinterpret_cast<UINT_PTR>(h);
    ti.lpszText = const_cast<wchar_t*>(text.c_str());
    // Remove first, so a second call replaces the text.
    SendMessageW(tip, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
    SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
}

void SetControlFont(int number, int font) {
    HWND h = handleOf(number);
    HFONT f = FontHandle(font);
    // Nothing happens when either the control or the font number is unknown. TRUE redraws the
    // control with the new font.
    if (h && f) SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(f), TRUE);
}

void SetNotifyCallback(int number, NotifyCallback callback) {
    Guard g(lock);
    // A second call for the same number replaces the earlier callback.
    notifyCallbacks[number] = std::move(callback);
}

} // namespace gui
