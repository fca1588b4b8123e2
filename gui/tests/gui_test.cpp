// The GUI runtime on real windows: controls are driven with the messages the
// system sends, and read back from the real controls.
#include "gui/Gui.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include "testsupport/RealInput.h"
#include "common/Wait.h"

#include <Scintilla.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <thread>
#include <vector>

namespace {

constexpr int TimeoutEvent = -1;
constexpr UINT_PTR TimeoutTimer = 99;

// Fixture: the runtime is initialised once per suite and each test gets a fresh window numbered 0.
// Tests read events through next(), which gives up after a timeout, and empty both queues with
// drain() so that setup events never reach an assertion.
class GuiTest : public ::testing::Test {
protected:
    // Initialise runs once for the whole suite with the test executable's own module handle, and
    // an ASSERT failure here stops the suite.
    static void SetUpTestSuite() { ASSERT_TRUE(gui::Initialise(GetModuleHandleW(nullptr))); }

    void SetUp() override {
        // Window number 0 is the number every later gui call in these tests uses to address this
        // window.
        hwnd = gui::OpenWindow(0, 20, 20, 640, 480, L"Runtime test");
        ASSERT_NE(hwnd, nullptr);
        // The callback turns the timeout timer into a TimeoutEvent and reports the message as
        // handled with result 0, so the WaitEvent in next() wakes up instead of blocking. Every
        // other message returns false and goes on to the runtime.
        gui::SetWindowCallback(0, [](HWND h, UINT m, WPARAM w, LPARAM, LRESULT& r) {
            if (m == WM_TIMER && w == TimeoutTimer) {
                // The timer is killed first because it would otherwise keep firing, and a second
                // TimeoutEvent would show up as a stray event in a later wait.
                KillTimer(h, TimeoutTimer);
                gui::PostEvent(gui::Event{TimeoutEvent, 0, 0, 0});
                r = 0;
                return true;
            }
            return false;
        });
        // Showing the window and then draining handles the show, size and activation messages now,
        // so their events are gone before the test body starts.
        ShowWindow(hwnd, SW_SHOW);
        drain();
    }

    void TearDown() override {
        // Draining before the close lets the test's posted clicks, wheel messages and timers reach
        // live windows rather than destroyed ones.
        drain();
        gui::CloseWindow(0);
    }

    // The next event, or a TimeoutEvent after `ms`.
    gui::Event next(UINT ms = 3000) {
        // The timer is armed before the wait; if nothing arrives within ms, the callback posts
        // TimeoutEvent. For example, next(300) after a key with no shortcut returns TimeoutEvent
        // after about 300 ms.
        SetTimer(hwnd, TimeoutTimer, ms, nullptr);
        gui::Event e = gui::WaitEvent();
        // The timer is killed after the wait so that one which has not fired yet cannot later post
        // a TimeoutEvent that the next call would take for its own.
        KillTimer(hwnd, TimeoutTimer);
        return e;
    }

    // Handles pending messages and forgets the events they made.
    void drain() {
        MSG msg;
        // Handles every pending message of this thread, those for child controls included;
        // TranslateMessage turns key presses into character messages as a normal loop would.
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        gui::Event e;
        // Then drops every event those messages produced, so the next call to next() sees only
        // what the test does afterwards.
        while (gui::PollEvent(e)) {
        }
    }

