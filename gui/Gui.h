// The GUI runtime: numbered windows, controls, menus, toolbars, status bars,
// fonts, images and one event queue, over plain Win32.
//
// Every control's number is its Win32 control id and every command's number
// its WM_COMMAND id, so tests and tools outside the process find them by number.
// All creation happens on the main thread. Worker threads may set and read
// controls (SetText, SetState, ...): those calls end in SendMessage to the main
// thread, which answers them while it waits in WaitEvent or WaitPumping (common/Wait.h).
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

namespace gui {

// Event kinds and control event types.
enum : int { EventControl = 13100, EventMenu = 13101, EventClose = 13116 };
enum : int { TypeClick = 0, TypeRightClick = 1, TypeLeftDoubleClick = 2, TypeChange = 768 };

struct Event {
    int kind = 0;    // EventControl, EventMenu or EventClose
    int number = 0;  // control number, command number, or window number for EventClose
    int type = 0;    // control events only
    int window = -1; // the numbered window the event belongs to
};

// Keeps the size or position given to ResizeControl.
constexpr int Ignore = INT32_MIN;

// ---- Start-up -------------------------------------------------------------
// Registers the runtime's window classes; call once before the first window.
bool Initialise(HINSTANCE instance);
HINSTANCE Instance();

// ---- Windows ---------------------------------------------------------------
// Opens numbered window `window` with the given outer position and inner
// (client) size. Controls created afterwards go onto it.
HWND OpenWindow(int window, int x, int y, int innerWidth, int innerHeight, const std::wstring& title,
                DWORD style = WS_OVERLAPPEDWINDOW, int owner = -1);
HWND WindowHandle(int window);
int WindowNumber(HWND hwnd); // -1 when not a numbered window
void CloseWindow(int window);
// Makes a numbered window stay above all non-topmost windows (WS_EX_TOPMOST), or stop doing so.
void SetWindowTopmost(int window, bool topmost);
int WindowInnerWidth(int window);
int WindowInnerHeight(int window);

// A hook that sees every message of a numbered window before the runtime does.
// Returning true means "handled": `result` is returned and nothing else runs.
using WindowCallback = std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT& result)>;
void SetWindowCallback(int window, WindowCallback callback);

// ---- Faults inside window procedures ------------------------------------------
// A fault that leaves a window procedure is dropped by the system's callback
// dispatcher (Wine, 64-bit Windows). Every window the runtime makes (its own
// windows and containers, and the system's controls and the editors it
// creates) gives such a fault to `filter` instead, on the faulting thread, as
// an unhandled-exception filter would get it. nullptr: no filter.
void SetWindowFaultFilter(LPTOP_LEVEL_EXCEPTION_FILTER filter);

namespace detail {
void RunGuarded(void (*body)(void*), void* context);
} // namespace detail

// Runs body() the same way and returns its result: for a dialog or subclass
// procedure of the program's own, which the system calls like a window procedure.
template <class Body>
LRESULT Guarded(Body body) {
    struct Call {
        Body* body;
        LRESULT result;
    } call{&body, 0};
    // No C++ exception may leave through the frame: one that tries ends in std::terminate.
    detail::RunGuarded(
        [](void* context) noexcept {
            auto* c = static_cast<Call*>(context);
            c->result = static_cast<LRESULT>((*c->body)());
        },
        &call);
    return call.result;
}

// ---- Where new controls go ---------------------------------------------------
// Controls are created on the current list: the last opened window, or the
// container, page or scroll area opened with OpenControlList / AddPanelPage.
void OpenControlList(int container);
void CloseControlList();

// ---- Controls ---------------------------------------------------------------
enum ButtonFlags : unsigned { ButtonDefault = 0, ButtonToggle = 1 };
enum StringFlags : unsigned { StringDefault = 0, StringReadOnly = 1, StringNumeric = 2, StringBorderless = 4 };
enum ContainerFlags : unsigned { ContainerPlain = 0, ContainerSingleBorder = 1, ContainerStaticEdge = 2 };
enum ComboFlags : unsigned { ComboList = 0, ComboEditable = 1 };

