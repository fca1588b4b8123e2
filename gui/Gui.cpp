/*
 * Wraps Win32 top-level windows, common controls and Scintilla editors behind caller-chosen
 * integer numbers, keeping every handle in maps keyed by those numbers and guarded by one
 * recursive mutex. Build calls are stateful: controls go into whichever container is on top of
 * listStack, menu items into the top of menuStack, and toolbar buttons and status fields into the
 * toolbar or status bar created last. So the order of OpenWindow,
 * OpenControlList/CloseControlList, CreateMenuBar/MenuTitle/OpenSubMenu and
 * CreateToolBar/CreateStatusBar decides where things land. The window and container procedures
 * turn WM_COMMAND, WM_NOTIFY and WM_CLOSE into Event values in a queue that WaitEvent drains while
 * pumping messages on the thread that called Initialise. Other threads can push events and wake
 * that loop with a registered thread message.
 */
#include "gui/Gui.h"

#include <commctrl.h>

#include <Scintilla.h>

#include <algorithm>
#include <deque>
#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace gui {
namespace {

// Registered by Initialise: WindowClass runs windowProc for top-level windows, and ContainerClass
// runs containerProc for panel pages, containers and both halves of a scroll area.
const wchar_t* const WindowClass = L"VelquinWindow";
const wchar_t* const ContainerClass = L"VelquinContainer";

// The kind decides how route, GetText, SetText, GetState and SetState treat a control's handle;
// CustomControl also records its controls as Container.
enum class Kind { Button, Toggle, Text, String, Editor, CheckBox, Option, Combo, Tree, Progress,
                  Panel, Container, Frame, ScrollArea, Scintilla };

// Per-number record; create passes the number as the child window ID, so route can get the number
// back from a handle with GetDlgCtrlID.
struct Control {
    HWND hwnd = nullptr;
    Kind kind = Kind::Text;
    // Set by ScrollAreaControl to the inner container and by CustomControl to the control itself;
    // when null, OpenControlList places children straight into hwnd.
    HWND list = nullptr; // where child controls go (containers, scroll areas)
};

// Bookkeeping for a tree, with items only ever appended: items[i] is the handle of the i-th item
// and levels[i] its depth, while index maps a handle back to i.
struct Tree {
    std::vector<HTREEITEM> items;
    std::vector<int> levels;
    std::unordered_map<HTREEITEM, int> index;
    // lastAtLevel[d] is the item appended last at depth d, which becomes the parent of the next
    // item added at depth d+1.
    std::vector<HTREEITEM> lastAtLevel;
    HIMAGELIST images = nullptr;
    // Maps an image number to its position in images, so each image is added to the list only
    // once.
    std::map<int, int> imageIndex;
};

// The premultiplied bitmap is what MenuItem attaches to menu entries; the icon serves buttons,
// tree items and toolbar buttons.
struct Image {
    HBITMAP premultiplied = nullptr;
    HICON icon = nullptr;
    // Keyed by width and read by ImageIconOfSize, which falls back to icon when no picture of that
    // exact width exists.
    std::map<int, HICON> sizes; // further pictures by width
};

// A toolbar and the window number it belongs to; tips is keyed by command and read when the
// toolbar's tooltip asks for text.
struct ToolBar {
    HWND hwnd = nullptr;
    HIMAGELIST images = nullptr;
    // Maps image numbers to positions in images, so an image used by several buttons is added to
    // the list once.
    std::map<int, int> imageIndex;
    std::map<int, std::wstring> tips;
    int window = -1;
};

// widths keeps the field widths in the order AddStatusBarField received them; the right edges sent
// to the bar are rebuilt from it each time.
struct StatusBar {
    HWND hwnd = nullptr;
    std::vector<int> widths;
    int window = -1;
};

struct Menu {
    HMENU handle = nullptr;
    // Reset to -1 by CloseWindow, so refreshMenuBar no longer redraws a window that is gone.
    int window = -1; // menu bars only
};

// callback sees each message before windowProc's own handling; accelTable is rebuilt from the
// whole accelerators list every time a shortcut is added.
struct Window {
    HWND hwnd = nullptr;
    WindowCallback callback;
    HWND tooltip = nullptr;
    std::vector<ACCEL> accelerators;
    HACCEL accelTable = nullptr;
};

// One lock for the maps; never held across a SendMessage to another thread.
std::recursive_mutex lock;
// Set by Initialise: instance owns every window created here, and mainThread is the thread whose
// queue WaitEvent reads and that push wakes.
HINSTANCE instance = nullptr;
DWORD mainThread = 0;
// A registered message ID, posted as a thread message with no window so WaitEvent can tell it
// apart and simply loop back to PollEvent.
UINT wakeMessage = 0;

// Keyed by the caller's window number; windowProc finds its entry through GWLP_USERDATA, which
// holds that number plus one.
std::map<int, Window> windows;
std::map<int, Control> controls;
std::map<int, Tree> trees;
std::map<int, std::vector<HWND>> panelPages;
// Per-control WM_NOTIFY handlers; route consults this map only for Scintilla controls.
std::map<int, NotifyCallback> notifyCallbacks;
std::map<int, HFONT> fonts;
// The system message font, created on first need and used whenever no loaded default font is set.
HFONT messageFont = nullptr;
int defaultFont = -1;
std::map<int, Image> images;
std::map<int, Menu> menus;
std::map<int, ToolBar> toolbars;
std::map<int, StatusBar> statusbars;

// The bottom entry is the window opened last; OpenWindow resets the stack to that one entry and
// CloseControlList never pops it.
std::vector<HWND> listStack;       // current control list
// Non-null only between CreateMenuBar and the next CreatePopup; MenuTitle appends drop-downs to
// it, while menuStack's top receives items.
HMENU menuBuild = nullptr;         // menu bar under construction
std::vector<HMENU> menuStack;      // current (sub)menu
// Set by CreateToolBar and CreateStatusBar; ToolBarButton, ToolBarSeparator and AddStatusBarField
// act on these, not on a number passed in.
int currentToolBar = -1;
int currentStatusBar = -1;

// A separate plain mutex so any thread can queue events without touching the map lock; events come
// out in the order they were pushed.
std::mutex queueLock;
std::deque<Event> queue;

using Guard = std::lock_guard<std::recursive_mutex>;

// Returns nullptr before any window is opened, which makes create fail without registering
// anything.
HWND currentList() {
    Guard g(lock);
    return listStack.empty() ? nullptr : listStack.back();
}

// GA_ROOT climbs out of containers and panel pages to the top-level window; -1 means the root is
// not one of ours.
int rootWindowNumber(HWND hwnd) {
    HWND root = GetAncestor(hwnd, GA_ROOT);
    Guard g(lock);
    for (auto& [n, w] : windows)
        if (w.hwnd == root) return n;
    return -1;
}

// Adds an event to the queue for WaitEvent or PollEvent to pick up.
void push(const Event& e) {
    {
        std::lock_guard<std::mutex> q(queueLock);
        queue.push_back(e);
    }
    // Only other threads post the wake message: the main thread is either dispatching inside
    // WaitEvent, which polls again before it blocks, or not waiting at all; nothing is posted
    // before Initialise sets mainThread.
    if (GetCurrentThreadId() != mainThread && mainThread) PostThreadMessageW(mainThread, wakeMessage, 0, 0);
}

// A loaded default font wins; otherwise the message font from SPI_GETNONCLIENTMETRICS is created
// once and cached for all later controls.
HFONT currentFont() {
    Guard g(lock);
    if (defaultFont >= 0) {
        auto it = fonts.find(defaultFont);
        if (it != fonts.end()) return it->second;
    }
    if (!messageFont) {
        NONCLIENTMETRICSW m{};
        m.cbSize = sizeof m;
        SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof m, &m, 0);
        messageFont = CreateFontIndirectW(&m.lfMessageFont);
    }
    return messageFont;
}

// Takes no lock itself: callers hold lock, and the pointer into the map is only good while they do
// and the entry is not erased.
Control* find(int number) {
    auto it = controls.find(number);
    return it == controls.end() ? nullptr : &it->second;
}

// Copies the handle and kind out under the lock, so callers can send messages to the control after
// it is released; an unknown number leaves kind untouched.
HWND handleOf(int number, Kind* kind = nullptr) {
    Guard g(lock);
    Control* c = find(number);
    if (!c) return nullptr;
    if (kind) *kind = c->kind;
    return c->hwnd;
}

// Creates a visible child of the current control list whose window ID is the control number;
// returns nullptr, registering nothing, if no list is open or creation fails.
HWND create(int number, Kind kind, const wchar_t* cls, const std::wstring& text, DWORD style, DWORD exStyle,
            int x, int y, int w, int h) {
    HWND parent = currentList();
    if (!parent) return nullptr;
    HWND hwnd = CreateWindowExW(exStyle, cls, text.c_str(), style | WS_CHILD | WS_VISIBLE, x, y, w, h, parent,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(number)), instance, nullptr);
    if (!hwnd) return nullptr;
    // The font is sent before the lock is taken, and currentFont locks on its own.
    SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(currentFont()), FALSE);
    Guard g(lock);
    // Assigning replaces any earlier record with the same number, so lookups then find only the
    // new handle.
    controls[number] = Control{hwnd, kind, nullptr};
    return hwnd;
}