    HWND hwnd = nullptr;
};

// EnumThreadWindows callback that stores each window whose class is the tooltip class into the
// HWND that the LPARAM points to. It keeps enumerating, so the last match wins.
BOOL CALLBACK findToolTip(HWND h, LPARAM p) {
    wchar_t cls[64];
    GetClassNameW(h, cls, 64);
    if (lstrcmpiW(cls, TOOLTIPS_CLASSW) == 0) *reinterpret_cast<HWND*>(p) = h;
    return TRUE;
}

// Thread entry for the worker test. It calls the gui setters and PostEvent from a thread that did
// not create the controls, and finishes only while the main thread keeps handling messages.
DWORD WINAPI setControlsFromWorker(void*) {
    gui::SetText(209, L"from the worker");
    gui::SetState(58, 125);
    gui::PostEvent(gui::Event{gui::EventMenu, 4242, 0, 0});
    return 0;
}

// Returns n by n pixels that all have one ARGB colour, 16 by 16 by default. The data() pointer of
// the temporary stays valid until the end of the full expression it is passed in.
std::vector<uint32_t> solid(uint32_t argb, int n = 16) { return std::vector<uint32_t>(n * n, argb); }

TEST_F(GuiTest, TopmostAlsoWithOwnedPopups) {
    // The window already owns its tooltip; a toolbar brings another one.
    ASSERT_TRUE(gui::CreateToolBar(9, 0));
    // A second owned popup besides the toolbar's tooltip; switching topmost on and off four times
    // must leave hwnd as its owner.
    HWND other = CreateWindowExW(0, L"STATIC", L"owned", WS_POPUP, 0, 0, 10, 10, hwnd, nullptr, nullptr, nullptr);
    for (bool on : {true, false, true, false}) {
        gui::SetWindowTopmost(0, on);
        EXPECT_EQ((GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0, on);
    }
    EXPECT_EQ(GetWindow(other, GW_OWNER), hwnd); // still owned afterwards
    DestroyWindow(other);
}

TEST_F(GuiTest, ImagesOfSeveralSizes) {
    // An extra size can only be added to an image number that already exists, so this call on 43
    // is expected to fail.
    EXPECT_FALSE(gui::AddImageSize(43, 32, 32, solid(0xFF00FF00, 32).data())); // no such image yet
    ASSERT_TRUE(gui::AddImage(42, 16, 16, solid(0xFF2060C0).data()));
    ASSERT_TRUE(gui::AddImageSize(42, 32, 32, solid(0xFF00FF00, 32).data()));
    // Reads an icon's width from its colour bitmap and returns 0 when GetIconInfo fails.
    // GetIconInfo hands back both bitmaps for the caller to free, hence the two DeleteObject
    // calls.
    auto width = [](HICON icon) {
        ICONINFO ii{};
        if (!GetIconInfo(icon, &ii)) return 0;
        BITMAP bm{};
        GetObjectW(ii.hbmColor, sizeof bm, &bm);
        DeleteObject(ii.hbmColor);
        DeleteObject(ii.hbmMask);
        return static_cast<int>(bm.bmWidth);
    };
    EXPECT_EQ(width(gui::ImageIcon(42)), 16);
    EXPECT_EQ(width(gui::ImageIconOfSize(42, 32)), 32);
    EXPECT_EQ(width(gui::ImageIconOfSize(42, 24)), 16); // no such size: the first picture
    EXPECT_EQ(gui::ImageIconOfSize(99, 16), nullptr);
}

TEST_F(GuiTest, InnerSizeSurvivesTheMenuBar) {
    // The client area starts at the 640 by 480 asked for in SetUp, and the check at 303 expects it
    // to keep that height after the menu bar appears.
    EXPECT_EQ(gui::WindowInnerWidth(0), 640);
    EXPECT_EQ(gui::WindowInnerHeight(0), 480);
    ASSERT_TRUE(gui::AddImage(10, 16, 16, solid(0xFF2060C0).data()));
    ASSERT_TRUE(gui::CreateMenuBar(119, 0));
    gui::MenuTitle(L"&Tools");
    gui::MenuItem(145, L"&Scan\tAlt+S", 10);
    gui::MenuSeparator();
    gui::MenuItem(147, L"Running Object Table (ROT)...");
    gui::OpenSubMenu(L"Export IDs to clipboard");
    gui::MenuItem(111, L"User Area");
    gui::CloseSubMenu();
    EXPECT_EQ(gui::WindowInnerHeight(0), 480);
    EXPECT_EQ(GetMenu(hwnd), gui::MenuHandle(119));

    // Tools is the bar's first popup. It holds Scan, the separator, the ROT item and the submenu,
    // hence four items.
    HMENU tools = GetSubMenu(GetMenu(hwnd), 0);
    ASSERT_NE(tools, nullptr);
    EXPECT_EQ(GetMenuItemCount(tools), 4);
    wchar_t text[64] = {};
    GetMenuStringW(tools, 145, text, 64, MF_BYCOMMAND);
    EXPECT_STREQ(text, L"&Scan\tAlt+S");
    MENUITEMINFOW mi{sizeof mi};
    // Only the bitmap and type fields are requested. The test expects Scan to carry image 10 as a
    // real item bitmap, with no owner-draw flag.
    mi.fMask = MIIM_BITMAP | MIIM_FTYPE;
    ASSERT_TRUE(GetMenuItemInfoW(tools, 145, FALSE, &mi));
    EXPECT_EQ(mi.hbmpItem, gui::ImageBitmap(10)); // a real item bitmap, not owner-drawn
    EXPECT_FALSE(mi.fType & MFT_OWNERDRAW);
    EXPECT_TRUE(gui::MenuHasItem(119, 111)); // found inside the submenu
    EXPECT_FALSE(gui::MenuHasItem(119, 261));

    gui::SetMenuItemChecked(119, 147, true);
    EXPECT_TRUE(GetMenuState(tools, 147, MF_BYCOMMAND) & MF_CHECKED);
    EXPECT_TRUE(gui::IsMenuItemChecked(119, 147));

    // A menu selection arrives as WM_COMMAND with no control: a menu event.
    PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(145, 0), 0);
    // The posted WM_COMMAND has notification code 0 and lParam 0, the form a menu selection takes,
    // so it comes back as EventMenu with the item ID as number and window 0.
    gui::Event e = next();
    EXPECT_EQ(e.kind, gui::EventMenu);
    EXPECT_EQ(e.number, 145);
    EXPECT_EQ(e.window, 0);
}

TEST_F(GuiTest, ShortcutsBecomeMenuEvents) {
    gui::AddKeyboardShortcut(0, VK_F1, 0, 57);
    gui::AddKeyboardShortcut(0, 'S', FALT, 53);
    // PressKeysOn returns an empty string on success and an error text otherwise, which ASSERT_EQ
    // then prints.
    ASSERT_EQ(test_support::PressKeysOn(hwnd, {VK_F1}), "");
    gui::Event e = next();
    EXPECT_EQ(e.kind, gui::EventMenu);
    EXPECT_EQ(e.number, 57);
    ASSERT_EQ(test_support::PressKeysOn(hwnd, {VK_MENU, 'S'}), "");
    e = next();
    EXPECT_EQ(e.kind, gui::EventMenu);
    EXPECT_EQ(e.number, 53);
    // F2 has no shortcut, so the short 300 ms wait must end in a timeout rather than in an event.
    ASSERT_EQ(test_support::PressKeysOn(hwnd, {VK_F2}), ""); // no shortcut: nothing
    EXPECT_EQ(next(300).kind, TimeoutEvent);
}

TEST_F(GuiTest, ButtonsTogglesAndChecksReportClicks) {
    gui::ButtonControl(2, 10, 10, 80, 24, L"Close");
    gui::ImageButtonControl(54, 100, 10, 24, 24, 15, gui::ButtonToggle);
    gui::CheckBoxControl(103, 10, 40, 120, 20, L"Changeable");
    EXPECT_EQ(GetDlgCtrlID(gui::ControlHandle(54)), 54);
    EXPECT_EQ(GetParent(gui::ControlHandle(2)), hwnd);

    // BM_CLICK clicks the button synchronously, and the button notifies its parent before
    // SendMessageW returns.
    SendMessageW(gui::ControlHandle(54), BM_CLICK, 0, 0);
    gui::Event e = next();
    EXPECT_EQ(e.kind, gui::EventControl);
    EXPECT_EQ(e.number, 54);
    EXPECT_EQ(e.type, gui::TypeClick);
    // The state is read after the event arrives, and the toggle is already on: state 1, then 0
    // after the second click.
    EXPECT_EQ(gui::GetState(54), 1); // the toggle changed before the event
    SendMessageW(gui::ControlHandle(54), BM_CLICK, 0, 0);
    EXPECT_EQ(next().number, 54);
    EXPECT_EQ(gui::GetState(54), 0);

    gui::SetState(103, 1);
    EXPECT_EQ(SendMessageW(gui::ControlHandle(103), BM_GETCHECK, 0, 0), BST_CHECKED);
    gui::DisableControl(103, true);
    EXPECT_FALSE(IsWindowEnabled(gui::ControlHandle(103)));
    EXPECT_TRUE(gui::IsControlDisabled(103));

    SendMessageW(gui::ControlHandle(2), BM_CLICK, 0, 0);
    e = next();
    EXPECT_EQ(e.number, 2);
    EXPECT_FALSE(gui::ControlExists(999));
    EXPECT_EQ(gui::GetText(999), L"");
}

TEST_F(GuiTest, TextFieldsAndDefaultFont) {
    ASSERT_TRUE(gui::LoadFont(5, L"Tohama", 10));
    // A default font applies to controls created while it is set; -1 clears it, so the text
    // control 72 gets a different font.
    gui::SetDefaultFont(5);
    gui::StringControl(73, 10, 10, 200, 24, L"");
    gui::SetDefaultFont(-1);
    gui::TextControl(72, 10, 40, 90, 20, L"ID:");
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(gui::ControlHandle(73), WM_GETFONT, 0, 0)), gui::FontHandle(5));
    EXPECT_NE(reinterpret_cast<HFONT>(SendMessageW(gui::ControlHandle(72), WM_GETFONT, 0, 0)), gui::FontHandle(5));
    // Creating and filling the controls may queue events, so they are drained here; this way the
    // event at 388 can only come from SetText.
    drain();

    gui::SetText(73, L"/app/con[0]/ses[0]/wnd[0]/usr");
    gui::Event e = next();
    EXPECT_EQ(e.kind, gui::EventControl);
    EXPECT_EQ(e.number, 73);
    EXPECT_EQ(e.type, gui::TypeChange);
    wchar_t buf[64] = {};
    GetWindowTextW(gui::ControlHandle(73), buf, 64);
    EXPECT_STREQ(buf, L"/app/con[0]/ses[0]/wnd[0]/usr");
    EXPECT_EQ(gui::GetText(72), L"ID:");

    // The tooltip window has no gui accessor, so the thread's windows are enumerated to find it by
    // class.
    gui::SetToolTip(73, L"Only for ComboBox");
    HWND tip = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), findToolTip, reinterpret_cast<LPARAM>(&tip));
    ASSERT_NE(tip, nullptr);
    TTTOOLINFOW ti{};
    // The V2 size fits the fields filled in here. The tool is looked up by the window and the
    // control's own handle as its ID, and the text comes back through lpszText.
    ti.cbSize = TTTOOLINFOW_V2_SIZE;
    ti.hwnd = hwnd;
    ti.uId = reinterpret_cast<UINT_PTR>(gui::ControlHandle(73));
    wchar_t tipText[80] = {};
    ti.lpszText = tipText;
    SendMessageW(tip, TTM_GETTEXTW, 80, reinterpret_cast<LPARAM>(&ti));
    EXPECT_STREQ(tipText, L"Only for ComboBox");
}

