// Velquin.exe as a process of its own: its window, its end, and its answer to faults.
#include "app/Ids.h"
#include "testsupport/ProcessWindows.h"
#include "testsupport/RealInput.h"
#include "testsupport/TestFolder.h"
#include "testsupport/UnansweredWindows.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

// Owns the handles of one started process. When the test ends early, the destructor ends a child
// that is still running with exit code 99 and closes both handles, so no test leaves a program
// behind. If start was never called or failed before filling the handles, the destructor does
// nothing.
struct Child {
    PROCESS_INFORMATION pi{};
    bool start(const std::wstring& exe, const std::wstring& args = L"") {
        // The first field is cb, so this sets the structure's size and zeroes the rest.
        STARTUPINFOW si{sizeof si};
        // The program path is quoted so folders with blanks still work. With no arguments the
        // command line ends in a single blank.
        std::wstring cmd = L"\"" + exe + L"\" " + args;
        // CreateProcessW may write into the command line, so it is given the string's own writable
        // buffer rather than a literal.
        return CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
    }
    DWORD waitExit(DWORD ms = 20000) {
        // A child that has not ended within `ms` gives 0xDEAD, the same value every helper here
        // uses for "no exit code". With `ms` 0 this only reports whether the child has already
        // ended.
        if (WaitForSingleObject(pi.hProcess, ms) != WAIT_OBJECT_0) return 0xDEAD;
        // Keeps 0xDEAD if GetExitCodeProcess fails.
        DWORD code = 0xDEAD;
        GetExitCodeProcess(pi.hProcess, &code);
        return code;
    }
    ~Child() {
        if (pi.hProcess) {
            // A timeout of zero only asks whether the process has ended; a running child is killed
            // so the next case starts clean.
            if (WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(pi.hProcess, 99);
            CloseHandle(pi.hProcess);
            CloseHandle(pi.hThread);
        }
    }
};

// Waits for a visible top-level window of process `pid` with this title.
HWND waitForWindow(DWORD pid, const wchar_t* title, DWORD ms = 20000) {
    // Counts sleep time, not wall time, so with the default 20000 ms this makes at most 400 tries
    // 50 ms apart and then gives nullptr.
    for (DWORD waited = 0; waited < ms; waited += 50) {
        if (HWND found = ShownWindowOf(pid, title)) return found;
        Sleep(50);
    }
    return nullptr;
}

// What a message box shows, as read from outside: the last non-empty text of its visible static
// controls, and whether any icon static holds an icon.
struct BoxContent {
    std::wstring text;
    bool icon = false;
};

// Called once for each descendant of the box. Buttons and other classes are skipped, so the OK
// button's caption never lands in `text`. Returning TRUE always keeps the enumeration going.
BOOL CALLBACK readBoxChild(HWND h, LPARAM p) {
    auto* c = reinterpret_cast<BoxContent*>(p);
    wchar_t cls[32] = {};
    GetClassNameW(h, cls, 32);
    if (lstrcmpiW(cls, L"Static") != 0 || !IsWindowVisible(h)) return TRUE;
    LONG style = GetWindowLongW(h, GWL_STYLE);
    // An icon static has no text of interest; it counts only when STM_GETICON returns a non-zero
    // handle.
    if ((style & SS_TYPEMASK) == SS_ICON) {
        const std::optional<LRESULT> icon = test_support::AnswerOf(h, STM_GETICON);
        // An empty optional means the control did not answer. The test then fails, but the
        // enumeration still goes on.
        if (!icon) ADD_FAILURE() << "the box did not answer STM_GETICON";
        if (icon.value_or(0)) c->icon = true;
        return TRUE;
    }
    wchar_t text[1024] = {};
    GetWindowTextW(h, text, 1024);
    // Empty statics leave an earlier text in place. When several statics have text, the last one
    // enumerated wins.
    if (text[0]) c->text = text;
    return TRUE;
}

// The boxes read here have a single text static, so `text` is the whole message.
BoxContent readBox(HWND box) {
    BoxContent c;
    EnumChildWindows(box, readBoxChild, reinterpret_cast<LPARAM>(&c));
    return c;
}

// Both paths come from build definitions and are computed once, before any test runs.
const std::wstring velquin = WindowsPath(VELQUIN_EXE);
const std::wstring faultChild = WindowsPath(FAULT_CHILD_EXE);

TEST(VelquinProcess, OpensWindowZeroAndEndsWithZeroOnClose) {
    Child c;
    ASSERT_TRUE(c.start(velquin));
    // The main window is found by its title only, among the visible top-level windows of this one
    // process.
    HWND w = waitForWindow(c.pi.dwProcessId, L"Scripting Velquin");
    ASSERT_NE(w, nullptr);
    RECT r{};
    GetClientRect(w, &r);
    // No "Velquin.ini" beside the program in the build tree: the size of a missing file.
    EXPECT_EQ(r.right, 800);
    EXPECT_EQ(r.bottom, 800);
    // The program does not start as a topmost window.
    EXPECT_FALSE(GetWindowLongW(w, GWL_EXSTYLE) & WS_EX_TOPMOST);
    PostMessageW(w, WM_CLOSE, 0, 0);
    // A plain WM_CLOSE must end the program with exit code 0.
    EXPECT_EQ(c.waitExit(), 0u);
}

// Does not stop at the first match, so when there are several toolbars the last one enumerated is
// kept.
BOOL CALLBACK findToolbar(HWND h, LPARAM p) {
    wchar_t cls[64] = {};
    GetClassNameW(h, cls, 64);
    if (lstrcmpiW(cls, TOOLBARCLASSNAMEW) == 0) *reinterpret_cast<HWND*>(p) = h;
    return TRUE;
}

// Reads the extended style of a window in another process; no message is sent.
bool topmost(HWND w) { return GetWindowLongW(w, GWL_EXSTYLE) & WS_EX_TOPMOST; }

// Polls every 20 ms, then checks once more after the time is up, so a condition that becomes true
// just at the end still counts.
bool waitFor(const std::function<bool()>& condition, DWORD ms = 5000) {
    for (DWORD waited = 0; waited < ms; waited += 20) {
        if (condition()) return true;
        Sleep(20);
    }
    return condition();
}

// A copy of the program beside its own settings file, as a user would install it.
TEST(VelquinProcess, SettingsBesideTheProgramShapeItsWindow) {
    // Each test folder is its own install, so the settings and rescue files of one test never
    // reach another.
    TestFolder folder;
    const std::wstring exe = folder.path() + L"Velquin.exe";
    ASSERT_TRUE(CopyFileW(velquin.c_str(), exe.c_str(), FALSE));
    // The settings put the outer corner at 40,30 with a 700 by 600 client area, turn on position
    // saving and list three tools.
    const std::string ini = "; window\r\n[ProgramConfiguration]\r\nWindowPosX=40\r\nWindowPosY=30\r\n"
                            "WindowPosWidth=700\r\nWindowPosHeight=600\r\nWindowPosSave=1\r\n"
                            "[TOOLS]\r\nOne=a.exe\r\nTwo=b.exe\r\nThree=c.exe\r\n";
    // Written before the start, because the program reads its settings while opening its window.
    folder.write(L"Velquin.ini", ini);
    Child c;
    ASSERT_TRUE(c.start(exe));
    HWND w = waitForWindow(c.pi.dwProcessId, L"Scripting Velquin");
    ASSERT_NE(w, nullptr);
    RECT outer{}, inner{};
    GetWindowRect(w, &outer);
    GetClientRect(w, &inner);
    // The position is that of the outer frame, while width and height are of the client area, so
    // both rectangles are needed.
    EXPECT_EQ(outer.left, 40);
    EXPECT_EQ(outer.top, 30);
    EXPECT_EQ(inner.right, 700);
    EXPECT_EQ(inner.bottom, 600);

    // Left null if the window has no toolbar, which the next line turns into a failure.
    HWND toolbar = nullptr;
    EnumChildWindows(w, findToolbar, reinterpret_cast<LPARAM>(&toolbar));
    ASSERT_NE(toolbar, nullptr);
    // 53, separator, 55, separator, 56, 57, separator and the three tools.
    EXPECT_EQ(test_support::AnswerOf(toolbar, TB_BUTTONCOUNT), 10);
    // Indices start at 0, so with ten buttons the third tool at index 9 is the last button.
    EXPECT_EQ(test_support::AnswerOf(toolbar, TB_COMMANDTOINDEX, IDM_FIRST_TOOL + 2), 9);
    // TB_COMMANDTOINDEX gives -1 for a command that has no button.
    EXPECT_EQ(test_support::AnswerOf(toolbar, TB_COMMANDTOINDEX, IDM_TOOLBAR_SCRIPTING_HELP),
              -1); // no help file beside the program

    // "Always on top" from the menu, twice; the toolbar toggle follows.
    PostMessageW(w, WM_COMMAND, MAKEWPARAM(IDM_MENU_ALWAYS_ON_TOP, 0), 0);
    // The window style changes asynchronously after the posted command, hence the polling. The
    // check state of the toolbar button is then read at once.
    EXPECT_TRUE(waitFor([&] { return topmost(w); }));
    EXPECT_EQ(test_support::AnswerOf(toolbar, TB_ISBUTTONCHECKED, IDM_ALWAYS_ON_TOP), TRUE);
    // The same command a second time switches topmost off again.
    PostMessageW(w, WM_COMMAND, MAKEWPARAM(IDM_MENU_ALWAYS_ON_TOP, 0), 0);
    EXPECT_TRUE(waitFor([&] { return !topmost(w); }));
    EXPECT_EQ(test_support::AnswerOf(toolbar, TB_ISBUTTONCHECKED, IDM_ALWAYS_ON_TOP), FALSE);

    // Exit ends the program at once and writes no position back.
    SetWindowPos(w, nullptr, 120, 90, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    // Position saving is on and the window was just moved, so an unchanged file proves that Exit
    // skips the write-back.
    PostMessageW(w, WM_COMMAND, MAKEWPARAM(IDM_EXIT, 0), 0);
    EXPECT_EQ(c.waitExit(), 0u);
    // The comparison is byte for byte, so even a rewrite with the same values would fail.
    EXPECT_EQ(folder.read(L"Velquin.ini"), ini);
}

// The fault is caused from outside in a real running copy. The box must appear on the faulting
// thread and the process must still end with 0 once the box is answered.
TEST(VelquinProcess, FaultOnAWorkerThreadShowsProgramerrorAndEndsWithZero) {
    // A folder of its own: the rescue file goes beside the program.
    TestFolder folder;
    const std::wstring exe = folder.path() + L"Velquin.exe";
    ASSERT_TRUE(CopyFileW(velquin.c_str(), exe.c_str(), FALSE));
    Child c;
    ASSERT_TRUE(c.start(exe));
    // The remote thread is only started once the program runs its window, so its handler is in
    // place.
    ASSERT_NE(waitForWindow(c.pi.dwProcessId, L"Scripting Velquin"), nullptr);
    // A new thread of the running program that starts at an invalid address.
    HANDLE t = CreateRemoteThread(c.pi.hProcess, nullptr, 0, reinterpret_cast<LPTHREAD_START_ROUTINE>(0x10), nullptr, 0,
                                  nullptr);
    ASSERT_NE(t, nullptr);
    // The handler's box has its own title, separate from the main window's.
    HWND box = waitForWindow(c.pi.dwProcessId, L"Programerror");
    ASSERT_NE(box, nullptr);
    // The box belongs to the faulting thread, not to the main thread.
    DWORD boxThread = GetWindowThreadProcessId(box, nullptr);
    // GetThreadId on the remote thread handle gives the ID of the faulting thread inside the
    // child.
    EXPECT_EQ(boxThread, GetThreadId(t));
    BoxContent content = readBox(box);
    // Compared exactly, including the blank before the final period and the CRLF pairs.
    EXPECT_EQ(
        content.text,
        L"An error occured.\r\n\r\nDescription:\r\nInvalid memory access\r\n\r\nThe program execution terminated .");
    // The box shows no icon.
    EXPECT_FALSE(content.icon);
    // Answering the box is what lets the handler end the process.
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(c.waitExit(), 0u);
    CloseHandle(t);
    // No "Recorder" page without "Recorder.exe": an empty text rescued.
    EXPECT_EQ(folder.read(L"Panic.sav"), "\r\n");
}

// Each case starts a fresh fault child with one argument and compares the description line in its
// box. "Division by zero " keeps its trailing blank, and the match is exact.
TEST(VelquinProcess, FaultCodesChooseTheirDescription) {
    const struct {
        const wchar_t* arg;
        const wchar_t* description;
    } cases[] = {
        {L"E0001234", L"Unknown error code"},
        {L"C0000094", L"Division by zero "},
        {L"stack", L"Stack overflow"},
    };
    // A child per case: each fault ends its process.
    for (const auto& k : cases) {
        Child c;
        ASSERT_TRUE(c.start(faultChild, k.arg));
        HWND box = waitForWindow(c.pi.dwProcessId, L"Programerror");
        // The argument is streamed into the message, so a failure names its case.
        ASSERT_NE(box, nullptr) << k.arg;
        EXPECT_EQ(readBox(box).text, std::wstring(L"An error occured.\r\n\r\nDescription:\r\n") + k.description +
                                         L"\r\n\r\nThe program execution terminated .")
            << k.arg;
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        EXPECT_EQ(c.waitExit(), 0u) << k.arg;
    }
}

// A fault inside any window procedure of the program reaches the handler like
// a fault anywhere else: the system's callback dispatcher would drop it. One
// case per kind of procedure, the system's controls among them (see the child).
TEST(VelquinProcess, FaultInsideAWindowProcedureShowsProgramerrorAndEndsWithZero) {
    // Each name is passed to the window fault child, which chooses from it the procedure to fault
    // in.
    const struct {
        const wchar_t* window;
        bool apiPage; // the splitter is on the "Scripting API" page only
    } cases[] = {
        {L"posted", false},      {L"sent", false},      {L"editor", false},  {L"tree", false},
        {L"tab", false},         {L"statusbar", false}, {L"toolbar", false}, {L"tooltip", false},
        {L"button", false},      {L"field", false},     {L"label", false},   {L"combobox", false},
        {L"progressbar", false}, {L"container", false}, {L"splitter", true}, {L"inputbox", false},
    };
    // Each case on its own, so one that fails does not hide the others.
    auto faultIn = [](const wchar_t* window, bool apiPage) {
        // Every failure inside the lambda carries the case name.
        SCOPED_TRACE(Utf8(window));
        TestFolder folder;
        // Only the file's presence counts; as the Recorder page test below shows, that page exists
        // only with "Recorder.exe" beside the program.
        folder.write(L"Recorder.exe", "MZ");
        if (apiPage) {
            // The splitter case needs the "Scripting API" page. It gets a good type library, and a
            // settings key names the folder that holds it.
            ASSERT_TRUE(CopyFileW(WindowsPath(STANDIN_FIXTURE_DIR "/sapfewse.ocx").c_str(),
                                  (folder.path() + L"sapfewse.ocx").c_str(), FALSE));
            folder.write(L"Velquin.ini", "[ProgramConfiguration]\r\nsapfewse=" + Utf8(folder.path()) + "\r\n");
        }
        const std::wstring exe = folder.path() + L"window_fault_child.exe";
        // The child is copied so that its rescue file and settings lie in this case's folder.
        ASSERT_TRUE(CopyFileW(WindowsPath(WINDOW_FAULT_CHILD_EXE).c_str(), exe.c_str(), FALSE));
        Child c;
        ASSERT_TRUE(c.start(exe, window));
        HWND box = nullptr;
        // Stops on the box, on the child's end, or after 1000 waits of 20 ms, about 20 seconds.
        for (int i = 0; i < 1000 && !box && WaitForSingleObject(c.pi.hProcess, 20) == WAIT_TIMEOUT; ++i) {
            box = ShownWindowOf(c.pi.dwProcessId, L"Programerror");
        }
        // On failure waitExit(0) adds the exit code of a child that ended without a box, or 0xDEAD
        // if it is still running.
        ASSERT_NE(box, nullptr) << "ended with " << c.waitExit(0);
        EXPECT_EQ(readBox(box).text, L"An error occured.\r\n\r\nDescription:\r\nInvalid memory access\r\n\r\n"
                                     L"The program execution terminated .");
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        EXPECT_EQ(c.waitExit(), 0u);
        // The rescue file holds a CRLF followed by the text the child registered.
        EXPECT_EQ(folder.read(L"Panic.sav"), "\r\nRescued from the window");
    };
    for (const auto& k : cases) faultIn(k.window, k.apiPage);
}

// Input and result of one search: `id` is the control ID, `cls` an optional class name that must
// also match (nullptr: any class), and `found` stays null until a match.
struct ChildSearch {
    int id;
    const wchar_t* cls;
    HWND found;
};

// Returning FALSE stops EnumChildWindows at the first match. Because all descendants are visited,
// controls on inner pages are found too.
BOOL CALLBACK matchChild(HWND h, LPARAM p) {
    auto* s = reinterpret_cast<ChildSearch*>(p);
    wchar_t cls[64] = {};
    GetClassNameW(h, cls, 64);
    if (GetDlgCtrlID(h) == s->id && (!s->cls || lstrcmpiW(cls, s->cls) == 0)) {
        s->found = h;
        return FALSE;
    }
    return TRUE;
}

// A control of another process's window, by its number.
HWND childById(HWND window, int id, const wchar_t* cls = nullptr) {
    // `found` starts null, so no match gives nullptr.
    ChildSearch s{id, cls, nullptr};
    EnumChildWindows(window, matchChild, reinterpret_cast<LPARAM>(&s));
    return s.found;
}

// The tab titles of another process's tab control, read through memory of that
// process. A message the control does not answer ends the list with its name.
std::vector<std::wstring> tabTitles(HWND tab, DWORD pid) {
    std::vector<std::wstring> titles;
    // TCM_GETITEMW writes into the caller's address space, so the item and its text buffer must
    // live inside the tab control's process. That is why reading and writing its memory is
    // requested.
    HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
    if (!process) return titles;
    // Room for 256 wide characters, matching cchTextMax below.
    const SIZE_T textBytes = 256 * sizeof(wchar_t);
    // A single block holds the TCITEMW first and the text buffer right after it.
    auto* remote = static_cast<char*>(
        VirtualAllocEx(process, nullptr, sizeof(TCITEMW) + textBytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    const std::optional<LRESULT> count = test_support::AnswerOf(tab, TCM_GETITEMCOUNT);
    // Without a count the loop runs zero times, so the list holds only this note.
    if (!count) titles.push_back(L"(no answer to TCM_GETITEMCOUNT)");
    // A failed allocation also skips the loop, which gives an empty list.
    for (int i = 0; remote && i < count.value_or(0); ++i) {
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        // The text pointer points into the other process's memory, not into this one's.
        item.pszText = reinterpret_cast<wchar_t*>(remote + sizeof(TCITEMW));
        item.cchTextMax = 256;
        wchar_t text[256] = {};
        // The item and a zeroed text buffer are written before each query, so an earlier title
        // cannot show through a shorter one.
        WriteProcessMemory(process, remote, &item, sizeof item, nullptr);
        WriteProcessMemory(process, remote + sizeof(TCITEMW), text, textBytes, nullptr);
        // Only a missing answer stops the list. An answer of zero still lets the buffer be read.
        if (!test_support::AnswerOf(tab, TCM_GETITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(remote))) {
            titles.push_back(L"(no answer to TCM_GETITEM)");
            break;
        }
        // Only the text part is read back; a failed read leaves the zeroed local buffer, which
        // gives an empty title.
        ReadProcessMemory(process, remote + sizeof(TCITEMW), text, textBytes, nullptr);
        titles.push_back(text);
    }
    // Freed only when allocated; the process handle is closed in every case after it was opened.
    if (remote) VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    CloseHandle(process);
    return titles;
}

// Program copies with and without "Recorder.exe" beside them (any small program of
// the build), read from outside: the tabs in their order and the page's controls.
TEST(VelquinProcess, RecorderPageOnlyBesideTheRecorderProgram) {
    // The tab titles are expected in order: with Recorder.exe, "Recorder" is second; without it,
    // the other six keep their order.
    const struct {
        const char* name;
        bool recorder;
        std::vector<std::wstring> tabs;
    } cases[] = {
        {"with Recorder.exe",
         true,
         {L"Analyzer", L"Recorder", L"Composer", L"Comparator", L"DumpState", L"Customizing", L"Notes"}},
        {"without", false, {L"Analyzer", L"Composer", L"Comparator", L"DumpState", L"Customizing", L"Notes"}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        TestFolder folder;
        const std::wstring exe = folder.path() + L"Velquin.exe";
        ASSERT_TRUE(CopyFileW(velquin.c_str(), exe.c_str(), FALSE));
        // Any runnable program of the build serves as "Recorder.exe"; the fault child is used
        // here.
        if (k.recorder) {
            ASSERT_TRUE(CopyFileW(faultChild.c_str(), (folder.path() + L"Recorder.exe").c_str(), FALSE));
        }
        Child c;
        ASSERT_TRUE(c.start(exe));
        HWND w = waitForWindow(c.pi.dwProcessId, L"Scripting Velquin");
        ASSERT_NE(w, nullptr);
        HWND tab = childById(w, IDC_PANEL, WC_TABCONTROLW);
        ASSERT_NE(tab, nullptr);
        EXPECT_EQ(tabTitles(tab, c.pi.dwProcessId), k.tabs);
        // Each recorder control must exist exactly when Recorder.exe does. The ID is streamed so a
        // failure names the control.
        for (int id : {IDC_REC_CLEAR_BUTTON, IDC_PLAYBACK_BUTTON, IDC_SESSION_COMBO, IDC_RECORDER_EDITOR,
                       IDC_LANG_VBSCRIPT_BUTTON, IDC_LANG_POWERSHELL_BUTTON, IDC_REC_SNIPPET_COMBO,
                       IDC_AMSI_SCAN_BUTTON, IDC_RECORDER_PROGRESS})
            EXPECT_EQ(childById(w, id) != nullptr, k.recorder) << id;
        // The recorder editor must also be a Scintilla control, not just any control with that ID.
        HWND scintilla = childById(w, IDC_RECORDER_EDITOR, L"Scintilla");
        if (k.recorder) {
            ASSERT_NE(scintilla, nullptr);
            // The default language is PowerShell, not PowerShell Core.
            EXPECT_EQ(test_support::AnswerOf(childById(w, IDC_LANG_POWERSHELL_BUTTON), BM_GETCHECK), BST_CHECKED);
            EXPECT_EQ(test_support::AnswerOf(childById(w, IDC_LANG_POWERSHELL_CORE_BUTTON), BM_GETCHECK),
                      BST_UNCHECKED);
        }
        // The Customizing page in both: start values of its options.
        EXPECT_EQ(test_support::AnswerOf(childById(w, IDC_ADD_STANDARD_CODE_CHECK), BM_GETCHECK), BST_CHECKED);
        EXPECT_EQ(test_support::AnswerOf(childById(w, IDC_POWERSHELL_MINIMIZED_CHECK), BM_GETCHECK), BST_CHECKED);
        EXPECT_EQ(test_support::AnswerOf(childById(w, IDC_DELETE_TEMP_FILES_CHECK), BM_GETCHECK), BST_UNCHECKED);
        PostMessageW(w, WM_CLOSE, 0, 0);
        EXPECT_EQ(c.waitExit(), 0u);
    }
}

// A snippets file that does not parse: one box before the window, then the start goes on.
TEST(VelquinProcess, MalformedSnippetsFileShowsItsBoxAndTheProgramStarts) {
    TestFolder folder;
    const std::wstring exe = folder.path() + L"Velquin.exe";
    ASSERT_TRUE(CopyFileW(velquin.c_str(), exe.c_str(), FALSE));
    // The second <s> is never closed, so the parser meets "</snippets>" while that tag is still
    // open.
    folder.write(L"Snippets.xml", "<snippets>\n  <s><title>x</title>\n  <s>\n</snippets>");
    Child c;
    ASSERT_TRUE(c.start(exe));
    // The box shows before the main window, so it is looked for first.
    HWND box = waitForWindow(c.pi.dwProcessId, L"XML error in snippets.xml");
    ASSERT_NE(box, nullptr);
    BoxContent content = readBox(box);
    // The text is the parser's message followed by the line and position of the error.
    EXPECT_EQ(content.text, L"mismatched tag\r\nError in line 4 at position 3");
    EXPECT_FALSE(content.icon);
    // Only after this answer does the start go on to open the main window.
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    HWND w = waitForWindow(c.pi.dwProcessId, L"Scripting Velquin");
    ASSERT_NE(w, nullptr);
    PostMessageW(w, WM_CLOSE, 0, 0);
    EXPECT_EQ(c.waitExit(), 0u);
}

// A damaged "sapfewse.ocx" in the SAP GUI folder: the library is described in
// a child process, so whatever the file holds, the program opens its window,
// with the "Scripting API" page only when the library could be described.
TEST(VelquinProcess, DamagedTypeLibraryAtStartUpStillOpensTheWindow) {
    // The good library is read from a copy so the damaged forms below can be built from its bytes.
    TestFolder source;
    ASSERT_TRUE(CopyFileW(WindowsPath(STANDIN_FIXTURE_DIR "/sapfewse.ocx").c_str(),
                          (source.path() + L"sapfewse.ocx").c_str(), FALSE));
    const std::string good = source.read(L"sapfewse.ocx");
    // At least 1024 bytes, so offsets 0x10 to 0x4F, the half-length cut and the overwrite all fall
    // inside the file.
    ASSERT_GT(good.size(), 1024u);
    std::string overwritten = good;
    for (size_t at = 0x10; at < 0x50; ++at) overwritten[at] = '\xff'; // the header's counts and offsets
    const struct {
        const char* what;
        std::string bytes;
        bool listed;
    } cases[] = {
        {"good", good, true},
        {"cut in half", good.substr(0, good.size() / 2), false},
        {"header overwritten", overwritten, false},
        {"empty", "", false},
    };
    // A fresh folder per case, so a library from one case cannot serve the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestFolder folder;
        const std::wstring exe = folder.path() + L"Velquin.exe";
        ASSERT_TRUE(CopyFileW(velquin.c_str(), exe.c_str(), FALSE));
        // The SAP GUI folder with blanks in its name, as under "Program Files".
        folder.write(L"SAP GUI\\sapfewse.ocx", c.bytes);
        // folder.path() ends with a separator, as its use with file names shows, so the key names
        // the "SAP GUI" folder inside the test folder.
        folder.write(L"Velquin.ini", "[ProgramConfiguration]\r\nsapfewse=" + Utf8(folder.path()) + "SAP GUI\r\n");
        Child child;
        ASSERT_TRUE(child.start(exe));
        HWND w = waitForWindow(child.pi.dwProcessId, L"Scripting Velquin");
        ASSERT_NE(w, nullptr);
        HWND tab = childById(w, IDC_PANEL, WC_TABCONTROLW);
        ASSERT_NE(tab, nullptr);
        const std::vector<std::wstring> tabs = tabTitles(tab, child.pi.dwProcessId);
        // Only the good library yields the page. For every damaged form the window must still
        // open, and then without it.
        EXPECT_EQ(std::find(tabs.begin(), tabs.end(), L"Scripting API") != tabs.end(), c.listed);
        PostMessageW(w, WM_CLOSE, 0, 0);
        EXPECT_EQ(child.waitExit(), 0u);
    }
}

// A real click on the close box of another process's window: the point where the
// window itself reports its close box. Empty when clicked, otherwise why not.
std::string clickCloseBox(HWND w) {
    // The caption is probed leftwards from the right edge at mid-caption height in 2-pixel steps,
    // up to three caption heights. The window itself answers WM_NCHITTEST, and the first point it
    // reports as HTCLOSE is clicked.
    RECT r{};
    GetWindowRect(w, &r);
    // The frame width is the sizing frame plus the padded border, which is where the caption
    // buttons begin.
    const int frame = GetSystemMetrics(SM_CXSIZEFRAME) + GetSystemMetrics(SM_CXPADDEDBORDER);
    const int caption = GetSystemMetrics(SM_CYCAPTION);
    for (int dx = frame + 2; dx < frame + 3 * caption; dx += 2) {
        POINT p{r.right - dx, r.top + frame + caption / 2};
        const std::optional<LRESULT> hit = test_support::AnswerOf(w, WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y));
        // An empty optional means the window did not answer the hit test at all.
        if (!hit) return "the window did not answer where its close box is";
        if (*hit != HTCLOSE) continue;
        // Says so when a window of any process lies above the close box.
        return test_support::ClickAt(w, p);
    }
    return "the window reports no close box";
}

// What a program that was asked to close was doing when it had not ended: the
// state of its window's thread and the windows it shows.
std::string stillRunning(HWND w) {
    // cbSize must be set before GetGUIThreadInfo; if the call fails, the flags stay zero.
    GUITHREADINFO info{sizeof info};
    GetGUIThreadInfo(GetWindowThreadProcessId(w, nullptr), &info);
    POINT cursor{};
    GetCursorPos(&cursor);
    // The text names the thread's menu and move-or-size modes, its active and capture windows, the
    // foreground window and what lies under the pointer: the usual things that keep a close from
    // finishing.
    std::string text = "the program still runs; in its window's thread: menu mode " +
                       std::to_string((info.flags & GUI_INMENUMODE) != 0) + ", moving or sizing " +
                       std::to_string((info.flags & GUI_INMOVESIZE) != 0) + ", active " +
                       test_support::NameOf(info.hwndActive) + ", capture " + test_support::NameOf(info.hwndCapture) +
                       "; foreground " + test_support::NameOf(GetForegroundWindow()) + "; the pointer at " +
                       std::to_string(cursor.x) + "," + std::to_string(cursor.y) + " over " +
                       test_support::NameOf(WindowFromPoint(cursor));
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    // Walks every top-level window in z-order and lists the visible ones of the same process, such
    // as a box that is still waiting for an answer.
    for (HWND h = GetTopWindow(nullptr); h; h = GetWindow(h, GW_HWNDNEXT)) {
        DWORD owner = 0;
        GetWindowThreadProcessId(h, &owner);
        if (owner == pid && h != w && IsWindowVisible(h)) text += "; it shows " + test_support::NameOf(h);
    }
    return text;
}

// Closing window 0 through the system's close runs the clean-up; "E&xit" does not.
TEST(VelquinProcess, SystemCloseCleansUpAndExitDoesNot) {
    // Three ways go through the system close and one through the menu's Exit. `cleaned` says
    // whether the script files are deleted, `positionWritten` whether the settings file is
    // rewritten.
    enum Way { CloseBox, AltF4, CloseCommand, Exit };
    const struct {
        const char* name;
        Way way;
        int windowPosSave;
        bool cleaned, positionWritten;
    } cases[] = {
        {"close box", CloseBox, 1, true, true},
        {"Alt+F4", AltF4, 1, true, true},
        {"close without WindowPosSave", CloseCommand, 0, true, false},
        {"Exit", Exit, 1, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // `folder` holds the program; `temp` is the folder entered in the program's temp path
        // field. The clean-up must reach both.
        TestFolder folder, temp;
        const std::wstring exe = folder.path() + L"Velquin.exe";
        ASSERT_TRUE(CopyFileW(velquin.c_str(), exe.c_str(), FALSE));
        const std::string ini = "[ProgramConfiguration]\r\nWindowPosX=40\r\nWindowPosY=30\r\nWindowPosWidth=700\r\n"
                                "WindowPosHeight=600\r\nWindowPosSave=" +
                                std::to_string(c.windowPosSave) + "\r\n";
        folder.write(L"Velquin.ini", ini);
        // The same four files in both folders; "Notes.txt" is never to be deleted.
        for (const TestFolder* f : {&folder, &temp})
            for (const wchar_t* name :
                 {L"Velquin_RunScript.vbs", L"Velquin_EditScript.ps1", L"Velquin_RunScript.ps1", L"Notes.txt"})
                f->write(name, "x");
        // A script host still holding its file: that one stays.
        HANDLE held = CreateFileW((folder.path() + L"Velquin_RunScript.ps1").c_str(), GENERIC_READ, FILE_SHARE_READ,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);

        Child child;
        ASSERT_TRUE(child.start(exe));
        HWND w = waitForWindow(child.pi.dwProcessId, L"Scripting Velquin");
        ASSERT_NE(w, nullptr);
        HWND field = childById(w, IDC_TEMP_PATH_FIELD), check = childById(w, IDC_DELETE_TEMP_FILES_CHECK);
        ASSERT_NE(field, nullptr);
        ASSERT_NE(check, nullptr);
        // The path is padded with blanks, and the expectations below still require the clean-up to
        // find the folder.
        const std::wstring tempField = L" " + temp.path() + L" ";
        ASSERT_TRUE(test_support::AnswerOf(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(tempField.c_str())));
        // The option is set directly on the control, so the program reads it only when it closes.
        ASSERT_TRUE(test_support::AnswerOf(check, BM_SETCHECK, BST_CHECKED));
        // A new position, so a write-back shows 120,90 instead of the 40,30 that was read.
        SetWindowPos(w, nullptr, 120, 90, 0, 0, SWP_NOSIZE | SWP_NOZORDER);

        switch (c.way) {
        case CloseBox:
            // An empty text means the real click happened; otherwise the reason is the failure
            // message.
            ASSERT_EQ(clickCloseBox(w), "");
            break;
        case AltF4:
            ASSERT_EQ(test_support::PressKeysOn(w, {VK_MENU, VK_F4}), "");
            break;
        case CloseCommand:
            // The close command posted without input, for the case where position saving is off.
            PostMessageW(w, WM_SYSCOMMAND, SC_CLOSE, 0);
            break;
        case Exit:
            PostMessageW(w, WM_COMMAND, MAKEWPARAM(IDM_EXIT, 0), 0);
            break;
        }
        const DWORD exitCode = child.waitExit();
        // On a timeout the failure message tells what the program was doing instead of ending.
        EXPECT_EQ(exitCode, 0u) << (exitCode == 0xDEAD ? stillRunning(w) : "");
        // The handle is closed only after the program ended, so the clean-up ran while the file
        // was held.
        CloseHandle(held);

        for (const TestFolder* f : {&folder, &temp}) {
            // EXPECT_NE against `cleaned`: the file is gone when clean-up ran and still there
            // otherwise.
            EXPECT_NE(f->exists(L"Velquin_RunScript.vbs"), c.cleaned);
            EXPECT_NE(f->exists(L"Velquin_EditScript.ps1"), c.cleaned);
            EXPECT_TRUE(f->exists(L"Notes.txt"));
        }
        // The held copy survives the clean-up, while its unheld twin in `temp` is deleted.
        EXPECT_TRUE(folder.exists(L"Velquin_RunScript.ps1"));
        EXPECT_NE(temp.exists(L"Velquin_RunScript.ps1"), c.cleaned);
        const std::string after = folder.read(L"Velquin.ini");
        if (c.positionWritten) {
            // The write-back writes "Key = value" lines with blanks around the equals sign, unlike
            // the file as the test wrote it.
            EXPECT_NE(after.find("WindowPosX = 120\r\n"), std::string::npos) << after;
            EXPECT_NE(after.find("WindowPosY = 90\r\n"), std::string::npos) << after;
            EXPECT_NE(after.find("WindowPosWidth = 700\r\n"), std::string::npos) << after;
        } else {
            // Without a write-back the file stays byte for byte as written.
            EXPECT_EQ(after, ini);
        }
    }
}

// A number the write-back left in the file; false when the key is not there.
bool savedNumber(const std::string& ini, const char* key, long long& value) {
    // The leading CRLF and the " = " after the key keep a key from matching inside another one,
    // such as one that ends or starts with the same letters. A key on the file's very first line
    // is not found.
    const std::string line = std::string("\r\n") + key + " = ";
    const size_t at = ini.find(line);
    if (at == std::string::npos) return false;
    // Reads digits up to the first non-digit. For "\r\nWindowPosX = 120\r\n" this gives 120. A
    // value too large for long long is clamped by strtoll.
    value = std::strtoll(ini.c_str() + at + line.size(), nullptr, 10);
    return true;
}

// A position or size at the ends of the integers (or beyond them) still opens the
// window on the screen at a size it can show, and the close writes back what was shown.
TEST(VelquinProcess, PositionAndSizeAtTheIntegerLimits) {
    const char *const Max = "2147483647", *const Min = "-2147483648", *const Beyond = "100000000000000000000",
                      *const BeyondNegative = "-100000000000000000000";
    // AsWritten: the client size equals the settings. OfAMissingKey: 800 by 800, as without a
    // settings file. Largest: the outer frame at the system's largest track size. AnyShown: no
    // size check.
    enum Size { AsWritten, OfAMissingKey, Largest, AnyShown };
    const struct {
        const char* name;
        const char *x, *y, *width, *height;
        const char* place; // where the outer top left corner is; nullptr: anywhere on the work area
        Size size;
    } cases[] = {
        {"as the user left it", "100", "50", "900", "700", "100,50", AsWritten},
        {"largest position", Max, Max, "700", "600", nullptr, AsWritten},
        {"smallest position", Min, Min, "700", "600", nullptr, AsWritten},
        {"position beyond the integers", Beyond, Beyond, "700", "600", nullptr, AsWritten},
        {"negative position beyond the integers", BeyondNegative, BeyondNegative, "700", "600", nullptr, AsWritten},
        {"largest size", "40", "30", Max, Max, "40,30", Largest},
        {"size beyond the integers", "40", "30", Beyond, Beyond, "40,30", Largest},
        {"smallest size", "40", "30", Min, Min, "40,30", OfAMissingKey},
        {"negative size beyond the integers", "40", "30", BeyondNegative, BeyondNegative, "40,30", OfAMissingKey},
        {"negative size", "40", "30", "-8", "-8", "40,30", OfAMissingKey},
        {"zero size", "40", "30", "0", "0", "40,30", AnyShown},
        {"everything largest", Max, Max, Max, Max, nullptr, Largest},
        {"everything smallest", Min, Min, Min, Min, nullptr, OfAMissingKey},
    };
    RECT work{};
    // All positions are checked against the work area, which leaves out the taskbar.
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestFolder folder;
        const std::wstring exe = folder.path() + L"Velquin.exe";
        ASSERT_TRUE(CopyFileW(velquin.c_str(), exe.c_str(), FALSE));
        folder.write(L"Velquin.ini", std::string("[ProgramConfiguration]\r\nWindowPosSave=1\r\nWindowPosX=") + c.x +
                                         "\r\nWindowPosY=" + c.y + "\r\nWindowPosWidth=" + c.width +
                                         "\r\nWindowPosHeight=" + c.height + "\r\n");
        Child child;
        ASSERT_TRUE(child.start(exe));
        HWND w = waitForWindow(child.pi.dwProcessId, L"Scripting Velquin");
        ASSERT_NE(w, nullptr);
        RECT outer{}, inner{};
        GetWindowRect(w, &outer);
        GetClientRect(w, &inner);
        // Widened to 64 bits, so the differences of coordinates near the integer limits cannot
        // overflow.
        const LONGLONG outerWidth = LONGLONG{outer.right} - outer.left,
                       outerHeight = LONGLONG{outer.bottom} - outer.top;
        const std::string place = std::to_string(outer.left) + "," + std::to_string(outer.top),
                          size = std::to_string(inner.right) + "x" + std::to_string(inner.bottom);
        SCOPED_TRACE(place + " " + size);

        // Its top left corner, with the caption, on the work area; a frame the system can show.
        EXPECT_TRUE(outer.left >= work.left && outer.left < work.right);
        EXPECT_TRUE(outer.top >= work.top && outer.top < work.bottom);
        EXPECT_GE(outerWidth, GetSystemMetrics(SM_CXMINTRACK));
        EXPECT_LE(outerWidth, GetSystemMetrics(SM_CXMAXTRACK));
        EXPECT_GE(outerHeight, GetSystemMetrics(SM_CYMINTRACK));
        EXPECT_LE(outerHeight, GetSystemMetrics(SM_CYMAXTRACK));
        // The client area may be empty but never negative.
        EXPECT_GE(inner.right, 0);
        EXPECT_GE(inner.bottom, 0);
        // Cases with a fixed place keep their written position; the others only have to land on
        // the work area.
        if (c.place) {
            EXPECT_EQ(place, c.place);
        }
        switch (c.size) {
        case AsWritten:
            EXPECT_EQ(size, std::string(c.width) + "x" + c.height);
            break;
        case OfAMissingKey:
            EXPECT_EQ(size, "800x800");
            break;
        case Largest:
            EXPECT_EQ(outerWidth, GetSystemMetrics(SM_CXMAXTRACK));
            EXPECT_EQ(outerHeight, GetSystemMetrics(SM_CYMAXTRACK));
            break;
        case AnyShown:
            break;
        }

        // With position saving on, the system close runs the write-back.
        PostMessageW(w, WM_SYSCOMMAND, SC_CLOSE, 0);
        EXPECT_EQ(child.waitExit(), 0u);
        const std::string after = folder.read(L"Velquin.ini");
        long long x = 0, y = 0, width = 0, height = 0;
        // All four keys must be present; otherwise the whole file is printed.
        ASSERT_TRUE(savedNumber(after, "WindowPosX", x) && savedNumber(after, "WindowPosY", y) &&
                    savedNumber(after, "WindowPosWidth", width) && savedNumber(after, "WindowPosHeight", height))
            << after;
        // The write-back must record what was shown, not what was read, so out-of-range values
        // never come back into the file.
        EXPECT_EQ(std::to_string(x) + "," + std::to_string(y), place);
        EXPECT_EQ(std::to_string(width) + "x" + std::to_string(height), size);
    }
}

} // namespace