// Reads a window's full caption; the buffer holds one more character for the terminator.
std::wstring windowText(HWND hwnd) {
    int n = GetWindowTextLengthW(hwnd);
    std::wstring s(n + 1, L'\0');
    n = GetWindowTextW(hwnd, s.data(), n + 1);
    // GetWindowTextLengthW may report more than is copied, so the string is cut to the count
    // actually returned; for "OK", n is 2, the buffer is 3 and the result has 2 characters.
    s.resize(n > 0 ? n : 0);
    return s;
}

// Converts in two passes, the first only measuring the result; an empty input returns at once
// because a zero-length call reports failure rather than 0 characters.
std::wstring fromUtf8(const std::string& s) {
    if (s.empty()) return {};
    int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(n, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
}

// Same two-pass conversion in the other direction, used for the Scintilla text that SetText sends.
std::string toUtf8(const std::wstring& w) {
    if (w.empty()) return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
    return s;
}

// Copies the page list under the lock, then sizes every page to the tab control's display area
// without holding it.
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
    // With FALSE, TabCtrl_AdjustRect shrinks the client rectangle to the area below the tabs, so
    // all pages share that rectangle.
    TabCtrl_AdjustRect(tab, FALSE, &r);
    for (HWND p : pages) MoveWindow(p, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
}

// Shows the page at index and hides every other one; an index of -1 or past the end hides them
// all, and operator[] gives an unknown panel an empty list.
void showPage(int panel, int index) {
    std::vector<HWND> pages;
    {
        Guard g(lock);
        pages = panelPages[panel];
    }
    for (size_t i = 0; i < pages.size(); ++i)
        ShowWindow(pages[i], static_cast<int>(i) == index ? SW_SHOW : SW_HIDE);
}

// Reverse lookup from a tab control's handle to its panel number, or -1 when no panel uses it.
int panelOfTab(HWND tab) {
    Guard g(lock);
    for (auto& [n, c] : controls)
        if (c.hwnd == tab && c.kind == Kind::Panel) return n;
    return -1;
}

// Linear search of the registered toolbars, used to tell toolbar commands and toolbar resizing
// apart from ordinary children.
bool isToolBar(HWND hwnd) {
    Guard g(lock);
    for (auto& [n, t] : toolbars)
        if (t.hwnd == hwnd) return true;
    return false;
}

// WM_COMMAND and WM_NOTIFY of any window of ours become events.
bool route(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
    // Every event carries the number of the top-level window the message came through, or -1 if
    // that window is not ours.
    int window = rootWindowNumber(hwnd);
    if (msg == WM_COMMAND) {
        HWND from = reinterpret_cast<HWND>(lp);
        // A null lParam means a menu or accelerator command, and toolbar buttons send their
        // toolbar's handle; both become EventMenu carrying the command ID from LOWORD.
        if (!from || isToolBar(from)) {
            push(Event{EventMenu, LOWORD(wp), 0, window});
            result = 0;
            return true;
        }
        // The ID is the control number given by create; a child we did not register fails
        // handleOf, and false lets default processing run.
        int number = GetDlgCtrlID(from);
        Kind kind;
        if (!handleOf(number, &kind)) return false;
        // Only the listed notification codes make events; every other code from a known control is
        // still reported as handled with result 0.
        int code = HIWORD(wp);
        switch (kind) {
        case Kind::Button: case Kind::Toggle: case Kind::CheckBox: case Kind::Option:
            if (code == BN_CLICKED) push(Event{EventControl, number, TypeClick, window});
            break;
        case Kind::String: case Kind::Editor:
            if (code == EN_CHANGE) push(Event{EventControl, number, TypeChange, window});
            break;
        case Kind::Combo:
            if (code == CBN_SELCHANGE || code == CBN_EDITCHANGE) push(Event{EventControl, number, TypeChange, window});
            break;
        default:
            break;
        }
        result = 0;
        return true;
    }
    if (msg == WM_NOTIFY) {
        auto* h = reinterpret_cast<NMHDR*>(lp);
        // The toolbar's tooltip asks for text with idFrom set to the button's command; the first
        // toolbar of this window holding text for it answers with a pointer into its stored
        // string.
        if (h->code == TTN_GETDISPINFOW) {
            auto* d = reinterpret_cast<NMTTDISPINFOW*>(lp);
            Guard g(lock);
            for (auto& [n, t] : toolbars) {
                auto it = t.tips.find(static_cast<int>(h->idFrom));
                if (it != t.tips.end() && t.window == window) {
                    d->lpszText = const_cast<wchar_t*>(it->second.c_str());
                    result = 0;
                    return true;
                }
            }
            return false;
        }
        // For other notifications idFrom should be a control number; comparing hwndFrom rejects
        // notifications from a window that only shares the ID.
        int number = static_cast<int>(h->idFrom);
        Kind kind;
        HWND from = handleOf(number, &kind);
        if (!from || from != h->hwndFrom) return false;
        if (kind == Kind::Tree) {
            switch (h->code) {
            case NM_CLICK: push(Event{EventControl, number, TypeClick, window}); break;
            case NM_DBLCLK: push(Event{EventControl, number, TypeLeftDoubleClick, window}); break;
            case TVN_SELCHANGEDW: push(Event{EventControl, number, TypeChange, window}); break;
            case NM_RCLICK: {
                // A right click acts on the item under the mouse: select it first.
                TVHITTESTINFO hit{};
                // The cursor is read when the notification is handled and turned into tree client
                // coordinates for the hit test.
                GetCursorPos(&hit.pt);
                ScreenToClient(from, &hit.pt);
                HTREEITEM item = TreeView_HitTest(from, &hit);
                if (item) TreeView_SelectItem(from, item);
                push(Event{EventControl, number, TypeRightClick, window});
                // A nonzero result tells the tree the right click was handled, so its default
                // handling is skipped.
                result = 1;
                return true;
            }
            default: break;
            }
            result = 0;
            return true;
        }
        // The matching page is shown before the event is queued, so by the time the event is read
        // the new page is already visible.
        if (kind == Kind::Panel && h->code == TCN_SELCHANGE) {
            showPage(number, TabCtrl_GetCurSel(from));
            push(Event{EventControl, number, TypeChange, window});
            result = 0;
            return true;
        }
        // The callback is copied out under the lock and called without it, so it can call back
        // into these functions.
        if (kind == Kind::Scintilla) {
            NotifyCallback cb;
            {
                Guard g(lock);
                auto it = notifyCallbacks.find(number);
                if (it != notifyCallbacks.end()) cb = it->second;
            }
            if (cb) cb(number, h);
            result = 0;
            return true;
        }
    }
    return false;
}

// A window property on a scroll area's outer window holding its line step; when absent or not
// positive, scrollStep gives 20 pixels.
const wchar_t* const ScrollStepProperty = L"VelquinScrollStep";

int scrollStep(HWND area) {
    auto step = reinterpret_cast<intptr_t>(GetPropW(area, ScrollStepProperty));
    return step > 0 ? static_cast<int>(step) : 20;
}

// Routes children's notifications from containers and pages just like windowProc does, and scrolls
// the inner window of a scroll area.
LRESULT CALLBACK containerProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    LRESULT result = 0;
    switch (msg) {
    case WM_COMMAND:
    case WM_NOTIFY:
        if (route(hwnd, msg, wp, lp, result)) return result;
        break;
    case WM_VSCROLL:
    case WM_HSCROLL: {
        // Scroll areas: the inner container moves under the outer one.
        HWND inner = GetWindow(hwnd, GW_CHILD);
        // Non-scroll containers have no child window here, so their scroll messages go to the
        // default handler.
        if (!inner) break;
        int bar = msg == WM_VSCROLL ? SB_VERT : SB_HORZ;
        SCROLLINFO si{sizeof si, SIF_ALL};
        GetScrollInfo(hwnd, bar, &si);
        int pos = si.nPos;
        switch (LOWORD(wp)) {
        // Arrow clicks move by the area's line step, page clicks by the visible size stored in
        // nPage.
        case SB_LINEUP: pos -= scrollStep(hwnd); break;
        case SB_LINEDOWN: pos += scrollStep(hwnd); break;
        case SB_PAGEUP: pos -= static_cast<int>(si.nPage); break;
        case SB_PAGEDOWN: pos += static_cast<int>(si.nPage); break;
        // nTrackPos is used because nPos is not updated while the thumb is being dragged.
        case SB_THUMBTRACK: case SB_THUMBPOSITION: pos = si.nTrackPos; break;
        default: break;
        }
        // The highest position is nMax - nPage + 1: content 1000 high gives nMax 999, and with a
        // page of 300 the limit is 700, which puts the content's bottom at the view's bottom. When
        // the page is larger than the content, the lower bound wins and the position is nMin.
        pos = std::max(si.nMin, std::min(pos, si.nMax - static_cast<int>(si.nPage) + 1));
        SetScrollPos(hwnd, bar, pos, TRUE);
        RECT r;
        // The inner window's current offset is mapped into this window's client coordinates, so
        // only the scrolled axis changes and the other keeps its place.
        GetWindowRect(inner, &r);
        MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT*>(&r), 2);
        if (bar == SB_VERT) SetWindowPos(inner, nullptr, r.left, -pos, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        else SetWindowPos(inner, nullptr, -pos, r.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        return 0;
    }
    case WM_NCDESTROY:
        // The property is removed on WM_NCDESTROY, the last message the window receives.
        RemovePropW(hwnd, ScrollStepProperty);
        break;
    default:
        break;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

LRESULT CALLBACK windowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    // GWLP_USERDATA holds the window number plus one, so the zero it holds during CreateWindowExW,
    // before OpenWindow stores it, gives -1 and skips the lookup.
    int number = static_cast<int>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)) - 1;
    WindowCallback cb;
    if (number >= 0) {
        Guard g(lock);
        auto it = windows.find(number);
        if (it != windows.end()) cb = it->second.callback;
    }
    LRESULT result = 0;
    // A callback returning true ends handling with its result, bypassing routing and
    // DefWindowProcW as well.
    if (cb && cb(hwnd, msg, wp, lp, result)) return result;
    switch (msg) {
    case WM_COMMAND:
    case WM_NOTIFY:
        if (route(hwnd, msg, wp, lp, result)) return result;
        break;
    // Toolbars get TB_AUTOSIZE and status bars a forwarded WM_SIZE, which make them lay themselves
    // out again along the window's edges; their handles are collected under the lock and the
    // messages are sent after it is released.
    case WM_SIZE: {
        std::vector<HWND> bars;
        {
            Guard g(lock);
            for (auto& [n, t] : toolbars)
                if (t.window == number) bars.push_back(t.hwnd);
            for (auto& [n, s] : statusbars)
                if (s.window == number) bars.push_back(s.hwnd);
        }
        for (HWND b : bars) SendMessageW(b, isToolBar(b) ? TB_AUTOSIZE : WM_SIZE, 0, 0);
        break;
    }
    // Closing only queues EventClose and returns 0 without calling DefWindowProcW, so the window
    // stays open until CloseWindow is called.
    case WM_CLOSE:
        if (number >= 0) push(Event{EventClose, number, 0, number});
        return 0;
    default:
        break;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

// Redraws the bar of every window whose menu bar uses this handle; MenuTitle calls it with the
// recursive lock already held.
void refreshMenuBar(HMENU menu) {
    Guard g(lock);
    for (auto& [n, m] : menus)
        if (m.handle == menu && m.window >= 0) DrawMenuBar(windows[m.window].hwnd);
}

// The inner container of a scroll area is the first child of its outer window.
HWND scrollInner(HWND outer) { return GetWindow(outer, GW_CHILD); }

} // namespace

// Must be called on the thread that will run WaitEvent, since that thread's ID is where wake
// messages are posted; a class that is already registered counts as success, so calling it again
// still succeeds.
bool Initialise(HINSTANCE inst) {
    instance = inst;
    mainThread = GetCurrentThreadId();
    wakeMessage = RegisterWindowMessageW(L"VelquinWakeEventLoop");
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_WIN95_CLASSES | ICC_BAR_CLASSES | ICC_TAB_CLASSES |
                                             ICC_TREEVIEW_CLASSES | ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&icc);
    // Registers the "Scintilla" window class that ScintillaControl creates.
    Scintilla_RegisterClasses(inst);
    WNDCLASSEXW wc{sizeof wc};
    wc.lpfnWndProc = windowProc;
    wc.hInstance = inst;
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)); // IDC_ARROW
    // A system colour index plus one is the Win32 convention for using that colour as a class
    // background brush.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    // The window icon is the module's icon resource with ID 1.
    wc.hIcon = LoadIconW(inst, MAKEINTRESOURCEW(1));
    wc.lpszClassName = WindowClass;
    if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
    // The container class keeps the same cursor and background but has no icon.
    wc.lpfnWndProc = containerProc;
    wc.hIcon = nullptr;
    wc.lpszClassName = ContainerClass;
    if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
    return true;
}