TEST_F(GuiTest, TreeItemsFollowSublevelsAndKeepData) {
    gui::TreeControl(61, 10, 10, 400, 300);
    // window, usr, a field under usr, then a sibling of usr
    const struct {
        const wchar_t* text;
        int level;
    } rows[] = {{L"/app/con[0]/ses[0]/wnd[0]", 0},
                {L"usr", 1},
                {L"txtFIELD", 2},
                {L"sbar", 1},
                {L"/app/con[0]/ses[1]/wnd[0]", 0}};
    for (int i = 0; i < 5; ++i) {
        // AddItem returns indexes in the order items are added, 0 to 4, and item i gets data i +
        // 1; so txtFIELD, index 2, carries 3.
        EXPECT_EQ(gui::AddItem(61, -1, rows[i].text, -1, rows[i].level), i);
        gui::SetItemData(61, i, i + 1);
    }
    EXPECT_EQ(gui::CountItems(61), 5);
    HWND tree = gui::ControlHandle(61);
    // The handles below check the nesting: usr is the root's first child, txtFIELD is usr's child,
    // sbar is usr's next sibling, and the second window is the root's next sibling.
    auto root = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
    auto usr =
        reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(root)));
    auto field =
        reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(usr)));
    auto sbar =
        reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(usr)));
    auto second =
        reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(root)));
    ASSERT_TRUE(root && usr && field && sbar && second);
    // Reads the text and lParam in a single TVM_GETITEM and joins them as text#data, so one
    // comparison also shows that SetItemData reached the real tree item.
    auto textOf = [&](HTREEITEM item) {
        wchar_t buf[64] = {};
        TVITEMW tv{};
        tv.mask = TVIF_TEXT | TVIF_PARAM;
        tv.hItem = item;
        tv.pszText = buf;
        tv.cchTextMax = 64;
        SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
        return std::wstring(buf) + L"#" + std::to_wstring(tv.lParam);
    };
    EXPECT_EQ(textOf(field), L"txtFIELD#3");
    EXPECT_EQ(textOf(sbar), L"sbar#4");
    EXPECT_EQ(textOf(second), L"/app/con[0]/ses[1]/wnd[0]#5");
    EXPECT_EQ(gui::GetItemText(61, 2), L"txtFIELD");
    EXPECT_EQ(gui::GetItemData(61, 3), 4);
    EXPECT_EQ(gui::ItemSublevel(61, 2), 2);
    drain();

    // Selection by the user (the control's own message) is a change event with the index.
    gui::SetItemExpanded(61, 0, true);
    gui::SetItemExpanded(61, 1, true);
    // TVM_SELECTITEM is the tree's own message, so the change event comes from the control's
    // notification rather than from a gui setter.
    SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(sbar));
    gui::Event e = next();
    EXPECT_EQ(e.kind, gui::EventControl);
    EXPECT_EQ(e.number, 61);
    EXPECT_EQ(e.type, gui::TypeChange);
    // The state is the selected item's index: sbar was added fourth, so it is 3.
    EXPECT_EQ(gui::GetState(61), 3);
    EXPECT_EQ(gui::GetText(61), L"sbar");

    // A right click selects the item under the mouse, then reports type 1.
    RECT r{};
    ASSERT_TRUE(TreeView_GetItemRect(tree, field, &r, TRUE));
    POINT pt{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    POINT screen = pt;
    ClientToScreen(tree, &screen);
    // The real cursor is put on the same point as the posted messages, so anything that reads the
    // cursor position sees the item too.
    SetCursorPos(screen.x, screen.y);
    PostMessageW(tree, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(pt.x, pt.y));
    PostMessageW(tree, WM_RBUTTONUP, 0, MAKELPARAM(pt.x, pt.y));
    bool rightClick = false;
    // Up to five events are read, because a selection change may arrive before the right click; a
    // timeout ends the search early.
    for (int i = 0; i < 5 && !rightClick; ++i) {
        e = next();
        if (e.kind == TimeoutEvent) break;
        rightClick = e.number == 61 && e.type == gui::TypeRightClick;
    }
    EXPECT_TRUE(rightClick);
    // The right click selected txtFIELD, which is index 2.
    EXPECT_EQ(gui::GetState(61), 2);

    gui::ClearItems(61);
    EXPECT_EQ(gui::CountItems(61), 0);
    EXPECT_EQ(SendMessageW(tree, TVM_GETCOUNT, 0, 0), 0);
    // With no items left, the state is -1, meaning no selection.
    EXPECT_EQ(gui::GetState(61), -1);
    // Level 3 with nothing before it has no parent to sit under, so the item lands at the root and
    // reports level 0.
    EXPECT_EQ(gui::AddItem(61, -1, L"again", -1, 3), 0); // a level without parent goes to the root
    EXPECT_EQ(gui::ItemSublevel(61, 0), 0);
}