HWND ButtonControl(int number, int x, int y, int w, int h, const std::wstring& text, unsigned flags = ButtonDefault);
HWND ImageButtonControl(int number, int x, int y, int w, int h, int image, unsigned flags = ButtonDefault);
HWND TextControl(int number, int x, int y, int w, int h, const std::wstring& text);
HWND StringControl(int number, int x, int y, int w, int h, const std::wstring& text, unsigned flags = StringDefault);
HWND EditorControl(int number, int x, int y, int w, int h, bool readOnly = false);
HWND CheckBoxControl(int number, int x, int y, int w, int h, const std::wstring& text);
HWND OptionControl(int number, int x, int y, int w, int h, const std::wstring& text);
HWND ComboBoxControl(int number, int x, int y, int w, int h, unsigned flags = ComboList);
HWND TreeControl(int number, int x, int y, int w, int h);
HWND ProgressBarControl(int number, int x, int y, int w, int h, int minimum, int maximum, bool smooth = true);
HWND PanelControl(int number, int x, int y, int w, int h);
HWND ContainerControl(int number, int x, int y, int w, int h, unsigned flags = ContainerPlain);
HWND FrameControl(int number, int x, int y, int w, int h, const std::wstring& text);
HWND ScrollAreaControl(int number, int x, int y, int w, int h, int innerWidth, int innerHeight);
HWND ScintillaControl(int number, int x, int y, int w, int h);
// Pixels a scroll area moves per arrow click (20 unless set).
void SetScrollAreaStep(int number, int step);
// Gives a scroll area a new scrollable size; its scroll bars follow the area's
// present size (resize the area first).
void SetScrollAreaInnerSize(int number, int innerWidth, int innerHeight);

// Adds a page to panel `panel` and makes it the current control list
// (close it with CloseControlList). Returns the page's index.
int AddPanelPage(int panel, const std::wstring& title);
// The next page added to `panel` takes tab index `index` (the later pages move
// up one) instead of the last place; an index beyond the last page is the last place.
void PlaceNextPanelPage(int panel, int index);
int CountPanelPages(int panel);
std::wstring PanelPageTitle(int panel, int index);

bool ControlExists(int number);
HWND ControlHandle(int number); // nullptr when there is no such control

std::wstring GetText(int number);
void SetText(int number, const std::wstring& text);
// Check boxes, options and toggles: 0/1. Combo boxes, trees, panels: the
// selected index (-1 none). Progress bars: the position.
int GetState(int number);
void SetState(int number, int state);

// Items of combo boxes and trees. position -1 appends. For trees, `sublevel`
// places the item under the last item of the level above; indexes count all
// items in display order.
int AddItem(int number, int position, const std::wstring& text, int image = -1, int sublevel = 0);
void ClearItems(int number);
int CountItems(int number);
std::wstring GetItemText(int number, int index);
void SetItemData(int number, int index, intptr_t data);
intptr_t GetItemData(int number, int index);
// Trees: expands (1) or collapses (0) an item.
void SetItemExpanded(int number, int index, bool expanded);
int ItemSublevel(int number, int index);
// Trees: the image number an item shows, -1 for none.
int ItemImage(int number, int index);

void DisableControl(int number, bool disabled);
bool IsControlDisabled(int number);
void HideControl(int number, bool hidden);
void ResizeControl(int number, int x, int y, int w, int h);
int ControlX(int number);
int ControlY(int number);
int ControlWidth(int number);
int ControlHeight(int number);
void SetToolTip(int number, const std::wstring& text);
void SetControlFont(int number, int font);
// Notifications of a Scintilla control (WM_NOTIFY from it), for the editor layer.
using NotifyCallback = std::function<void(int number, const NMHDR* header)>;
void SetNotifyCallback(int number, NotifyCallback callback);