HINSTANCE Instance() { return instance; }

// Turns the requested client size into an outer size for a window without a menu; CreateMenuBar
// adjusts again later. An owner of -1 or an unknown number gives an unowned window.
HWND OpenWindow(int window, int x, int y, int innerWidth, int innerHeight, const std::wstring& title, DWORD style,
                int owner) {
    RECT r{0, 0, innerWidth, innerHeight};
    AdjustWindowRectEx(&r, style, FALSE, 0);
    HWND ownerHwnd = owner >= 0 ? WindowHandle(owner) : nullptr;
    HWND hwnd = CreateWindowExW(0, WindowClass, title.c_str(), style, x, y, r.right - r.left, r.bottom - r.top,
                                ownerHwnd, nullptr, instance, nullptr);
    if (!hwnd) return nullptr;
    // Stored as number plus one so that zero means not yet set, the case windowProc checks for.
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, window + 1);
    // One tooltip control per window, owned by it; SetToolTip registers controls with it, and
    // WS_EX_TOPMOST keeps the tips above other windows.
    HWND tip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, hwnd, nullptr, instance, nullptr);
    Guard g(lock);
    // Assigning fields instead of the whole entry keeps a callback set earlier through
    // SetWindowCallback.
    windows[window].hwnd = hwnd;
    windows[window].tooltip = tip;
    // Controls created next go straight into the new window, and any nesting left open in another
    // window is discarded.
    listStack.assign(1, hwnd);
    return hwnd;
}

HWND WindowHandle(int window) {
    Guard g(lock);
    auto it = windows.find(window);
    return it == windows.end() ? nullptr : it->second.hwnd;
}

// Matches the exact handle only; rootWindowNumber is the variant that first climbs to the
// top-level window.
int WindowNumber(HWND hwnd) {
    Guard g(lock);
    for (auto& [n, w] : windows)
        if (w.hwnd == hwnd) return n;
    return -1;
}

// All bookkeeping for the window is dropped under the lock, then DestroyWindow runs with the lock
// released because destruction sends messages.
void CloseWindow(int window) {
    HWND hwnd;
    {
        Guard g(lock);
        auto it = windows.find(window);
        if (it == windows.end()) return;
        hwnd = it->second.hwnd;
        if (it->second.accelTable) DestroyAcceleratorTable(it->second.accelTable);
        windows.erase(it);
        // Forget the controls that die with the window.
        for (auto c = controls.begin(); c != controls.end();) {
            // Done before DestroyWindow, while the handles are still valid, so GetAncestor can
            // still find each control's top-level window.
            if (GetAncestor(c->second.hwnd, GA_ROOT) == hwnd) {
                trees.erase(c->first);
                panelPages.erase(c->first);
                notifyCallbacks.erase(c->first);
                c = controls.erase(c);
            } else {
                ++c;
            }
        }
        // Toolbar and status bar entries of this window are erased; their windows are children of
        // it and are destroyed with it.
        for (auto t = toolbars.begin(); t != toolbars.end();)
            t = t->second.window == window ? toolbars.erase(t) : std::next(t);
        for (auto s = statusbars.begin(); s != statusbars.end();)
            s = s->second.window == window ? statusbars.erase(s) : std::next(s);
        // Menus survive the window but are detached from it, so refreshMenuBar skips them.
        for (auto& [n, m] : menus)
            if (m.window == window) m.window = -1;
        // Lists inside the closed window are removed so later controls are not created in
        // destroyed windows; the stack may end up empty, and create then fails until another
        // window is opened.
        listStack.erase(std::remove_if(listStack.begin(), listStack.end(),
                                       [&](HWND l) { return l == hwnd || IsChild(hwnd, l); }),
                        listStack.end());
    }
    DestroyWindow(hwnd);
}

namespace {
// list->front() is the window whose owned windows are wanted; each top-level window it owns is
// appended after it.
BOOL CALLBACK collectOwned(HWND h, LPARAM p) {
    auto* list = reinterpret_cast<std::vector<HWND>*>(p);
    if (GetWindow(h, GW_OWNER) == list->front()) list->push_back(h);
    return TRUE;
}
} // namespace

// Tries the plain z-order change first and returns when WS_EX_TOPMOST already matches the request.
void SetWindowTopmost(int window, bool topmost) {
    HWND hwnd = WindowHandle(window);
    if (!hwnd) return;
    const UINT flags = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;
    SetWindowPos(hwnd, topmost ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, flags);
    bool now = GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST;
    if (now == topmost) return;
    // Some window managers (Wine's among them) keep a window with owned popups, such as
    // its tooltips, from becoming topmost: let go of them for the move.
    std::vector<HWND> owned{hwnd};
    // owned[0] is the window itself; the owned windows from index 1 on are detached, the z-order
    // is set again, and then they are given back to it.
    EnumWindows(collectOwned, reinterpret_cast<LPARAM>(&owned));
    for (size_t i = 1; i < owned.size(); ++i) SetWindowLongPtrW(owned[i], GWLP_HWNDPARENT, 0);
    SetWindowPos(hwnd, topmost ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, flags);
    for (size_t i = 1; i < owned.size(); ++i)
        SetWindowLongPtrW(owned[i], GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(hwnd));
}

// A client rectangle starts at 0,0, so right is the inner width; for an unknown window the call
// fails and the zero-initialised rectangle gives 0.
int WindowInnerWidth(int window) {
    RECT r{};
    GetClientRect(WindowHandle(window), &r);
    return r.right;
}

int WindowInnerHeight(int window) {
    RECT r{};
    GetClientRect(WindowHandle(window), &r);
    return r.bottom;
}

// May be called before OpenWindow, since operator[] creates the entry that OpenWindow later fills
// in.
void SetWindowCallback(int window, WindowCallback callback) {
    Guard g(lock);
    windows[window].callback = std::move(callback);
}

// Pushes a container's child list so following controls go inside it; an unknown number is ignored
// and the stack stays as it was.
void OpenControlList(int container) {
    Guard g(lock);
    Control* c = find(container);
    if (c) listStack.push_back(c->list ? c->list : c->hwnd);
}

