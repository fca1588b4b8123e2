// A splitter: two controls one above the other and a separator the user drags.
#include "gui/GuiInternal.h"

#include <algorithm>
#include <cmath>

namespace gui {
namespace {

const wchar_t* const SplitterClass = L"VelquinSplitter";

struct SplitterState {
    HWND upper = nullptr;
    HWND lower = nullptr;
    int position = 0; // the upper part's height as shown
    // The upper part's share of the room both parts have, as set or dragged last:
    // a new size moves the separator with it, so neither part vanishes when the
    // splitter shrinks, and a shrink and grow back returns to the same place.
    double share = 0;
    int pending = -1; // an upper height set while the splitter had no room yet
    int dragOffset = -1;
};

SplitterState* stateOf(HWND hwnd) { return reinterpret_cast<SplitterState*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)); }

// The height both parts share: the splitter's less the separator.
int room(HWND hwnd) {
    RECT r{};
    GetClientRect(hwnd, &r);
    return std::max(0, static_cast<int>(r.bottom) - SplitterBar);
}

// Makes `upperHeight` the upper part's share of the present room.
void setUpperHeight(HWND hwnd, SplitterState& s, int upperHeight) {
    const int space = room(hwnd);
    if (space <= 0) {
        s.pending = std::max(0, upperHeight);
        return;
    }
    s.pending = -1;
    s.share = std::clamp(static_cast<double>(upperHeight) / space, 0.0, 1.0);
}

void layout(HWND hwnd, SplitterState& s) {
    RECT r{};
    GetClientRect(hwnd, &r);
    const int space = room(hwnd);
    if (s.pending >= 0 && space > 0) setUpperHeight(hwnd, s, s.pending);
    s.position = s.pending >= 0 ? 0 : std::clamp(static_cast<int>(std::lround(s.share * space)), 0, space);
    if (s.upper) MoveWindow(s.upper, 0, 0, r.right, s.position, TRUE);
    if (s.lower)
        MoveWindow(s.lower, 0, s.position + SplitterBar, r.right,
                   std::max(0, static_cast<int>(r.bottom) - s.position - SplitterBar), TRUE);
    RECT bar{0, s.position, r.right, s.position + SplitterBar};
    InvalidateRect(hwnd, &bar, TRUE);
}

bool onBar(const SplitterState& s, int y) { return y >= s.position && y < s.position + SplitterBar; }

LRESULT CALLBACK splitterBody(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    SplitterState* s = stateOf(hwnd);
    switch (msg) {
    case WM_NCCREATE:
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(new SplitterState));
        break;
    case WM_NCDESTROY:
        delete s;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        break;
    case WM_COMMAND:
    case WM_NOTIFY:
        // The parts' events belong to the page the splitter sits on.
        return SendMessageW(GetParent(hwnd), msg, wp, lp);
    case WM_SIZE:
        if (s) layout(hwnd, *s);
        return 0;
    case WM_SETCURSOR:
        if (s && LOWORD(lp) == HTCLIENT) {
            POINT p;
            GetCursorPos(&p);
            ScreenToClient(hwnd, &p);
            if (onBar(*s, p.y)) {
                SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(32645))); // IDC_SIZENS
                return TRUE;
            }
        }
        break;
    case WM_LBUTTONDOWN:
        if (s && onBar(*s, static_cast<short>(HIWORD(lp)))) {
            s->dragOffset = static_cast<short>(HIWORD(lp)) - s->position;
            SetCapture(hwnd);
        }
        return 0;
    case WM_MOUSEMOVE:
        if (s && s->dragOffset >= 0 && GetCapture() == hwnd) {
            setUpperHeight(hwnd, *s, static_cast<short>(HIWORD(lp)) - s->dragOffset);
            layout(hwnd, *s);
        }
        return 0;
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
        if (s) s->dragOffset = -1;
        if (msg == WM_LBUTTONUP && GetCapture() == hwnd) ReleaseCapture();
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        if (s) {
            RECT r{};
            GetClientRect(hwnd, &r);
            RECT bar{0, s->position, r.right, s->position + SplitterBar};
            FillRect(dc, &bar, GetSysColorBrush(COLOR_BTNFACE));
            DrawEdge(dc, &bar, EDGE_RAISED, BF_RECT);
        }
        EndPaint(hwnd, &ps);
        return 0;
    }
    default:
        break;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

bool registerClass() {
    static const bool registered = [] {
        WNDCLASSEXW wc{sizeof wc};
        wc.hInstance = Instance();
        wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)); // IDC_ARROW
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        wc.lpszClassName = SplitterClass;
        return detail::RegisterGuardedClass<splitterBody>(wc);
    }();
    return registered;
}

SplitterState* splitterOf(int number, HWND* hwnd) {
    *hwnd = ControlHandle(number);
    wchar_t cls[32] = {};
    if (!*hwnd || !GetClassNameW(*hwnd, cls, 32) || lstrcmpW(cls, SplitterClass) != 0) return nullptr;
    return stateOf(*hwnd);
}

} // namespace

HWND SplitterControl(int number, int x, int y, int w, int h) {
    if (!registerClass()) return nullptr;
    return CustomControl(number, SplitterClass, x, y, w, h, 0, WS_EX_CONTROLPARENT);
}

void SetSplitterParts(int number, int upper, int lower, int upperHeight) {
    HWND hwnd;
    SplitterState* s = splitterOf(number, &hwnd);
    if (!s) return;
    s->upper = ControlHandle(upper);
    s->lower = ControlHandle(lower);
    setUpperHeight(hwnd, *s, upperHeight);
    layout(hwnd, *s);
}

int SplitterPosition(int number) {
    HWND hwnd;
    SplitterState* s = splitterOf(number, &hwnd);
    return s ? s->position : 0;
}

} // namespace gui
