// Shared state and helpers of the GUI runtime's files (not part of its interface).
//
// One lock guards every map here; it is never held across a SendMessage to
// another thread. Each map is defined in the file that wraps its kind of object.
#pragma once

#include "gui/Gui.h"

#include <commctrl.h>

#include <deque>
#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace gui {
namespace detail {

const wchar_t* const WindowClass = L"VelquinWindow";
const wchar_t* const ContainerClass = L"VelquinContainer";
// The line step of a scroll area, kept as a window property of its outer window.
const wchar_t* const ScrollStepProperty = L"VelquinScrollStep";
// The part of a wheel notch a scroll area has not scrolled yet.
const wchar_t* const WheelCarryProperty = L"VelquinWheelCarry";

// Runs a window procedure so that a fault inside it reaches the filter set with
// SetWindowFaultFilter instead of the system's callback dispatcher.
LRESULT CallGuarded(WNDPROC procedure, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Every window the runtime makes runs its procedure that way. A class of the
// runtime's own registers GuardedProcedure<its procedure>; a window of any
// other class (the system's controls, the editor component) is given to
// GuardWindow as soon as it exists.
template <WNDPROC Body>
LRESULT CALLBACK GuardedProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return CallGuarded(Body, hwnd, message, wParam, lParam);
}
void NoteGuardedClassProcedure(WNDPROC procedure);
template <WNDPROC Body>
bool RegisterGuardedClass(WNDCLASSEXW wc) {
    wc.lpfnWndProc = GuardedProcedure<Body>;
    NoteGuardedClassProcedure(wc.lpfnWndProc);
    return RegisterClassExW(&wc) || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}
// Subclasses `hwnd` so its present procedure runs inside the frame; nothing
// for a window whose procedure does already or cannot be read.
void GuardWindow(HWND hwnd);

enum class Kind {
    Button,
    Toggle,
    Text,
    String,
    Editor,
    CheckBox,
    Option,
    Combo,
    Tree,
    Progress,
    Panel,
    Container,
    Frame,
    ScrollArea,
    Scintilla
};

struct Control {
    HWND hwnd = nullptr;
    Kind kind = Kind::Text;
    HWND list = nullptr; // where child controls go (containers, scroll areas)
};

struct Tree {
    std::vector<HTREEITEM> items;
    std::vector<int> levels;
    std::unordered_map<HTREEITEM, int> index;
    std::vector<HTREEITEM> lastAtLevel;
    HIMAGELIST images = nullptr;
    std::map<int, int> imageIndex;
};

struct Image {
    HBITMAP premultiplied = nullptr;
    HICON icon = nullptr;
    std::map<int, HICON> sizes; // further pictures by width
};

struct ToolBar {
    HWND hwnd = nullptr;
    HIMAGELIST images = nullptr;
    std::map<int, int> imageIndex;
    std::map<int, std::wstring> tips;
    int window = -1;
};

struct StatusBar {
    HWND hwnd = nullptr;
    std::vector<int> widths;
    int window = -1;
};

struct Menu {
    HMENU handle = nullptr;
    int window = -1; // menu bars only
};

struct Window {
    HWND hwnd = nullptr;
    WindowCallback callback;
    HWND tooltip = nullptr;
    std::vector<ACCEL> accelerators;
    HACCEL accelTable = nullptr;
};

using Guard = std::lock_guard<std::recursive_mutex>;

// ---- Windows and events (GuiWindows.cpp) ----
extern std::recursive_mutex lock;
extern HINSTANCE instance;
extern DWORD mainThread;
extern UINT wakeMessage;
extern std::map<int, Window> windows;
extern std::vector<HWND> listStack; // current control list
extern std::mutex queueLock;
extern std::deque<Event> queue;
HWND currentList();
int rootWindowNumber(HWND hwnd);
// Queues an event and wakes the event loop when it waits.
void push(const Event& e);

// ---- Controls (GuiControls.cpp) ----
extern std::map<int, Control> controls;
extern std::map<int, std::vector<HWND>> panelPages;
extern std::map<int, NotifyCallback> notifyCallbacks;
Control* find(int number); // with the lock held
HWND handleOf(int number, Kind* kind = nullptr);
HWND create(int number, Kind kind, const wchar_t* cls, const std::wstring& text, DWORD style, DWORD exStyle, int x,
            int y, int w, int h);
std::wstring windowText(HWND hwnd);
void layoutPages(int panel);
void showPage(int panel, int index);

// ---- Trees (GuiTrees.cpp) ----
extern std::map<int, Tree> trees;
HTREEITEM treeItem(int number, int index);

// ---- Menus, toolbars and status bars (GuiMenus.cpp) ----
extern std::map<int, Menu> menus;
extern std::map<int, ToolBar> toolbars;
extern std::map<int, StatusBar> statusbars;
bool isToolBar(HWND hwnd);

// ---- Images and fonts (GuiImages.cpp) ----
extern std::map<int, HFONT> fonts;
extern std::map<int, Image> images;
// The font for new controls.
HFONT currentFont();

} // namespace detail
} // namespace gui