// The bottom entry is never popped, so the window itself remains the target once every nested list
// is closed.
void CloseControlList() {
    Guard g(lock);
    if (listStack.size() > 1) listStack.pop_back();
}

HWND ButtonControl(int number, int x, int y, int w, int h, const std::wstring& text, unsigned flags) {
    // A toggle is an auto checkbox drawn as a push button, so it stays pressed; GetState reads its
    // check state and clicks arrive as TypeClick.
    bool toggle = flags & ButtonToggle;
    return create(number, toggle ? Kind::Toggle : Kind::Button, WC_BUTTONW, text,
                  WS_TABSTOP | (toggle ? BS_AUTOCHECKBOX | BS_PUSHLIKE : BS_PUSHBUTTON), 0, x, y, w, h);
}

HWND ImageButtonControl(int number, int x, int y, int w, int h, int image, unsigned flags) {
    bool toggle = flags & ButtonToggle;
    HWND b = create(number, toggle ? Kind::Toggle : Kind::Button, WC_BUTTONW, L"",
                    WS_TABSTOP | BS_ICON | (toggle ? BS_AUTOCHECKBOX | BS_PUSHLIKE : BS_PUSHBUTTON), 0, x, y, w, h);
    // Set after creation with BM_SETIMAGE; an unknown image number gives a null icon.
    if (b) SendMessageW(b, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(ImageIcon(image)));
    return b;
}

HWND TextControl(int number, int x, int y, int w, int h, const std::wstring& text) {
    // SS_NOPREFIX shows an ampersand as written instead of underlining the next letter.
    return create(number, Kind::Text, WC_STATICW, text, SS_LEFT | SS_NOPREFIX, 0, x, y, w, h);
}

HWND StringControl(int number, int x, int y, int w, int h, const std::wstring& text, unsigned flags) {
    DWORD style = WS_TABSTOP | ES_AUTOHSCROLL;
    if (flags & StringReadOnly) style |= ES_READONLY;
    if (flags & StringNumeric) style |= ES_NUMBER;
    // A sunken edge unless StringBorderless is set; StringNumeric lets only digits be typed.
    DWORD ex = (flags & StringBorderless) ? 0 : WS_EX_CLIENTEDGE;
    return create(number, Kind::String, WC_EDITW, text, style, ex, x, y, w, h);
}

HWND EditorControl(int number, int x, int y, int w, int h, bool readOnly) {
    // ES_WANTRETURN makes Enter insert a line break instead of reaching the dialog-style keyboard
    // handling.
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
    // Auto radio buttons check themselves when clicked and uncheck the other auto radio buttons of
    // their group; GetState returns 1 for the checked one.
    return create(number, Kind::Option, WC_BUTTONW, text, WS_TABSTOP | BS_AUTORADIOBUTTON, 0, x, y, w, h);
}

HWND ComboBoxControl(int number, int x, int y, int w, int h, unsigned flags) {
    // Editable combos get an edit field, others a pure list; GetText and SetText read this style
    // back to decide what text means.
    DWORD style = WS_TABSTOP | WS_VSCROLL | CBS_AUTOHSCROLL | ((flags & ComboEditable) ? CBS_DROPDOWN : CBS_DROPDOWNLIST);
    // The height given is the closed height; leave room for the drop-down list.
    return create(number, Kind::Combo, WC_COMBOBOXW, L"", style, 0, x, y, w, h + 200);
}

HWND TreeControl(int number, int x, int y, int w, int h) {
    HWND t = create(number, Kind::Tree, WC_TREEVIEWW, L"",
                    WS_TABSTOP | TVS_HASLINES | TVS_HASBUTTONS | TVS_LINESATROOT | TVS_SHOWSELALWAYS,
                    WS_EX_CLIENTEDGE, x, y, w, h);
    if (t) {
        Guard g(lock);
        // Any earlier bookkeeping under the same number is reset, so indexes start again from 0.
        trees[number] = Tree{};
    }
    return t;
}

HWND ProgressBarControl(int number, int x, int y, int w, int h, int minimum, int maximum, bool smooth) {
    HWND p = create(number, Kind::Progress, PROGRESS_CLASSW, L"", smooth ? PBS_SMOOTH : 0, 0, x, y, w, h);
    // PBM_SETRANGE32 takes the full int range, not the 16-bit range of PBM_SETRANGE.
    if (p) SendMessageW(p, PBM_SETRANGE32, minimum, maximum);
    return p;
}

// A panel is a tab control whose pages are ContainerClass children created by AddPanelPage; the
// page list starts empty.
HWND PanelControl(int number, int x, int y, int w, int h) {
    HWND p = create(number, Kind::Panel, WC_TABCONTROLW, L"", WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, x, y, w, h);
    if (p) {
        Guard g(lock);
        panelPages[number].clear();
    }
    return p;
}

// Appends a tab and its page, and pushes the page onto listStack so the following controls go into
// it until CloseControlList; returns the new tab's index, or -1 for an unknown panel.
int AddPanelPage(int panel, const std::wstring& title) {
    HWND tab = handleOf(panel);
    if (!tab) return -1;
    int index = TabCtrl_GetItemCount(tab);
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = const_cast<wchar_t*>(title.c_str());
    TabCtrl_InsertItem(tab, index, &item);
    // The font is set again after each insert, with redraw, so the tabs are measured and drawn
    // with it.
    SendMessageW(tab, WM_SETFONT, reinterpret_cast<WPARAM>(currentFont()), TRUE);
    // Each page starts hidden at a placeholder size; layoutPages gives it its real size and
    // showPage shows only the selected page. WS_EX_CONTROLPARENT lets Tab move focus into the
    // page's children.
    HWND page = CreateWindowExW(WS_EX_CONTROLPARENT, ContainerClass, title.c_str(), WS_CHILD | WS_CLIPSIBLINGS, 0, 0,
                                10, 10, tab, nullptr, instance, nullptr);
    {
        Guard g(lock);
        panelPages[panel].push_back(page);
        listStack.push_back(page);
    }
    layoutPages(panel);
    // The selection may be -1 before the control has picked a tab, in which case the first page is
    // shown.
    showPage(panel, TabCtrl_GetCurSel(tab) < 0 ? 0 : TabCtrl_GetCurSel(tab));
    return index;
}

int CountPanelPages(int panel) {
    HWND tab = handleOf(panel);
    return tab ? TabCtrl_GetItemCount(tab) : 0;
}

// Titles are read into a fixed buffer, so anything past 255 characters is cut off; an invalid
// index gives an empty string.
std::wstring PanelPageTitle(int panel, int index) {
    HWND tab = handleOf(panel);
    if (!tab) return {};
    wchar_t buf[256] = {};
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = buf;
    item.cchTextMax = 255;
    if (!TabCtrl_GetItem(tab, index, &item)) return {};
    return buf;
}

HWND ContainerControl(int number, int x, int y, int w, int h, unsigned flags) {
    // ContainerSingleBorder draws a thin border and ContainerStaticEdge a sunken edge;
    // WS_EX_CONTROLPARENT lets Tab navigation reach the children.
    DWORD style = (flags & ContainerSingleBorder) ? WS_BORDER : 0;
    DWORD ex = WS_EX_CONTROLPARENT | ((flags & ContainerStaticEdge) ? WS_EX_STATICEDGE : 0);
    return create(number, Kind::Container, ContainerClass, L"", style | WS_CLIPSIBLINGS, ex, x, y, w, h);
}

HWND FrameControl(int number, int x, int y, int w, int h, const std::wstring& text) {
    // A group box only draws a titled border: it is not a container, and OpenControlList pushes
    // the frame's own handle.
    return create(number, Kind::Frame, WC_BUTTONW, text, BS_GROUPBOX, 0, x, y, w, h);
}

// The outer window shows the scroll bars while an inner container holds the children at full size;
// scrolling moves the inner window inside the outer one.
HWND ScrollAreaControl(int number, int x, int y, int w, int h, int innerWidth, int innerHeight) {
    HWND outer = create(number, Kind::ScrollArea, ContainerClass, L"", WS_VSCROLL | WS_HSCROLL | WS_CLIPCHILDREN,
                        WS_EX_CLIENTEDGE | WS_EX_CONTROLPARENT, x, y, w, h);
    if (!outer) return nullptr;
    HWND inner = CreateWindowExW(WS_EX_CONTROLPARENT, ContainerClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, innerWidth,
                                 innerHeight, outer, nullptr, instance, nullptr);
    RECT r;
    GetClientRect(outer, &r);
    // The range runs from 0 to the inner size minus one and the page is the visible client size:
    // content 1000 high in a 300-high view gives range 0 to 999 and page 300.
    SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, innerHeight - 1, static_cast<UINT>(r.bottom), 0, 0};
    SetScrollInfo(outer, SB_VERT, &si, TRUE);
    si.nMax = innerWidth - 1;
    si.nPage = r.right;
    SetScrollInfo(outer, SB_HORZ, &si, TRUE);
    Guard g(lock);
    // OpenControlList on this number then places children into the inner container, not the outer
    // window.
    controls[number].list = inner;
    return outer;
}