// A scroll area follows the wheel, from the control with the focus or with the
// mouse over it, and the scroll bar's Top and Bottom.
TEST_F(GuiTest, ScrollAreaFollowsTheWheelAndGoesToItsEnds) {
    HWND area = gui::ScrollAreaControl(40, 10, 10, 300, 200, 270, 1000);
    ASSERT_NE(area, nullptr);
    gui::SetScrollAreaStep(40, 10);
    gui::OpenControlList(40);
    HWND box = gui::CheckBoxControl(41, 10, 10, 100, 24, L"first");
    gui::CloseControlList();
    HWND inner = GetWindow(area, GW_CHILD);
    drain();
    UINT lines = 3;
    // lines keeps its value of 3 if the query fails.
    SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
    SCROLLINFO si{sizeof si, SIF_PAGE};
    GetScrollInfo(area, SB_VERT, &si);
    // The page is the visible height in scroll units, so the highest position is the 1000 of
    // content minus one page.
    const int page = static_cast<int>(si.nPage);
    const int bottom = 1000 - page;
    // One notch scrolls the wheel's line count times the step of 10 set above, for example 3 × 10
    // = 30 pixels. With WHEEL_PAGESCROLL it scrolls one page instead.
    const int notch = lines == WHEEL_PAGESCROLL ? page : static_cast<int>(lines) * 10;
    auto position = [&] { return GetScrollPos(area, SB_VERT); };
    auto innerTop = [&] {
        RECT r{};
        GetWindowRect(inner, &r);
        // Maps the inner window's screen rectangle into the area's client coordinates, treating
        // the RECT as two points. Its top is then minus the scroll position.
        MapWindowPoints(nullptr, area, reinterpret_cast<POINT*>(&r), 2);
        return static_cast<int>(r.top);
    };
    // The delta goes in the high word of wParam and the point in lParam, in screen coordinates as
    // with real wheel messages; a negative delta is a turn towards the user.
    auto wheel = [](HWND to, int delta, POINT at) {
        PostMessageW(to, WM_MOUSEWHEEL, MAKEWPARAM(0, delta), MAKELPARAM(at.x, at.y));
    };
    RECT areaRect{};
    GetWindowRect(area, &areaRect);
    const POINT overArea{(areaRect.left + areaRect.right) / 2, (areaRect.top + areaRect.bottom) / 2};
    const POINT beside{areaRect.right + 50, areaRect.top + 20};

    // The wheel reaches the focused check box and climbs to the area: one notch
    // towards the user scrolls down; two half notches make one more.
    wheel(box, -WHEEL_DELTA, overArea);
    drain();
    EXPECT_EQ(position(), notch);
    EXPECT_EQ(innerTop(), -notch);
    // A half notch alone does not move the area; the second half completes a full notch, so the
    // position goes from one notch to two.
    wheel(box, -WHEEL_DELTA / 2, overArea);
    drain();
    EXPECT_EQ(position(), notch);
    wheel(box, -WHEEL_DELTA / 2, overArea);
    drain();
    EXPECT_EQ(position(), 2 * notch);
    // Away from the user, far beyond the top: it stops there.
    wheel(box, 50 * WHEEL_DELTA, overArea);
    drain();
    EXPECT_EQ(position(), 0);
    EXPECT_EQ(innerTop(), 0);

    // The scroll bar's Bottom and Top.
    SendMessageW(area, WM_VSCROLL, SB_BOTTOM, 0);
    EXPECT_EQ(position(), bottom);
    EXPECT_EQ(innerTop(), -bottom);
    SendMessageW(area, WM_VSCROLL, SB_TOP, 0);
    EXPECT_EQ(position(), 0);
    EXPECT_EQ(innerTop(), 0);

    // With the focus outside the area (the wheel comes to the window) the event
    // loop hands the wheel to what is under the mouse: the area scrolls when the
    // mouse is over it, and not when it is beside it.
    auto throughEventLoop = [&](POINT at) {
        // The WM_COMMAND 144 posted after the wheel is a marker. Posted messages are handled in
        // order, so once next() returns 144 the wheel message has gone through the event loop.
        wheel(hwnd, -WHEEL_DELTA, at);
        PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(144, 0), 0);
        gui::Event e = next();
        EXPECT_EQ(e.number, 144);
    };
    throughEventLoop(beside);
    EXPECT_EQ(position(), 0);
    throughEventLoop(overArea);
    EXPECT_EQ(position(), notch);
    EXPECT_EQ(innerTop(), -notch);
}