// ---- Fonts ------------------------------------------------------------------
bool LoadFont(int font, const std::wstring& face, int points, bool highQuality = true, bool italic = false);
HFONT FontHandle(int font);
// The font of controls created from now on; -1 is the system's message font.
void SetDefaultFont(int font);

// ---- Images -----------------------------------------------------------------
// Takes a 32-bit top-down ARGB picture (straight alpha) and keeps it under `image`.
bool AddImage(int image, int width, int height, const uint32_t* argb);
HBITMAP ImageBitmap(int image); // premultiplied 32-bit DIB, for menus
HICON ImageIcon(int image);
bool ImageExists(int image);
// Gives an existing image a picture of another size (for larger buttons).
bool AddImageSize(int image, int width, int height, const uint32_t* argb);
// The picture of `image` that is `size` pixels wide, else its first picture.
HICON ImageIconOfSize(int image, int size);

// ---- Menus ------------------------------------------------------------------
bool CreateMenuBar(int menu, int window);
bool CreatePopup(int menu);
void MenuTitle(const std::wstring& title);
void MenuItem(int command, const std::wstring& text, int image = -1);
void MenuSeparator();
// Further items go at the end of the submenu under title `index` of menu bar `menu`.
bool ContinueMenuTitle(int menu, int index);
void OpenSubMenu(const std::wstring& text);
void CloseSubMenu();
bool MenuExists(int menu);
HMENU MenuHandle(int menu);
bool MenuHasItem(int menu, int command);
void SetMenuItemChecked(int menu, int command, bool checked);
bool IsMenuItemChecked(int menu, int command);
// Shows a popup menu at the cursor; the chosen item arrives as a menu event.
void DisplayPopupMenu(int menu, int window);

// ---- Toolbar ----------------------------------------------------------------
bool CreateToolBar(int toolbar, int window);
void ToolBarButton(int command, int image, bool toggle = false);
void ToolBarSeparator();
void ToolBarToolTip(int toolbar, int command, const std::wstring& text);
bool ToolBarExists(int toolbar);
HWND ToolBarHandle(int toolbar);
bool ToolBarHasButton(int toolbar, int command);
bool GetToolBarButtonState(int toolbar, int command);
void SetToolBarButtonState(int toolbar, int command, bool pressed);

// ---- Status bar -------------------------------------------------------------
bool CreateStatusBar(int statusbar, int window);
void AddStatusBarField(int width); // -1: takes the rest
bool StatusBarExists(int statusbar);
void StatusBarText(int statusbar, int field, const std::wstring& text);
std::wstring GetStatusBarText(int statusbar, int field);

// ---- Keyboard shortcuts -----------------------------------------------------
// modifiers: FALT, FCONTROL, FSHIFT. The key produces menu event `command`.
void AddKeyboardShortcut(int window, UINT virtualKey, BYTE modifiers, int command);

// ---- Events -----------------------------------------------------------------
// Waits, without a time-out, until the next event and returns it.
Event WaitEvent();
// Returns false at once when no event is waiting.
bool PollEvent(Event& event);
// Queues an event; may be called from any thread.
void PostEvent(const Event& event);

// ---- Controls of other window classes ------------------------------------------
// Creates a control of a registered window class on the current control list.
// It takes child controls (OpenControlList) and passes their notifications on.
HWND CustomControl(int number, const wchar_t* windowClass, int x, int y, int w, int h, DWORD style = 0,
                   DWORD exStyle = 0);

// ---- Splitter -------------------------------------------------------------------
// Two controls one above the other with a separator between them that the user
// drags. Create the splitter, create both parts on it (OpenControlList), then
// SetSplitterParts; the parts follow every later size of the splitter, and the
// separator keeps the share of the height it was given or dragged to.
HWND SplitterControl(int number, int x, int y, int w, int h);
void SetSplitterParts(int number, int upper, int lower, int upperHeight);
int SplitterPosition(int number); // the upper part's height
constexpr int SplitterBar = 5;    // the separator's thickness

} // namespace gui