// Does nothing unless the number names a scroll area that still has its inner window.
void SetScrollAreaInnerSize(int number, int innerWidth, int innerHeight) {
    Kind kind;
    HWND outer = handleOf(number, &kind);
    if (!outer || kind != Kind::ScrollArea) return;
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
        // SIF_POS is left out so the system clamps the existing position into the new range; the
        // clamped position is read back and used to place the inner window. A negative client size
        // becomes a zero page.
        SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE, 0, sizes[i] - 1, static_cast<UINT>(std::max(0L, pages[i])), 0, 0};
        SetScrollInfo(outer, bars[i], &si, TRUE);
        SCROLLINFO now{sizeof now, SIF_POS};
        GetScrollInfo(outer, bars[i], &now);
        pos[i] = now.nPos;
    }
    // The inner window is resized and moved so that its offsets on both axes match the clamped
    // scroll positions.
    SetWindowPos(inner, nullptr, -pos[0], -pos[1], innerWidth, innerHeight, SWP_NOZORDER | SWP_NOACTIVATE);
}

// Stored as a window property that containerProc reads on every line scroll; steps of zero or less
// are ignored and the default of 20 remains.
void SetScrollAreaStep(int number, int step) {
    Kind kind;
    HWND h = handleOf(number, &kind);
    if (h && kind == Kind::ScrollArea && step > 0) SetPropW(h, ScrollStepProperty, reinterpret_cast<HANDLE>(static_cast<intptr_t>(step)));
}

HWND ScintillaControl(int number, int x, int y, int w, int h) {
    HWND s = create(number, Kind::Scintilla, L"Scintilla", L"", WS_TABSTOP | WS_CLIPCHILDREN, WS_EX_CLIENTEDGE, x, y, w,
                    h);
    // The UTF-8 code page matches the conversions GetText and SetText do for this kind.
    if (s) SendMessageW(s, SCI_SETCODEPAGE, SC_CP_UTF8, 0);
    return s;
}

bool ControlExists(int number) { return handleOf(number) != nullptr; }
HWND ControlHandle(int number) { return handleOf(number); }

// Returns the text a control shows, read per kind; unknown numbers give an empty string.
std::wstring GetText(int number) {
    Kind kind;
    HWND h = handleOf(number, &kind);
    if (!h) return {};
    switch (kind) {
    case Kind::Combo: {
        // The low two style bits hold the combo type; only a drop-down list lacks an edit field,
        // so its text is that of the selected item, or empty with none selected.
        if ((GetWindowLongW(h, GWL_STYLE) & 3) != CBS_DROPDOWNLIST) return windowText(h);
        int sel = static_cast<int>(SendMessageW(h, CB_GETCURSEL, 0, 0));
        return sel < 0 ? std::wstring() : GetItemText(number, sel);
    }
    case Kind::Tree: {
        // A tree's text is that of its selected item, looked up through the appended-item index.
        int sel = GetState(number);
        return sel < 0 ? std::wstring() : GetItemText(number, sel);
    }
    case Kind::Panel:
        // A panel's text is the selected tab's title; with no selection the index is -1 and the
        // title comes back empty.
        return PanelPageTitle(number, TabCtrl_GetCurSel(h));
    case Kind::Scintilla: {
        // SCI_GETLENGTH counts bytes, not characters; the buffer gets one more byte for the
        // terminator SCI_GETTEXT writes, which is then cut off.
        auto len = SendMessageW(h, SCI_GETLENGTH, 0, 0);
        std::string s(static_cast<size_t>(len) + 1, '\0');
        SendMessageW(h, SCI_GETTEXT, static_cast<WPARAM>(len + 1), reinterpret_cast<LPARAM>(s.data()));
        s.resize(static_cast<size_t>(len));
        return fromUtf8(s);
    }
    default:
        return windowText(h);
    }
}

// Sets a control's text per kind; unknown numbers are ignored.
void SetText(int number, const std::wstring& text) {
    Kind kind;
    HWND h = handleOf(number, &kind);
    if (!h) return;
    switch (kind) {
    case Kind::Combo:
        if ((GetWindowLongW(h, GWL_STYLE) & 3) == CBS_DROPDOWNLIST) {
            // A drop-down list cannot show free text: the first item matching the text is
            // selected, and when none matches the selection is cleared.
            auto i = SendMessageW(h, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text.c_str()));
            SendMessageW(h, CB_SETCURSEL, i == CB_ERR ? static_cast<WPARAM>(-1) : static_cast<WPARAM>(i), 0);
        } else {
            SetWindowTextW(h, text.c_str());
        }
        break;
    case Kind::Scintilla:
        // The converted temporary lives until the end of the full expression, so its pointer stays
        // valid for the whole SendMessageW call.
        SendMessageW(h, SCI_SETTEXT, 0, reinterpret_cast<LPARAM>(toUtf8(text).c_str()));
        break;
    default:
        SetWindowTextW(h, text.c_str());
        break;
    }
}

// Returns 0 or 1 for checked state, a selected index for combos, trees and panels (-1 when none),
// and the position for progress bars; other kinds and unknown numbers give 0.
int GetState(int number) {
    Kind kind;
    HWND h = handleOf(number, &kind);
    if (!h) return 0;
    switch (kind) {
    case Kind::Toggle: case Kind::CheckBox: case Kind::Option:
        return SendMessageW(h, BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0;
    case Kind::Combo:
        return static_cast<int>(SendMessageW(h, CB_GETCURSEL, 0, 0));
    case Kind::Tree: {
        // TVGN_CARET gives the selected item; a null or unrecorded handle is not in the index and
        // yields -1.
        auto item = reinterpret_cast<HTREEITEM>(SendMessageW(h, TVM_GETNEXTITEM, TVGN_CARET, 0));
        Guard g(lock);
        auto& t = trees[number];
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
    case Kind::Toggle: case Kind::CheckBox: case Kind::Option:
        SendMessageW(h, BM_SETCHECK, state ? BST_CHECKED : BST_UNCHECKED, 0);
        break;
    case Kind::Combo:
        SendMessageW(h, CB_SETCURSEL, static_cast<WPARAM>(state), 0);
        break;
    case Kind::Tree: {
        HTREEITEM item = nullptr;
        {
            Guard g(lock);
            auto& t = trees[number];
            // An index out of range leaves item null, and selecting null clears the tree's
            // selection.
            if (state >= 0 && state < static_cast<int>(t.items.size())) item = t.items[state];
        }
        SendMessageW(h, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
        break;
    }
    case Kind::Panel:
        // TabCtrl_SetCurSel does not send TCN_SELCHANGE, so the page is switched here directly and
        // no event is queued.
        TabCtrl_SetCurSel(h, state);
        showPage(number, state);
        break;
    case Kind::Progress:
        SendMessageW(h, PBM_SETPOS, static_cast<WPARAM>(state), 0);
        break;
    default:
        break;
    }
}

// Adds an item to a combo or tree and returns its index, or -1 on failure or for other kinds; a
// negative position appends to a combo.
int AddItem(int number, int position, const std::wstring& text, int image, int sublevel) {
    Kind kind;
    HWND h = handleOf(number, &kind);
    if (!h) return -1;
    if (kind == Kind::Combo) {
        auto r = position < 0 ? SendMessageW(h, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()))
                              : SendMessageW(h, CB_INSERTSTRING, static_cast<WPARAM>(position),
                                             reinterpret_cast<LPARAM>(text.c_str()));
        return r < 0 ? -1 : static_cast<int>(r);
    }
    if (kind != Kind::Tree) return -1;
    // Trees only append: indexes then equal display order.
    TVINSERTSTRUCTW ins{};
    {
        Guard g(lock);
        Tree& t = trees[number];
        // The depth is clamped to 0 up to one more than the deepest open level: after a single
        // root item, a requested sublevel of 5 becomes 1, a child of that item.
        if (sublevel < 0) sublevel = 0;
        if (sublevel > static_cast<int>(t.lastAtLevel.size())) sublevel = static_cast<int>(t.lastAtLevel.size());
        // The parent is the item appended last at the depth just above; depth 0 goes to the root.
        ins.hParent = sublevel > 0 ? t.lastAtLevel[sublevel - 1] : TVI_ROOT;
        ins.hInsertAfter = TVI_LAST;
        ins.item.mask = TVIF_TEXT;
        ins.item.pszText = const_cast<wchar_t*>(text.c_str());
        // The 16x16 image list is created and attached on first use; each image number's icon is
        // added once and its position reused.
        if (image >= 0 && ImageExists(image)) {
            if (!t.images) {
                t.images = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 8, 8);
                TreeView_SetImageList(h, t.images, TVSIL_NORMAL);
            }
            auto it = t.imageIndex.find(image);
            int idx = it != t.imageIndex.end() ? it->second : (t.imageIndex[image] = ImageList_AddIcon(t.images, ImageIcon(image)));
            ins.item.mask |= TVIF_IMAGE | TVIF_SELECTEDIMAGE;
            ins.item.iImage = ins.item.iSelectedImage = idx;
        } else {
            // Without this an item of a tree with images would show the first one.
            ins.item.mask |= TVIF_IMAGE | TVIF_SELECTEDIMAGE;
            ins.item.iImage = ins.item.iSelectedImage = I_IMAGENONE;
        }
    }
    // The insert is sent with the lock released; pszText still points into text, which outlives
    // the call.
    auto item = reinterpret_cast<HTREEITEM>(SendMessageW(h, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&ins)));
    if (!item) return -1;
    Guard g(lock);
    Tree& t = trees[number];
    int index = static_cast<int>(t.items.size());
    t.items.push_back(item);
    t.levels.push_back(sublevel);
    t.index[item] = index;
    // Resizing drops deeper levels, so an item at depth d ends every branch below it: after items
    // at depths 0, 1, 2, adding one at 1 leaves two levels, and the next item at 2 goes under the
    // new item.
    t.lastAtLevel.resize(sublevel + 1);
    t.lastAtLevel[sublevel] = item;
    return index;
}