// Two trees in a splitter: laid out above each other, the separator dragged with
// the mouse, their events passed on, and a tree item without an image shows none.
TEST_F(GuiTest, SplitterHoldsTwoPartsAndPassesTheirEventsOn) {
    ASSERT_NE(gui::SplitterControl(30, 10, 10, 400, 300), nullptr);
    gui::OpenControlList(30);
    gui::TreeControl(31, 0, 0, 0, 0);
    gui::TreeControl(32, 0, 0, 0, 0);
    gui::CloseControlList();
    // Upper height 200 becomes the share 200 / room, so the lower tree starts one bar height below
    // 200 and fills the rest of the 300.
    gui::SetSplitterParts(30, 31, 32, 200);
    EXPECT_EQ(gui::SplitterPosition(30), 200);
    EXPECT_EQ(gui::ControlHeight(31), 200);
    EXPECT_EQ(gui::ControlY(32), 200 + gui::SplitterBar);
    EXPECT_EQ(gui::ControlHeight(32), 300 - 200 - gui::SplitterBar);
    EXPECT_EQ(gui::ControlWidth(32), 400);

    // A drag of the separator by 50 pixels up.
    HWND splitter = gui::ControlHandle(30);
    // Down at y = 202 hits the bar, since 202 is at least the position of 200 and below 200 plus
    // the bar. The drag offset becomes 2 and the splitter captures the mouse.
    SendMessageW(splitter, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, 202));
    // The move to y = 152 asks for 152 - 2 = 150 as the upper height; setUpperHeight stores it as
    // a share and layout places both trees.
    SendMessageW(splitter, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(100, 152));
    SendMessageW(splitter, WM_LBUTTONUP, 0, MAKELPARAM(100, 152));
    EXPECT_EQ(gui::SplitterPosition(30), 150);
    EXPECT_EQ(gui::ControlHeight(31), 150);
    EXPECT_EQ(gui::ControlHeight(32), 300 - 150 - gui::SplitterBar);
    // A move without the button down changes nothing; a new size keeps the dragged
    // separator's share: 150 of the 295 pixels both parts had, so 201 of 395.
    SendMessageW(splitter, WM_MOUSEMOVE, 0, MAKELPARAM(100, 20));
    gui::ResizeControl(30, gui::Ignore, gui::Ignore, 500, 400);
    EXPECT_EQ(gui::ControlHeight(31), 201);
    EXPECT_EQ(gui::ControlWidth(31), 500);
    EXPECT_EQ(gui::ControlHeight(32), 400 - 201 - gui::SplitterBar);
    // Shrunk to nothing (a rolled-up window) and back: the separator returns to its place.
    gui::ResizeControl(30, gui::Ignore, gui::Ignore, 500, 0);
    EXPECT_EQ(gui::ControlHeight(31), 0);
    gui::ResizeControl(30, gui::Ignore, gui::Ignore, 500, 400);
    EXPECT_EQ(gui::SplitterPosition(30), 201);
    EXPECT_EQ(gui::ControlHeight(31), 201);
    // Back at the height of the drag, the separator is where it was dropped.
    gui::ResizeControl(30, gui::Ignore, gui::Ignore, 500, 300);
    EXPECT_EQ(gui::SplitterPosition(30), 150);

    // The lower tree's double click arrives as its own event.
    ASSERT_TRUE(gui::LoadFont(7, L"Arial", 10, true, true));
    LOGFONTW italic{};
    GetObjectW(gui::FontHandle(7), sizeof italic, &italic);
    // LoadFont's first extra flag is not checked here; the test only reads italic back from the
    // real font.
    EXPECT_TRUE(italic.lfItalic);
    uint32_t pixels[16 * 16];
    std::fill(std::begin(pixels), std::end(pixels), 0xFF2080C0u);
    ASSERT_TRUE(gui::AddImage(300, 16, 16, pixels));
    EXPECT_EQ(gui::AddItem(32, -1, L"with image", 300), 0);
    EXPECT_EQ(gui::AddItem(32, -1, L"without", -1), 1);
    EXPECT_EQ(gui::ItemImage(32, 0), 300);
    EXPECT_EQ(gui::ItemImage(32, 1), -1);
    TVITEMW tv{};
    tv.mask = TVIF_IMAGE;
    // The second top-level item, "without", was added with image -1, and the tree is expected to
    // hold I_IMAGENONE for it rather than some index.
    tv.hItem = TreeView_GetNextSibling(gui::ControlHandle(32), TreeView_GetRoot(gui::ControlHandle(32)));
    TreeView_GetItem(gui::ControlHandle(32), &tv);
    EXPECT_EQ(tv.iImage, I_IMAGENONE);
    drain();
    // The double click at (60, 5) falls in the lower tree's top rows, where its items lie.
    PostMessageW(gui::ControlHandle(32), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(60, 5));
    gui::Event e = next();
    while (e.kind == gui::EventControl && e.type != gui::TypeLeftDoubleClick) e = next();
    EXPECT_EQ(e.kind, gui::EventControl);
    EXPECT_EQ(e.number, 32);
    EXPECT_EQ(e.type, gui::TypeLeftDoubleClick);
    EXPECT_EQ(e.window, 0);
}

