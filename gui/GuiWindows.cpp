// Windows and the event queue: numbered windows, their messages turned into
// events, keyboard shortcuts and the waits of the main thread.
#include "gui/GuiInternal.h"

#include <Scintilla.h>

#include <algorithm>

namespace gui {
using namespace detail;

namespace detail {

// Opens numbered top-level windows, turns their WM_COMMAND, WM_NOTIFY and WM_CLOSE messages into
// Event records on a queue, and runs the message loop inside WaitEvent. Initialise must run first,
// on the thread that calls WaitEvent: pushes from other threads post a wake message to that
// thread's id. The records of windows, controls, toolbars, status bars, menus and trees share one
// recursive lock. The queue has its own mutex. Containers act as scroll areas that move their
// first child on scroll bar and wheel input. Closing a window erases the records of everything
// inside it.
std::recursive_mutex lock;
HINSTANCE instance = nullptr;
// Stays 0 until Initialise runs; until then push posts no wake message.
DWORD mainThread = 0;
// Posted to the thread with no window, which is how WaitEvent tells it apart by its null hwnd.
UINT wakeMessage = 0;
std::map<int, Window> windows;
// The current container's handle is on top. OpenWindow resets the stack to the window, and
// OpenControlList nests containers.
std::vector<HWND> listStack;
// Held only briefly by push and PollEvent, never together with a message wait.
std::mutex queueLock;
std::deque<Event> queue;

HWND currentList() {
    Guard g(lock);
    return listStack.empty() ? nullptr : listStack.back();
}

// Returns the number of our top-level window that contains hwnd, or -1. Events carry it as their
// window.
int rootWindowNumber(HWND hwnd) {
    HWND root = GetAncestor(hwnd, GA_ROOT);
    Guard g(lock);
    for (auto& [n, w] : windows)
        if (w.hwnd == root) return n;
    return -1;
}

void push(const Event& e) {
    {
        std::lock_guard<std::mutex> q(queueLock);
        queue.push_back(e);
    }
    // A queued event must wake a main thread that waits in GetMessage: it was
    // queued by another thread, or by a message another thread or process sent,
    // which GetMessage answers without returning.
    if (mainThread && (GetCurrentThreadId() != mainThread || InSendMessage()))
        PostThreadMessageW(mainThread, wakeMessage, 0, 0);
}

} // namespace detail

namespace {

// WM_COMMAND and WM_NOTIFY of any window of ours become events.
bool route(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
    // Returning false leaves the message to DefWindowProcW.
    int window = rootWindowNumber(hwnd);
    if (msg == WM_COMMAND) {
        HWND from = reinterpret_cast<HWND>(lp);
        // A null sender means a menu or a keyboard shortcut. Toolbar buttons send the toolbar as
        // sender. All of these become EventMenu with the command id.
        if (!from || isToolBar(from)) {
            push(Event{EventMenu, LOWORD(wp), 0, window});
            result = 0;
            return true;
        }
        int number = GetDlgCtrlID(from);
        Kind kind;
        // A sender that is not a registered control is not routed.
        if (!handleOf(number, &kind)) return false;
        int code = HIWORD(wp);
        // Other kinds and other notification codes are consumed without an event.
        switch (kind) {
        case Kind::Button:
        case Kind::Toggle:
        case Kind::CheckBox:
        case Kind::Option:
            if (code == BN_CLICKED) push(Event{EventControl, number, TypeClick, window});
            break;
        case Kind::String:
        case Kind::Editor:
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
        // For toolbar tooltips, idFrom is the button's command id. Only toolbars of this window
        // are searched, so two windows can give the same command different tips.
        if (h->code == TTN_GETDISPINFOW) {
            auto* d = reinterpret_cast<NMTTDISPINFOW*>(lp);
            Guard g(lock);
            for (auto& [n, t] : toolbars) {
                auto it = t.tips.find(static_cast<int>(h->idFrom));
                if (it != t.tips.end() && t.window == window) {
                    // Points into the stored string, which stays valid as long as its map entry is
                    // left unchanged.
                    d->lpszText = const_cast<wchar_t*>(it->second.c_str());
                    result = 0;
                    return true;
                }
            }
            return false;
        }
        int number = static_cast<int>(h->idFrom);
        Kind kind;
        HWND from = handleOf(number, &kind);
        // Both the id and the handle must match a registered control, so a stray child with a
        // colliding id is ignored.
        if (!from || from != h->hwndFrom) return false;
        if (kind == Kind::Tree) {
            switch (h->code) {
            case NM_CLICK:
                push(Event{EventControl, number, TypeClick, window});
                break;
            case NM_DBLCLK:
                push(Event{EventControl, number, TypeLeftDoubleClick, window});
                break;
            case TVN_SELCHANGEDW:
                push(Event{EventControl, number, TypeChange, window});
                break;
            case NM_RCLICK: {
                // A right click acts on the item under the mouse: select it first.
                TVHITTESTINFO hit{};
                GetCursorPos(&hit.pt);
                ScreenToClient(from, &hit.pt);
                HTREEITEM item = TreeView_HitTest(from, &hit);
                if (item) TreeView_SelectItem(from, item);
                push(Event{EventControl, number, TypeRightClick, window});
                // Returning 1 tells the tree the right click was handled, so its default
                // processing is skipped.
                result = 1;
                return true;
            }
            default:
                break;
            }
            result = 0;
            return true;
        }
        if (kind == Kind::Panel && h->code == TCN_SELCHANGE) {
            // The new tab's page is shown before the event is queued.
            showPage(number, TabCtrl_GetCurSel(from));
            push(Event{EventControl, number, TypeChange, window});
            result = 0;
            return true;
        }
        if (kind == Kind::Scintilla) {
            // The callback is copied under the lock and run without it, so other threads are not
            // held up while it runs.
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

// The step is a per-area property in pixels, with 20 used when it is unset or not positive.
int scrollStep(HWND area) {
    auto step = reinterpret_cast<intptr_t>(GetPropW(area, ScrollStepProperty));
    return step > 0 ? static_cast<int>(step) : 20;
}

// Only a container with a vertical scroll bar and at least one child counts.
bool isScrollArea(HWND hwnd) { return (GetWindowLongW(hwnd, GWL_STYLE) & WS_VSCROLL) && GetWindow(hwnd, GW_CHILD); }

// Scroll areas: the inner container moves under the outer one, to `pos` held
// within the scroll bar's range.
void scrollAreaTo(HWND hwnd, int bar, int pos) {
    HWND inner = GetWindow(hwnd, GW_CHILD);
    SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE};
    GetScrollInfo(hwnd, bar, &si);
    // The top bound is the largest first-visible position. With range 0..999 and page 300, it is
    // 700. When the page exceeds the range, the result falls back to nMin.
    pos = std::max(si.nMin, std::min(pos, si.nMax - static_cast<int>(si.nPage) + 1));
    SetScrollPos(hwnd, bar, pos, TRUE);
    RECT r;
    GetWindowRect(inner, &r);
    // Converts the child's screen rectangle to this window's client coordinates, so the axis not
    // scrolled keeps its offset.
    MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT*>(&r), 2);
    if (bar == SB_VERT)
        SetWindowPos(inner, nullptr, r.left, -pos, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    else
        SetWindowPos(inner, nullptr, -pos, r.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

// Where a scroll bar request (SB_LINEUP ... SB_BOTTOM) takes a scroll area.
int scrollTarget(HWND hwnd, int bar, int request) {
    // The results can fall outside the range; scrollAreaTo clamps them, so SB_BOTTOM's nMax ends
    // at nMax - nPage + 1. nTrackPos is read here because it carries 32 bits, unlike the wParam
    // position.
    SCROLLINFO si{sizeof si, SIF_ALL};
    GetScrollInfo(hwnd, bar, &si);
    switch (request) {
    case SB_LINEUP:
        return si.nPos - scrollStep(hwnd);
    case SB_LINEDOWN:
        return si.nPos + scrollStep(hwnd);
    case SB_PAGEUP:
        return si.nPos - static_cast<int>(si.nPage);
    case SB_PAGEDOWN:
        return si.nPos + static_cast<int>(si.nPage);
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
        return si.nTrackPos;
    case SB_TOP:
        return si.nMin;
    case SB_BOTTOM:
        return si.nMax;
    default:
        return si.nPos;
    }
}

// Where `notches` turns of the wheel (away from the user positive) take a
// scroll area: the lines per notch the user chose, or a page per notch.
int wheelTarget(HWND hwnd, int notches) {
    SCROLLINFO si{sizeof si, SIF_POS | SIF_PAGE};
    GetScrollInfo(hwnd, SB_VERT, &si);
    // Starts at 3 lines in case the query fails. One notch away from the user with 3 lines and a
    // 20-pixel step moves the view 60 pixels toward the top.
    UINT lines = 3;
    SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
    if (lines == WHEEL_PAGESCROLL) return si.nPos - notches * static_cast<int>(si.nPage);
    return si.nPos - notches * static_cast<int>(lines) * scrollStep(hwnd);
}

// Window procedure of containers. Commands and notifications from controls inside containers are
// routed too, so nested controls still produce events.
LRESULT CALLBACK containerBody(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    LRESULT result = 0;
    switch (msg) {
    case WM_COMMAND:
    case WM_NOTIFY:
        if (route(hwnd, msg, wp, lp, result)) return result;
        break;
    case WM_VSCROLL:
    case WM_HSCROLL: {
        if (!isScrollArea(hwnd)) break;
        const int bar = msg == WM_VSCROLL ? SB_VERT : SB_HORZ;
        // SB_ENDSCROLL is ignored, because the position was already applied.
        if (LOWORD(wp) != SB_ENDSCROLL) scrollAreaTo(hwnd, bar, scrollTarget(hwnd, bar, LOWORD(wp)));
        return 0;
    }
    case WM_MOUSEWHEEL: {
        // The wheel reaches the control with the focus (or under the mouse) and
        // climbs to its parents; the first scroll area on the way scrolls. Parts
        // of a notch, as fine wheels send them, add up.
        if (!isScrollArea(hwnd)) break;
        const auto carried = reinterpret_cast<intptr_t>(GetPropW(hwnd, WheelCarryProperty));
        // Division truncates toward zero. Deltas of 40 three times add to 120, which scrolls one
        // notch and carries 0. A delta of -150 scrolls one notch toward the bottom and carries
        // -30.
        const int delta = static_cast<int>(carried) + GET_WHEEL_DELTA_WPARAM(wp);
        SetPropW(hwnd, WheelCarryProperty, reinterpret_cast<HANDLE>(static_cast<intptr_t>(delta % WHEEL_DELTA)));
        if (delta / WHEEL_DELTA) scrollAreaTo(hwnd, SB_VERT, wheelTarget(hwnd, delta / WHEEL_DELTA));
        return 0;
    }
    case WM_NCDESTROY:
        // The properties are removed before the window is gone.
        RemovePropW(hwnd, ScrollStepProperty);
        RemovePropW(hwnd, WheelCarryProperty);
        break;
    default:
        break;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

LRESULT CALLBACK windowBody(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    // The number is stored plus one, so the unset value 0 reads as -1. This covers messages sent
    // during creation, before OpenWindow stores the number. A callback that returns true handles
    // the message itself.
    int number = static_cast<int>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)) - 1;
    WindowCallback cb;
    if (number >= 0) {
        Guard g(lock);
        auto it = windows.find(number);
        if (it != windows.end()) cb = it->second.callback;
    }
    LRESULT result = 0;
    if (cb && cb(hwnd, msg, wp, lp, result)) return result;
    switch (msg) {
    case WM_COMMAND:
    case WM_NOTIFY:
        if (route(hwnd, msg, wp, lp, result)) return result;
        break;
    case WM_SIZE: {
        // Toolbars need TB_AUTOSIZE and status bars WM_SIZE to refit to the parent's new size.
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
    case WM_CLOSE:
        // Closing is only reported. Returning without DefWindowProcW keeps the window alive until
        // CloseWindow is called.
        if (number >= 0) push(Event{EventClose, number, 0, number});
        return 0;
    default:
        break;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

// A wheel turned over a scroll area of the window that gets it goes to the
// control under the mouse, as on systems that scroll what is under the mouse,
// not what has the focus; from there it climbs to the area. Elsewhere the focus
// keeps it.
void wheelToScrollAreaUnderMouse(MSG& msg) {
    // The coordinates are signed 16-bit screen values; the sign matters on monitors at negative
    // positions.
    const POINT at{static_cast<short>(LOWORD(msg.lParam)), static_cast<short>(HIWORD(msg.lParam))};
    HWND root = msg.hwnd ? GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
    RECT r{};
    // The message is changed only when the point lies inside the root window of its target.
    if (!root || !GetWindowRect(root, &r) || !PtInRect(&r, at)) return;
    HWND under = root;
    // Descends to the deepest visible, enabled child under the point.
    for (;;) {
        POINT p = at;
        ScreenToClient(under, &p);
        HWND child = ChildWindowFromPointEx(under, p, CWP_SKIPINVISIBLE | CWP_SKIPDISABLED | CWP_SKIPTRANSPARENT);
        if (!child || child == under) break;
        under = child;
    }
    // The message is redirected only if a scroll-area container lies between that child and the
    // root. Otherwise it stays with the focus.
    for (HWND h = under; h && h != root; h = GetParent(h)) {
        wchar_t cls[32] = {};
        if (GetClassNameW(h, cls, 32) && lstrcmpW(cls, ContainerClass) == 0 && isScrollArea(h)) {
            msg.hwnd = under;
            return;
        }
    }
}

} // namespace

// Must run on the thread that will call WaitEvent, before any window opens. Returns false if
// either class fails to register.
bool Initialise(HINSTANCE inst) {
    instance = inst;
    mainThread = GetCurrentThreadId();
    wakeMessage = RegisterWindowMessageW(L"VelquinWakeEventLoop");
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_WIN95_CLASSES | ICC_BAR_CLASSES | ICC_TAB_CLASSES | ICC_TREEVIEW_CLASSES |
                                             ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&icc);
    Scintilla_RegisterClasses(inst);
    WNDCLASSEXW wc{sizeof wc};
    wc.hInstance = inst;
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)); // IDC_ARROW
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    // The main class uses icon resource 1 of the module; containers get no icon.
    wc.hIcon = LoadIconW(inst, MAKEINTRESOURCEW(1));
    wc.lpszClassName = WindowClass;
    if (!RegisterGuardedClass<windowBody>(wc)) return false;
    wc.hIcon = nullptr;
    wc.lpszClassName = ContainerClass;
    return RegisterGuardedClass<containerBody>(wc);
}

HINSTANCE Instance() { return instance; }

HWND OpenWindow(int window, int x, int y, int innerWidth, int innerHeight, const std::wstring& title, DWORD style,
                int owner) {
    // The system keeps a window within its tracking sizes anyway; beyond them the
    // frame would not fit into the integers.
    RECT r{0, 0, std::clamp(innerWidth, 0, GetSystemMetrics(SM_CXMAXTRACK)),
           std::clamp(innerHeight, 0, GetSystemMetrics(SM_CYMAXTRACK))};
    // AdjustWindowRectEx is called without a menu bar; CreateMenuBar refits the window when it
    // adds one.
    AdjustWindowRectEx(&r, style, FALSE, 0);
    HWND ownerHwnd = owner >= 0 ? WindowHandle(owner) : nullptr;
    HWND hwnd = CreateWindowExW(0, WindowClass, title.c_str(), style, x, y, r.right - r.left, r.bottom - r.top,
                                ownerHwnd, nullptr, instance, nullptr);
    if (!hwnd) return nullptr;
    // Messages received during CreateWindowExW still read -1 here, so they skip the callback and
    // produce no events.
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, window + 1);
    HWND tip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, hwnd, nullptr, instance, nullptr);
    GuardWindow(tip);
    Guard g(lock);
    // operator[] keeps an existing record's callback and shortcuts when a number is reopened.
    windows[window].hwnd = hwnd;
    windows[window].tooltip = tip;
    // The control list starts over at the new window.
    listStack.assign(1, hwnd);
    return hwnd;
}

HWND WindowHandle(int window) {
    Guard g(lock);
    auto it = windows.find(window);
    return it == windows.end() ? nullptr : it->second.hwnd;
}

// Matches the handle exactly, unlike rootWindowNumber.
int WindowNumber(HWND hwnd) {
    Guard g(lock);
    for (auto& [n, w] : windows)
        if (w.hwnd == hwnd) return n;
    return -1;
}

// Records are erased under the lock before DestroyWindow, so messages sent during destruction find
// none of them. Menus stay but are detached (window -1).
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
            // The window still exists at this point, so the ancestor test works.
            if (GetAncestor(c->second.hwnd, GA_ROOT) == hwnd) {
                trees.erase(c->first);
                panelPages.erase(c->first);
                notifyCallbacks.erase(c->first);
                c = controls.erase(c);
            } else {
                ++c;
            }
        }
        for (auto t = toolbars.begin(); t != toolbars.end();)
            t = t->second.window == window ? toolbars.erase(t) : std::next(t);
        for (auto s = statusbars.begin(); s != statusbars.end();)
            s = s->second.window == window ? statusbars.erase(s) : std::next(s);
        for (auto& [n, m] : menus)
            if (m.window == window) m.window = -1;
        // Removes the window and any container inside it from the control list.
        listStack.erase(
            std::remove_if(listStack.begin(), listStack.end(), [&](HWND l) { return l == hwnd || IsChild(hwnd, l); }),
            listStack.end());
    }
    DestroyWindow(hwnd);
}

namespace {
// The list's first entry is the owner; each top-level window it owns is appended.
BOOL CALLBACK collectOwned(HWND h, LPARAM p) {
    auto* list = reinterpret_cast<std::vector<HWND>*>(p);
    if (GetWindow(h, GW_OWNER) == list->front()) list->push_back(h);
    return TRUE;
}
} // namespace

void SetWindowTopmost(int window, bool topmost) {
    HWND hwnd = WindowHandle(window);
    if (!hwnd) return;
    const UINT flags = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;
    SetWindowPos(hwnd, topmost ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, flags);
    // Owned windows are detached only if the plain call did not change the extended style. After
    // the retry they are reattached.
    bool now = GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST;
    if (now == topmost) return;
    // Some window managers (Wine's among them) keep a window with owned popups, such as
    // its tooltips, from becoming topmost: let go of them for the move.
    std::vector<HWND> owned{hwnd};
    EnumWindows(collectOwned, reinterpret_cast<LPARAM>(&owned));
    // For a top-level window, GWLP_HWNDPARENT sets its owner.
    for (size_t i = 1; i < owned.size(); ++i) SetWindowLongPtrW(owned[i], GWLP_HWNDPARENT, 0);
    SetWindowPos(hwnd, topmost ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, flags);
    for (size_t i = 1; i < owned.size(); ++i)
        SetWindowLongPtrW(owned[i], GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(hwnd));
}

int WindowInnerWidth(int window) {
    RECT r{};
    // For an unknown number GetClientRect fails and r stays zero, giving 0. A client rectangle's
    // left edge is 0, so right is the width.
    GetClientRect(WindowHandle(window), &r);
    return r.right;
}

int WindowInnerHeight(int window) {
    RECT r{};
    GetClientRect(WindowHandle(window), &r);
    return r.bottom;
}

// Creates the record if the window is not open yet. The callback runs in windowBody before default
// handling.
void SetWindowCallback(int window, WindowCallback callback) {
    Guard g(lock);
    windows[window].callback = std::move(callback);
}

void OpenControlList(int container) {
    Guard g(lock);
    Control* c = find(container);
    // Pushes the container's list handle if it has one, otherwise the control itself. Unknown
    // numbers are ignored.
    if (c) listStack.push_back(c->list ? c->list : c->hwnd);
}

void CloseControlList() {
    Guard g(lock);
    if (listStack.size() > 1) listStack.pop_back();
}

// Accelerator tables cannot be changed, so each call rebuilds the table from all entries so far.
// Matches arrive as WM_COMMAND with lParam 0 and become EventMenu. The command is cut to 16 bits.
void AddKeyboardShortcut(int window, UINT virtualKey, BYTE modifiers, int command) {
    Guard g(lock);
    auto it = windows.find(window);
    if (it == windows.end()) return;
    Window& w = it->second;
    w.accelerators.push_back(
        ACCEL{static_cast<BYTE>(modifiers | FVIRTKEY), static_cast<WORD>(virtualKey), static_cast<WORD>(command)});
    if (w.accelTable) DestroyAcceleratorTable(w.accelTable);
    w.accelTable = CreateAcceleratorTableW(w.accelerators.data(), static_cast<int>(w.accelerators.size()));
}

// Never blocks; events come out in the order pushed.
bool PollEvent(Event& event) {
    std::lock_guard<std::mutex> q(queueLock);
    if (queue.empty()) return false;
    event = queue.front();
    queue.pop_front();
    return true;
}

// Pumps messages until an event is queued. The queue is checked before each wait, so an event
// pushed while a message is dispatched is returned right after it.
Event WaitEvent() {
    Event e;
    for (;;) {
        if (PollEvent(e)) return e;
        MSG msg;
        BOOL r = GetMessageW(&msg, nullptr, 0, 0);
        // WM_QUIT (0) or an error (-1) ends the wait with an EventClose for number 0.
        if (r == 0 || r == -1) return Event{EventClose, 0, 0, 0};
        // The wake message only ends GetMessageW's wait; the loop then polls again.
        if (!msg.hwnd && msg.message == wakeMessage) continue;
        if (msg.message == WM_MOUSEWHEEL) wheelToScrollAreaUnderMouse(msg);
        HACCEL accel = nullptr;
        HWND target = nullptr;
        if (msg.hwnd) {
            HWND root = GetAncestor(msg.hwnd, GA_ROOT);
            Guard g(lock);
            for (auto& [n, w] : windows)
                if (w.hwnd == root) {
                    accel = w.accelTable;
                    target = root;
                }
        }
        // A matched shortcut is sent as WM_COMMAND to the root window and is not dispatched
        // further.
        if (accel && TranslateAcceleratorW(target, accel, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// Callable from any thread; it wakes the main thread when needed.
void PostEvent(const Event& event) { push(event); }

} // namespace gui