// Empties a combo or tree; other kinds and unknown numbers are ignored.
void ClearItems(int number) {
    Kind kind;
    HWND h = handleOf(number, &kind);
    if (!h) return;
    if (kind == Kind::Combo) {
        SendMessageW(h, CB_RESETCONTENT, 0, 0);
    } else if (kind == Kind::Tree) {
        {
            // Forget the items first, so a selection change while deleting finds none.
            Guard g(lock);
            // Clearing lastAtLevel also means the next item added goes to the root whatever
            // sublevel it asks for.
            Tree& t = trees[number];
            t.items.clear();
            t.levels.clear();
            t.index.clear();
            t.lastAtLevel.clear();
        }
        SendMessageW(h, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
    }
}

// Trees are counted from the bookkeeping, not the control; panels count their tabs; other kinds
// give 0.
int CountItems(int number) {
    Kind kind;
    HWND h = handleOf(number, &kind);
    if (!h) return 0;
    if (kind == Kind::Combo) return static_cast<int>(SendMessageW(h, CB_GETCOUNT, 0, 0));
    if (kind == Kind::Tree) {
        Guard g(lock);
        return static_cast<int>(trees[number].items.size());
    }
    if (kind == Kind::Panel) return TabCtrl_GetItemCount(h);
    return 0;
}

namespace {
// Maps an appended index to its tree item handle, or nullptr when out of range; operator[] gives
// an unknown number empty bookkeeping.
HTREEITEM treeItem(int number, int index) {
    Guard g(lock);
    auto& t = trees[number];
    return index >= 0 && index < static_cast<int>(t.items.size()) ? t.items[index] : nullptr;
}
} // namespace

std::wstring GetItemText(int number, int index) {
    Kind kind;
    HWND h = handleOf(number, &kind);
    if (!h) return {};
    if (kind == Kind::Combo) {
        // CB_GETLBTEXTLEN returns CB_ERR, which is negative, for a bad index, and that gives an
        // empty string.
        auto len = SendMessageW(h, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
        if (len < 0) return {};
        std::wstring s(static_cast<size_t>(len) + 1, L'\0');
        SendMessageW(h, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(s.data()));
        s.resize(static_cast<size_t>(len));
        return s;
    }
    if (kind == Kind::Tree) {
        HTREEITEM item = treeItem(number, index);
        if (!item) return {};
        // Tree text is read into a fixed 4096-character buffer, so longer item text is cut off;
        // wcslen trims the string at the terminator.
        std::wstring buf(4096, L'\0');
        TVITEMW tv{};
        tv.mask = TVIF_TEXT;
        tv.hItem = item;
        tv.pszText = buf.data();
        tv.cchTextMax = static_cast<int>(buf.size());
        SendMessageW(h, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
        buf.resize(wcslen(buf.c_str()));
        return buf;
    }
    return {};
}

// Attaches a caller value to a combo item or, through TVIF_PARAM, to a tree item; an index with no
// tree item is ignored.
void SetItemData(int number, int index, intptr_t data) {
    Kind kind;
    HWND h = handleOf(number, &kind);
    if (!h) return;
    if (kind == Kind::Combo) {
        SendMessageW(h, CB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(data));
    } else if (kind == Kind::Tree) {
        TVITEMW tv{};
        tv.mask = TVIF_PARAM;
        tv.hItem = treeItem(number, index);
        tv.lParam = static_cast<LPARAM>(data);
        if (tv.hItem) SendMessageW(h, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
    }
}

// Returns 0 when nothing can be read, so a failure looks the same as a stored 0.
intptr_t GetItemData(int number, int index) {
    Kind kind;
    HWND h = handleOf(number, &kind);
    if (!h) return 0;
    if (kind == Kind::Combo) {
        auto r = SendMessageW(h, CB_GETITEMDATA, static_cast<WPARAM>(index), 0);
        return r == CB_ERR ? 0 : static_cast<intptr_t>(r);
    }
    if (kind == Kind::Tree) {
        TVITEMW tv{};
        tv.mask = TVIF_PARAM;
        tv.hItem = treeItem(number, index);
        if (!tv.hItem) return 0;
        SendMessageW(h, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
        return static_cast<intptr_t>(tv.lParam);
    }
    return 0;
}

void SetItemExpanded(int number, int index, bool expanded) {
    Kind kind;
    HWND h = handleOf(number, &kind);
    HTREEITEM item = kind == Kind::Tree ? treeItem(number, index) : nullptr;
    if (h && item) SendMessageW(h, TVM_EXPAND, expanded ? TVE_EXPAND : TVE_COLLAPSE, reinterpret_cast<LPARAM>(item));
}

int ItemImage(int number, int index) {
    Kind kind;
    HWND h = handleOf(number, &kind);
    TVITEMW tv{};
    tv.mask = TVIF_IMAGE;
    tv.hItem = kind == Kind::Tree ? treeItem(number, index) : nullptr;
    if (!h || !tv.hItem || !SendMessageW(h, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv))) return -1;
    Guard g(lock);
    for (auto& [image, position] : trees[number].imageIndex)
        if (position == tv.iImage) return image;
    return -1;
}

// Uses find rather than operator[], so querying an unknown number adds no entry; -1 covers unknown
// trees and bad indexes.
int ItemSublevel(int number, int index) {
    Guard g(lock);
    auto it = trees.find(number);
    if (it == trees.end() || index < 0 || index >= static_cast<int>(it->second.levels.size())) return -1;
    return it->second.levels[index];
}

void DisableControl(int number, bool disabled) {
    // Disabling greys the control and stops it from taking input, so it produces no events.
    if (HWND h = handleOf(number)) EnableWindow(h, !disabled);
}

bool IsControlDisabled(int number) {
    HWND h = handleOf(number);
    return h && !IsWindowEnabled(h);
}

void HideControl(int number, bool hidden) {
    if (HWND h = handleOf(number)) ShowWindow(h, hidden ? SW_HIDE : SW_SHOW);
}

namespace {
// The screen rectangle is mapped into the parent's client coordinates, the space MoveWindow uses;
// passing 2 points maps both corners.
RECT controlRect(HWND h) {
    RECT r{};
    GetWindowRect(h, &r);
    MapWindowPoints(nullptr, GetParent(h), reinterpret_cast<POINT*>(&r), 2);
    return r;
}
} // namespace

// Each argument equal to Ignore keeps the control's current value, so a control can be moved
// without resizing or the other way round.
void ResizeControl(int number, int x, int y, int w, int h) {
    Kind kind;
    HWND hwnd = handleOf(number, &kind);
    if (!hwnd) return;
    RECT r = controlRect(hwnd);
    if (x == Ignore) x = r.left;
    if (y == Ignore) y = r.top;
    if (w == Ignore) w = r.right - r.left;
    if (h == Ignore) h = r.bottom - r.top;
    MoveWindow(hwnd, x, y, w, h, TRUE);
    // A panel's pages are sized to the new tab display area.
    if (kind == Kind::Panel) layoutPages(number);
}

// These return 0 for unknown numbers, in parent client coordinates like ResizeControl.
int ControlX(int number) { HWND h = handleOf(number); return h ? static_cast<int>(controlRect(h).left) : 0; }
int ControlY(int number) { HWND h = handleOf(number); return h ? static_cast<int>(controlRect(h).top) : 0; }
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

// Attaches hover text to a control through its top-level window's tooltip; controls outside our
// windows, or windows without a tooltip, are skipped.
void SetToolTip(int number, const std::wstring& text) {
    HWND h = handleOf(number);
    if (!h) return;
    HWND tip;
    {
        Guard g(lock);
        int w = -1;
        HWND root = GetAncestor(h, GA_ROOT);
        for (auto& [n, win] : windows)
            if (win.hwnd == root) w = n;
        if (w < 0) return;
        tip = windows[w].tooltip;
    }
    if (!tip) return;
    TTTOOLINFOW ti{};
    ti.cbSize = TTTOOLINFOW_V2_SIZE;
    // TTF_IDISHWND makes uId the control's handle, and TTF_SUBCLASS lets the tooltip watch the
    // control's mouse messages on its own.
    ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    ti.hwnd = GetParent(h);
    ti.uId = reinterpret_cast<UINT_PTR>(h);
    ti.lpszText = const_cast<wchar_t*>(text.c_str());
    // Remove first, so a second call replaces the text.
    SendMessageW(tip, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
    // The tooltip copies the text when the tool is added, so the caller's string need not outlive
    // this call.
    SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
}

// Applies a font loaded with LoadFont; unknown fonts or controls are ignored.
void SetControlFont(int number, int font) {
    HWND h = handleOf(number);
    HFONT f = FontHandle(font);
    if (h && f) SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(f), TRUE);
}

// May be set before the control exists; route passes each WM_NOTIFY from that Scintilla control to
// it.
void SetNotifyCallback(int number, NotifyCallback callback) {
    Guard g(lock);
    notifyCallbacks[number] = std::move(callback);
}

bool LoadFont(int font, const std::wstring& face, int points, bool highQuality, bool italic) {
    HDC dc = GetDC(nullptr);
    // A negative height asks for that character height in pixels: 10 points at 96 dpi is
    // -MulDiv(10, 96, 72), which rounds 13.33 to -13.
    int height = -MulDiv(points, GetDeviceCaps(dc, LOGPIXELSY), 72);
    ReleaseDC(nullptr, dc);
    HFONT f = CreateFontW(height, 0, 0, 0, FW_NORMAL, italic, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                          CLIP_DEFAULT_PRECIS, highQuality ? ANTIALIASED_QUALITY : DEFAULT_QUALITY, DEFAULT_PITCH,
                          face.c_str());
    if (!f) return false;
    Guard g(lock);
    auto it = fonts.find(font);
    // Loading again under the same number deletes the previous font handle.
    if (it != fonts.end()) DeleteObject(it->second);
    fonts[font] = f;
    return true;
}

HFONT FontHandle(int font) {
    Guard g(lock);
    auto it = fonts.find(font);
    return it == fonts.end() ? nullptr : it->second;
}

// Affects only controls created afterwards, through currentFont; a number never loaded falls back
// to the message font.
void SetDefaultFont(int font) {
    Guard g(lock);
    defaultFont = font;
}

namespace {
// A premultiplied DIB (for menus) and an icon of one ARGB picture.
bool makeImage(int width, int height, const uint32_t* argb, HBITMAP* premultiplied, HICON* icon) {
    // Expects width*height ARGB pixels, top row first; the negative height makes both DIB sections
    // top-down to match that order.
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = width;
    bi.bmiHeader.biHeight = -height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bitsPre = nullptr;
    void* bitsStraight = nullptr;
    HBITMAP pre = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bitsPre, nullptr, 0);
    HBITMAP straight = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bitsStraight, nullptr, 0);
    if (!pre || !straight) {
        if (pre) DeleteObject(pre);
        if (straight) DeleteObject(straight);
        return false;
    }
    auto* p = static_cast<uint32_t*>(bitsPre);
    auto* s = static_cast<uint32_t*>(bitsStraight);
    // The straight copy feeds the icon; the other copy multiplies each colour by alpha:
    // 0x80FF0000, alpha 128 and red 255, becomes red 255*128/255 = 128, giving 0x80800000.
    for (int i = 0; i < width * height; ++i) {
        uint32_t c = argb[i];
        uint32_t a = c >> 24;
        s[i] = c;
        uint32_t r = ((c >> 16) & 0xFF) * a / 255, g = ((c >> 8) & 0xFF) * a / 255, b = (c & 0xFF) * a / 255;
        p[i] = (a << 24) | (r << 16) | (g << 8) | b;
    }
    // CreateIconIndirect copies the bitmaps it is given, so the mask and straight copy are deleted
    // right after.
    HBITMAP mask = CreateBitmap(width, height, 1, 1, nullptr);
    ICONINFO ii{TRUE, 0, 0, mask, straight};
    *icon = CreateIconIndirect(&ii);
    DeleteObject(mask);
    DeleteObject(straight);
    // The premultiplied bitmap goes to the caller when asked for, otherwise it is deleted; the
    // result reports only whether the icon was made.
    if (premultiplied) *premultiplied = pre;
    else DeleteObject(pre);
    return *icon != nullptr;
}
} // namespace

// Stores an image under a number, replacing and destroying any previous bitmap, icon and sized
// icons under it; returns whether an icon was made.
bool AddImage(int image, int width, int height, const uint32_t* argb) {
    HBITMAP pre = nullptr;
    HICON icon = nullptr;
    if (!makeImage(width, height, argb, &pre, &icon) && !pre) return false;
    Guard g(lock);
    auto it = images.find(image);
    if (it != images.end()) {
        DeleteObject(it->second.premultiplied);
        DestroyIcon(it->second.icon);
        for (auto& [w, i] : it->second.sizes) DestroyIcon(i);
    }
    // The entry is kept when only the bitmap was made, but ImageExists then reports false because
    // it tests the icon.
    images[image] = Image{pre, icon, {}};
    return icon != nullptr;
}

// Adds an alternate picture keyed by width to an existing image; the existence check is repeated
// after building because the lock is released meanwhile.
bool AddImageSize(int image, int width, int height, const uint32_t* argb) {
    {
        Guard g(lock);
        if (!images.count(image)) return false;
    }
    HICON icon = nullptr;
    if (!makeImage(width, height, argb, nullptr, &icon)) return false;
    Guard g(lock);
    auto it = images.find(image);
    if (it == images.end()) {
        DestroyIcon(icon);
        return false;
    }
    auto old = it->second.sizes.find(width);
    // A picture of the same width replaces the old one, which is destroyed.
    if (old != it->second.sizes.end()) DestroyIcon(old->second);
    it->second.sizes[width] = icon;
    return true;
}

// Returns the picture whose width equals size exactly, else the main icon, or nullptr for an
// unknown image.
HICON ImageIconOfSize(int image, int size) {
    Guard g(lock);
    auto it = images.find(image);
    if (it == images.end()) return nullptr;
    auto s = it->second.sizes.find(size);
    return s != it->second.sizes.end() ? s->second : it->second.icon;
}

HBITMAP ImageBitmap(int image) {
    Guard g(lock);
    auto it = images.find(image);
    return it == images.end() ? nullptr : it->second.premultiplied;
}

HICON ImageIcon(int image) {
    Guard g(lock);
    auto it = images.find(image);
    return it == images.end() ? nullptr : it->second.icon;
}

bool ImageExists(int image) { return ImageIcon(image) != nullptr; }

// Attaches a new menu bar to a window and makes it the build target; menuStack is emptied, so
// items need a MenuTitle first.
bool CreateMenuBar(int menu, int window) {
    HWND hwnd = WindowHandle(window);
    if (!hwnd) return false;
    HMENU bar = CreateMenu();
    if (!bar) return false;
    RECT before;
    GetClientRect(hwnd, &before);
    if (!SetMenu(hwnd, bar)) {
        DestroyMenu(bar);
        return false;
    }
    // The inner size stays what the window was opened with.
    RECT r{0, 0, before.right, before.bottom};
    // Passing TRUE for the menu adds the menu bar row to the outer size, so the client area keeps
    // the size it had before the bar was attached.
    AdjustWindowRectEx(&r, static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)), TRUE, 0);
    SetWindowPos(hwnd, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    Guard g(lock);
    menus[menu] = Menu{bar, window};
    menuBuild = bar;
    menuStack.clear();
    return true;
}

// A popup is itself the only open menu, so items go straight into it; clearing menuBuild makes
// MenuTitle ignore calls until the next CreateMenuBar.
bool CreatePopup(int menu) {
    HMENU p = CreatePopupMenu();
    if (!p) return false;
    Guard g(lock);
    menus[menu] = Menu{p, -1};
    menuBuild = nullptr;
    menuStack.assign(1, p);
    return true;
}

// Appends a drop-down to the bar under construction and makes it the only open menu, so submenus
// left open under the previous title are closed; the bar is redrawn to show the new title.
void MenuTitle(const std::wstring& title) {
    Guard g(lock);
    if (!menuBuild) return;
    HMENU sub = CreatePopupMenu();
    AppendMenuW(menuBuild, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(sub), title.c_str());
    menuStack.assign(1, sub);
    refreshMenuBar(menuBuild);
}

// Appends a command to the current (sub)menu; when the image exists, its premultiplied bitmap is
// attached to the item found by command ID.
void MenuItem(int command, const std::wstring& text, int image) {
    Guard g(lock);
    if (menuStack.empty()) return;
    HMENU m = menuStack.back();
    AppendMenuW(m, MF_STRING, static_cast<UINT_PTR>(command), text.c_str());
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

// Appends a submenu to the current menu and makes it current until CloseSubMenu.
void OpenSubMenu(const std::wstring& text) {
    Guard g(lock);
    if (menuStack.empty()) return;
    HMENU sub = CreatePopupMenu();
    AppendMenuW(menuStack.back(), MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(sub), text.c_str());
    menuStack.push_back(sub);
}

// The outermost open menu is never popped.
void CloseSubMenu() {
    Guard g(lock);
    if (menuStack.size() > 1) menuStack.pop_back();
}

bool MenuExists(int menu) { return MenuHandle(menu) != nullptr; }

HMENU MenuHandle(int menu) {
    Guard g(lock);
    auto it = menus.find(menu);
    return it == menus.end() ? nullptr : it->second.handle;
}

// GetMenuState returns -1 when no item has that command, searching submenus too.
bool MenuHasItem(int menu, int command) {
    HMENU m = MenuHandle(menu);
    return m && GetMenuState(m, static_cast<UINT>(command), MF_BYCOMMAND) != static_cast<UINT>(-1);
}

void SetMenuItemChecked(int menu, int command, bool checked) {
    if (HMENU m = MenuHandle(menu)) CheckMenuItem(m, static_cast<UINT>(command), MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED));
}

bool IsMenuItemChecked(int menu, int command) {
    HMENU m = MenuHandle(menu);
    if (!m) return false;
    UINT s = GetMenuState(m, static_cast<UINT>(command), MF_BYCOMMAND);
    return s != static_cast<UINT>(-1) && (s & MF_CHECKED);
}

// Shows a popup at the cursor; the chosen command arrives as WM_COMMAND with no control handle, so
// route queues it as EventMenu.
void DisplayPopupMenu(int menu, int window) {
    HMENU m = MenuHandle(menu);
    HWND hwnd = WindowHandle(window);
    if (!m || !hwnd) return;
    POINT pt;
    GetCursorPos(&pt);
    // Bringing the window forward first and posting WM_NULL after is the usual pairing that lets
    // the menu close when the user clicks elsewhere.
    SetForegroundWindow(hwnd);
    TrackPopupMenu(m, TPM_RIGHTBUTTON, pt.x, pt.y, 0, hwnd, nullptr);
    PostMessageW(hwnd, WM_NULL, 0, 0);
}

// Creates a toolbar along the window's top edge with the toolbar number as its ID and makes it the
// target of ToolBarButton and ToolBarSeparator.
bool CreateToolBar(int toolbar, int window) {
    HWND parent = WindowHandle(window);
    if (!parent) return false;
    HWND tb = CreateWindowExW(0, TOOLBARCLASSNAMEW, nullptr,
                              WS_CHILD | WS_VISIBLE | TBSTYLE_FLAT | TBSTYLE_TOOLTIPS | CCS_TOP, 0, 0, 0, 0, parent,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(toolbar)), instance, nullptr);
    if (!tb) return false;
    SendMessageW(tb, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    // Zero text rows hide button labels, so the text ToolBarToolTip sets appears only as the
    // tooltip.
    SendMessageW(tb, TB_SETMAXTEXTROWS, 0, 0);
    // A 16x16 image list filled by ToolBarButton on demand; TBSTYLE_TOOLTIPS makes the toolbar ask
    // its parent for tooltip text, which route answers.
    HIMAGELIST il = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 16, 16);
    SendMessageW(tb, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(il));
    SendMessageW(tb, TB_AUTOSIZE, 0, 0);
    Guard g(lock);
    toolbars[toolbar] = ToolBar{tb, il, {}, {}, window};
    currentToolBar = toolbar;
    return true;
}