TEST_F(GuiTest, ComboBoxesHoldItemsAndSelection) {
    gui::ComboBoxControl(190, 10, 10, 300, 24);
    gui::ComboBoxControl(131, 10, 50, 300, 24, gui::ComboEditable);
    gui::AddItem(190, -1, L"/app/con[0]/ses[0]/wnd[0] = ABC(1) SAPMSYST 40");
    gui::AddItem(190, -1, L"/app/con[0]/ses[1]/wnd[0] = ABC(2) PROGRAM1 100");
    EXPECT_EQ(gui::CountItems(190), 2);
    // Items without a selection give a state of -1 and empty text.
    EXPECT_EQ(gui::GetState(190), -1);
    EXPECT_EQ(gui::GetText(190), L"");
    // On this combo box, SetText selects the item with exactly that text, and text that matches no
    // item clears the selection.
    gui::SetText(190, L"/app/con[0]/ses[1]/wnd[0] = ABC(2) PROGRAM1 100");
    EXPECT_EQ(gui::GetState(190), 1);
    gui::SetText(190, L"not there");
    EXPECT_EQ(gui::GetState(190), -1);
    gui::SetState(190, 0);
    EXPECT_EQ(gui::GetText(190), L"/app/con[0]/ses[0]/wnd[0] = ABC(1) SAPMSYST 40");

    gui::AddItem(131, -1, L"");
    // The editable combo box takes text that matches none of its items and reads it back
    // unchanged.
    gui::SetText(131, L"typed by hand");
    EXPECT_EQ(gui::GetText(131), L"typed by hand");
    gui::ClearItems(190);
    EXPECT_EQ(gui::CountItems(190), 0);
    EXPECT_EQ(gui::GetText(190), L"");
}