// Adds a button to the current toolbar whose clicks arrive as EventMenu with command; a toggle
// stays pressed until clicked again.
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
        if (im != t.imageIndex.end()) idx = im->second;
        else if (HICON icon = ImageIcon(image)) idx = t.imageIndex[image] = ImageList_AddIcon(t.images, icon);
        // An unknown image gives a button with no picture; a known one is added to the list once
        // and reused after that.
        b.iBitmap = idx < 0 ? I_IMAGENONE : idx;
    }
    b.idCommand = command;
    b.fsState = TBSTATE_ENABLED;
    b.fsStyle = toggle ? BTNS_CHECK : BTNS_BUTTON;
    b.iString = -1;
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
    // For a separator iBitmap is its width in pixels.
    b.iBitmap = 6;
    b.fsStyle = BTNS_SEP;
    b.iString = -1;
    SendMessageW(tb, TB_ADDBUTTONSW, 1, reinterpret_cast<LPARAM>(&b));
}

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

// TB_COMMANDTOINDEX returns -1 when no button has the command.
bool ToolBarHasButton(int toolbar, int command) {
    HWND tb = ToolBarHandle(toolbar);
    return tb && SendMessageW(tb, TB_COMMANDTOINDEX, static_cast<WPARAM>(command), 0) >= 0;
}