TEST_F(GuiTest, ToolBarButtonsTogglesAndTips) {
    ASSERT_TRUE(gui::AddImage(11, 16, 16, solid(0xFFC02020).data()));
    ASSERT_TRUE(gui::CreateToolBar(9, 0));
    gui::ToolBarButton(53, 11);
    gui::ToolBarSeparator();
    // The third argument makes 55 a toggle, whose checked state the click sets at 684.
    gui::ToolBarButton(55, 11, true);
    gui::ToolBarToolTip(9, 55, L"Velquin window always on top");
    HWND tb = gui::ToolBarHandle(9);
    ASSERT_NE(tb, nullptr);
    EXPECT_EQ(GetDlgCtrlID(tb), 9);
    // The count includes the separator, so it is three.
    EXPECT_EQ(SendMessageW(tb, TB_BUTTONCOUNT, 0, 0), 3);
    EXPECT_TRUE(gui::ToolBarHasButton(9, 55));
    EXPECT_FALSE(gui::ToolBarHasButton(9, 205));
    wchar_t text[80] = {};
    // The tooltip set for 55 is expected back as the button's text.
    SendMessageW(tb, TB_GETBUTTONTEXTW, 55, reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(text, L"Velquin window always on top");

    // A real click on the toggle: pressed state and a menu event.
    RECT r{};
    SendMessageW(tb, TB_GETRECT, 55, reinterpret_cast<LPARAM>(&r));
    LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    // A down and up at the button's centre are posted so the toolbar handles them as a real click,
    // which sets the pressed state and posts the command.
    PostMessageW(tb, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(tb, WM_LBUTTONUP, 0, at);
    gui::Event e = next();
    EXPECT_EQ(e.kind, gui::EventMenu);
    EXPECT_EQ(e.number, 55);
    EXPECT_TRUE(gui::GetToolBarButtonState(9, 55));
    gui::SetToolBarButtonState(9, 55, false);
    EXPECT_FALSE(SendMessageW(tb, TB_ISBUTTONCHECKED, 55, 0));
}

TEST_F(GuiTest, StatusBarFields) {
    ASSERT_TRUE(gui::CreateStatusBar(105, 0));
    // Widths add up to right edges: 75, 75 + 150 = 225, + 100 = 325, + 150 = 475, and -1 makes the
    // last field reach the bar's right end.
    for (int w : {75, 150, 100, 150, -1}) gui::AddStatusBarField(w);
    // If ControlHandle does not know the bar, the test looks it up as a child of the window by its
    // ID.
    HWND sb = gui::ControlHandle(105) ? gui::ControlHandle(105) : GetDlgItem(hwnd, 105);
    ASSERT_NE(sb, nullptr);
    int edges[8] = {};
    ASSERT_EQ(SendMessageW(sb, SB_GETPARTS, 8, reinterpret_cast<LPARAM>(edges)), 5);
    EXPECT_EQ(edges[0], 75);
    EXPECT_EQ(edges[1], 225);
    EXPECT_EQ(edges[2], 325);
    EXPECT_EQ(edges[3], 475);
    EXPECT_EQ(edges[4], -1);
    gui::StatusBarText(105, 0, L"Ready");
    gui::StatusBarText(105, 4, L"scan result");
    wchar_t text[64] = {};
    SendMessageW(sb, SB_GETTEXTW, 0, reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(text, L"Ready");
    EXPECT_EQ(gui::GetStatusBarText(105, 4), L"scan result");
    gui::StatusBarText(106, 0, L"no such bar"); // does nothing
    EXPECT_FALSE(gui::StatusBarExists(106));
}

TEST_F(GuiTest, PanelPagesShowTheirOwnControls) {
    gui::PanelControl(153, 5, 29, 630, 400);
    // AddPanelPage leaves the new page's control list open, so the Find button lands on page 0
    // until CloseControlList.
    EXPECT_EQ(gui::AddPanelPage(153, L"Analyzer"), 0);
    gui::ButtonControl(182, 10, 10, 60, 24, L"Find");
    gui::CloseControlList();
    EXPECT_EQ(gui::AddPanelPage(153, L"Composer"), 1);
    gui::ContainerControl(3, 10, 10, 300, 30, gui::ContainerSingleBorder);
    gui::OpenControlList(3);
    gui::TextControl(62, 5, 3, 30, 20, L"SID:");
    gui::CloseControlList();
    // Two closes are needed: the first for the container's list, the second for the Composer page.
    gui::CloseControlList();
    gui::ButtonControl(2, 10, 440, 60, 24, L"Main"); // back on the window

    EXPECT_EQ(gui::CountPanelPages(153), 2);
    EXPECT_EQ(gui::PanelPageTitle(153, 1), L"Composer");
    EXPECT_EQ(GetParent(gui::ControlHandle(62)), gui::ControlHandle(3));
    EXPECT_EQ(GetParent(gui::ControlHandle(2)), hwnd);
    // Only the selected page's controls are visible, and SetState on the panel switches which page
    // that is.
    EXPECT_TRUE(IsWindowVisible(gui::ControlHandle(182)));
    EXPECT_FALSE(IsWindowVisible(gui::ControlHandle(62)));
    gui::SetState(153, 1);
    EXPECT_EQ(gui::GetState(153), 1);
    EXPECT_FALSE(IsWindowVisible(gui::ControlHandle(182)));
    EXPECT_TRUE(IsWindowVisible(gui::ControlHandle(62)));
    gui::SetState(153, 0);
    drain();

    // Controls on a page report to the event queue like any other.
    SendMessageW(gui::ControlHandle(182), BM_CLICK, 0, 0);
    gui::Event e = next();
    EXPECT_EQ(e.kind, gui::EventControl);
    EXPECT_EQ(e.number, 182);
    EXPECT_EQ(e.window, 0);

    // Ignore keeps x and height, so only the width changes.
    gui::ResizeControl(182, gui::Ignore, gui::Ignore, 90, gui::Ignore);
    EXPECT_EQ(gui::ControlX(182), 10);
    EXPECT_EQ(gui::ControlWidth(182), 90);
    EXPECT_EQ(gui::ControlHeight(182), 24);
}

// The tab labels keep the font the panel was made with, whatever default
// font the pages set for their own controls.
TEST_F(GuiTest, PanelLabelsKeepThePanelsFont) {
    ASSERT_TRUE(gui::LoadFont(4, L"Tohama", 11));
    ASSERT_TRUE(gui::LoadFont(5, L"Tohama", 10));
    gui::SetDefaultFont(5);
    gui::PanelControl(153, 5, 29, 630, 400);
    HWND tab = gui::ControlHandle(153);
    const auto labelFont = [tab] { return reinterpret_cast<HFONT>(SendMessageW(tab, WM_GETFONT, 0, 0)); };
    // The tabs take the default font in force when the panel is made, font 5.
    ASSERT_EQ(labelFont(), gui::FontHandle(5));
    for (const wchar_t* title : {L"Analyzer", L"Comparator", L"DumpState"}) {
        gui::AddPanelPage(153, title);
        gui::SetDefaultFont(4);
        gui::ButtonControl(-1, 5, 5, 60, 24, title);
        gui::CloseControlList();
        // Each page switches the default to font 4 for its button, and the labels are expected to
        // stay on font 5 every time.
        EXPECT_EQ(labelFont(), gui::FontHandle(5)) << "after the page " << static_cast<char>(title[0]);
    }
    gui::SetDefaultFont(-1);
}

// A command sent from another thread (as accessibility and automation tools
// do) wakes a main thread that waits for events, with no other message.
TEST_F(GuiTest, CommandSentFromAnotherThreadEndsTheWait) {
    std::atomic<bool> returned{false}, rescued{false};
    std::thread sender([&] {
        // A SendMessage from another thread is delivered while the main thread waits, as a sent
        // message rather than a posted one; nothing else is put in the queue.
        SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(4243, 0), 0);
        // Only when the wait has not ended by itself: wake it, so the test ends.
        for (int i = 0; i < 500 && !returned; ++i) Sleep(10);
        if (!returned) {
            rescued = true;
            // WM_NULL only wakes the wait; rescued then marks the test as failed.
            PostMessageW(hwnd, WM_NULL, 0, 0);
        }
    });
    gui::Event e = gui::WaitEvent();
    returned = true;
    sender.join();
    EXPECT_FALSE(rescued) << "the event waited for another message";
    EXPECT_EQ(e.kind, gui::EventMenu);
    EXPECT_EQ(e.number, 4243);
}

TEST_F(GuiTest, CloseRequestsAreEventsAndTheWindowStays) {
    PostMessageW(hwnd, WM_CLOSE, 0, 0);
    gui::Event e = next();
    EXPECT_EQ(e.kind, gui::EventClose);
    EXPECT_EQ(e.number, 0);
    // A close request becomes EventClose, and the window stays open.
    EXPECT_TRUE(IsWindow(hwnd));

    // The hook sees messages first and may keep them from the runtime.
    gui::SetWindowCallback(0, [](HWND, UINT m, WPARAM, LPARAM, LRESULT& r) {
        if (m != WM_CLOSE) return false;
        r = 0;
        return true;
    });
    PostMessageW(hwnd, WM_CLOSE, 0, 0);
    // The command after the close is a marker: if the close had produced an event, it would come
    // first.
    PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(144, 0), 0);
    e = gui::WaitEvent();
    EXPECT_EQ(e.kind, gui::EventMenu); // the close never became an event
    EXPECT_EQ(e.number, 144);
}

TEST_F(GuiTest, WorkersSetControlsWhileTheMainThreadWaits) {
    gui::StringControl(209, 10, 10, 200, 24, L"");
    // The range is 0 to 250, and the worker sets the bar to 125.
    gui::ProgressBarControl(58, 10, 40, 200, 10, 0, 250);
    drain();
    HANDLE worker = CreateThread(nullptr, 0, setControlsFromWorker, nullptr, 0, nullptr);
    ASSERT_NE(worker, nullptr);
    // A plain WaitForSingleObject here would deadlock against the worker's SendMessage.
    EXPECT_EQ(WaitPumping(worker, 10000), WAIT_OBJECT_0);
    CloseHandle(worker);
    EXPECT_EQ(gui::GetText(209), L"from the worker");
    EXPECT_EQ(SendMessageW(gui::ControlHandle(58), PBM_GETPOS, 0, 0), 125);
    bool sawWorkerEvent = false;
    // Up to four events are read, since the worker's changes may queue their own events before its
    // menu event 4242.
    for (int i = 0; i < 4 && !sawWorkerEvent; ++i) {
        gui::Event e = next();
        if (e.kind == TimeoutEvent) break;
        sawWorkerEvent = e.kind == gui::EventMenu && e.number == 4242;
    }
    EXPECT_TRUE(sawWorkerEvent);
}

TEST_F(GuiTest, ScintillaTextRoundTripsAsUtf8) {
    HWND s = gui::ScintillaControl(132, 10, 10, 400, 200);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(SendMessageW(s, SCI_GETCODEPAGE, 0, 0), SC_CP_UTF8);
    const std::wstring text = L"session.findById(\"wnd[0]\") ' Größe €";
    gui::SetText(132, text);
    EXPECT_EQ(gui::GetText(132), text);
    // The text has 36 characters; ö and ß take two UTF-8 bytes each and € takes three, so 36 + 4 =
    // 40 bytes.
    EXPECT_EQ(SendMessageW(s, SCI_GETLENGTH, 0, 0), 40); // UTF-8 bytes, not characters
}

} // namespace