bool GetToolBarButtonState(int toolbar, int command) {
    HWND tb = ToolBarHandle(toolbar);
    return tb && SendMessageW(tb, TB_ISBUTTONCHECKED, static_cast<WPARAM>(command), 0) != 0;
}

void SetToolBarButtonState(int toolbar, int command, bool pressed) {
    if (HWND tb = ToolBarHandle(toolbar)) SendMessageW(tb, TB_CHECKBUTTON, static_cast<WPARAM>(command), MAKELPARAM(pressed ? TRUE : FALSE, 0));
}

// Creates a status bar at the bottom of the window and makes it the target of AddStatusBarField.
bool CreateStatusBar(int statusbar, int window) {
    HWND parent = WindowHandle(window);
    if (!parent) return false;
    HWND sb = CreateWindowExW(0, STATUSCLASSNAMEW, nullptr, WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP, 0, 0, 0, 0, parent,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(statusbar)), instance, nullptr);
    if (!sb) return false;
    Guard g(lock);
    statusbars[statusbar] = StatusBar{sb, {}, window};
    currentStatusBar = statusbar;
    return true;
}

// Appends a field and resends every right edge, built as running sums: widths 100, 50, -1 give
// edges 100, 150, -1. The first negative width stretches to the window edge and stops the loop, so
// any fields added after it are not sent.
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
    SendMessageW(sb, SB_SETPARTS, edges.size(), reinterpret_cast<LPARAM>(edges.data()));
}

bool StatusBarExists(int statusbar) {
    Guard g(lock);
    return statusbars.count(statusbar) != 0;
}

// Field numbers count from 0 in the order fields were added; unknown status bars are ignored.
void StatusBarText(int statusbar, int field, const std::wstring& text) {
    HWND sb;
    {
        Guard g(lock);
        auto it = statusbars.find(statusbar);
        if (it == statusbars.end()) return;
        sb = it->second.hwnd;
    }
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
    // The low word of the reply is the length; the high word holds the text's drawing type.
    auto len = LOWORD(SendMessageW(sb, SB_GETTEXTLENGTHW, static_cast<WPARAM>(field), 0));
    std::wstring s(len + 1u, L'\0');
    SendMessageW(sb, SB_GETTEXTW, static_cast<WPARAM>(field), reinterpret_cast<LPARAM>(s.data()));
    s.resize(len);
    return s;
}

// Adds a shortcut to a window's accelerator table; modifiers take the FSHIFT, FCONTROL and FALT
// flags, and the command arrives as WM_COMMAND without a control, so route queues EventMenu.
void AddKeyboardShortcut(int window, UINT virtualKey, BYTE modifiers, int command) {
    Guard g(lock);
    auto it = windows.find(window);
    if (it == windows.end()) return;
    Window& w = it->second;
    w.accelerators.push_back(ACCEL{static_cast<BYTE>(modifiers | FVIRTKEY), static_cast<WORD>(virtualKey),
                                   static_cast<WORD>(command)});
    // Accelerator tables cannot be extended, so a new one is built from the whole list each time
    // and the old one destroyed.
    if (w.accelTable) DestroyAcceleratorTable(w.accelTable);
    w.accelTable = CreateAcceleratorTableW(w.accelerators.data(), static_cast<int>(w.accelerators.size()));
}

// Returns at once: false with event untouched when the queue is empty, else the oldest event.
bool PollEvent(Event& event) {
    std::lock_guard<std::mutex> q(queueLock);
    if (queue.empty()) return false;
    event = queue.front();
    queue.pop_front();
    return true;
}

// Blocks until an event is queued, pumping this thread's messages meanwhile; it must run on the
// thread that called Initialise to see wake messages.
Event WaitEvent() {
    Event e;
    for (;;) {
        if (PollEvent(e)) return e;
        MSG msg;
        BOOL r = GetMessageW(&msg, nullptr, 0, 0);
        // WM_QUIT (0) or an error (-1) ends waiting with an EventClose whose fields are all 0.
        if (r == 0 || r == -1) return Event{EventClose, 0, 0, 0};
        // A wake message has no window; it only interrupts GetMessageW so the loop polls the queue
        // again.
        if (!msg.hwnd && msg.message == wakeMessage) continue;
        HACCEL accel = nullptr;
        HWND target = nullptr;
        if (msg.hwnd) {
            // Accelerators belong to the top-level window the message is bound for, so shortcuts
            // work whichever child has focus.
            HWND root = GetAncestor(msg.hwnd, GA_ROOT);
            Guard g(lock);
            for (auto& [n, w] : windows)
                if (w.hwnd == root) {
                    accel = w.accelTable;
                    target = root;
                }
        }
        // A message turned into an accelerator command is not translated or dispatched again.
        if (accel && TranslateAcceleratorW(target, accel, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// Can be called from any thread; other threads wake WaitEvent through push.
void PostEvent(const Event& event) { push(event); }

// Creates a control of a class the caller registered and records it as a container whose list is
// itself, so OpenControlList places children inside it.
HWND CustomControl(int number, const wchar_t* windowClass, int x, int y, int w, int h, DWORD style, DWORD exStyle) {
    HWND c = create(number, Kind::Container, windowClass, L"", style | WS_CLIPCHILDREN, exStyle, x, y, w, h);
    if (c) {
        Guard g(lock);
        controls[number].list = c;
    }
    return c;
}

// Waits on handle while still answering messages other threads send to this thread, so a
// cross-thread SendMessageW to it cannot deadlock the wait; returns the wait result, such as
// WAIT_OBJECT_0 or WAIT_TIMEOUT.
DWORD WaitPumping(HANDLE handle, DWORD milliseconds) {
    DWORD start = GetTickCount();
    for (;;) {
        // The time left is recomputed after each wake; unsigned subtraction keeps elapsed right
        // when GetTickCount wraps around.
        DWORD elapsed = GetTickCount() - start;
        DWORD left = milliseconds == INFINITE ? INFINITE : (elapsed >= milliseconds ? 0 : milliseconds - elapsed);
        DWORD r = MsgWaitForMultipleObjects(1, &handle, FALSE, left, QS_SENDMESSAGE);
        if (r != WAIT_OBJECT_0 + 1) return r;
        MSG msg;
        // Peeking with PM_QS_SENDMESSAGE runs the pending sent messages; posted messages stay
        // queued for the main loop.
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}

} // namespace gui
