// Velquin.exe as a process of its own with a type library as "sapfewse.ocx":
// the "Scripting API" trees read from outside, and the About window opened
// and closed while the program goes on running.
#include "app/ApiList.h"
#include "app/Ids.h"
#include "testsupport/ProcessWindows.h"
#include "testsupport/RealInput.h"
#include "testsupport/TestFolder.h"
#include "typelib/TypeLibInfo.h"
#include "typelib/tests/TestLibraryBuilder.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

// What the tree shows of an item: its level, its text, and whether it has an image.
struct Shown {
    int level;
    std::wstring text;
    bool image;
    bool operator==(const Shown& o) const { return level == o.level && text == o.text && image == o.image; }
};

void PrintTo(const Shown& s, std::ostream* os) {
    std::string text;
    for (wchar_t c : s.text) text += c < 128 ? static_cast<char>(c) : '?';
    *os << "{" << s.level << ", \"" << text << "\", " << (s.image ? "image" : "none") << "}";
}

std::wstring windowsPath(const char* unixPath) {
    std::wstring w = L"Z:";
    for (const char* p = unixPath; *p; ++p) w += *p == '/' ? L'\\' : static_cast<wchar_t>(*p);
    return w;
}

bool waitFor(const std::function<bool()>& condition, DWORD ms = 20000) {
    for (DWORD waited = 0; waited < ms; waited += 20) {
        if (condition()) return true;
        Sleep(20);
    }
    return condition();
}

struct Search {
    DWORD pid;
    const wchar_t* title;
    std::vector<HWND> found;
};

BOOL CALLBACK matchWindow(HWND h, LPARAM p) {
    auto* s = reinterpret_cast<Search*>(p);
    DWORD pid = 0;
    GetWindowThreadProcessId(h, &pid);
    wchar_t text[256] = {};
    GetWindowTextW(h, text, 256);
    if (pid == s->pid && IsWindowVisible(h) && wcscmp(text, s->title) == 0) s->found.push_back(h);
    return TRUE;
}

std::vector<HWND> windowsOf(DWORD pid, const wchar_t* title) {
    Search s{pid, title, {}};
    EnumWindows(matchWindow, reinterpret_cast<LPARAM>(&s));
    return s.found;
}

struct FindChild {
    int id;
    HWND found;
};

BOOL CALLBACK findChild(HWND h, LPARAM p) {
    auto* f = reinterpret_cast<FindChild*>(p);
    if (GetDlgCtrlID(h) != f->id) return TRUE;
    f->found = h;
    return FALSE;
}

HWND descendant(HWND top, int id) {
    FindChild f{id, nullptr};
    EnumChildWindows(top, findChild, reinterpret_cast<LPARAM>(&f));
    return f.found;
}

// A tree view of another process, read through memory of that process.
class RemoteTree {
public:
    RemoteTree(HWND tree, HANDLE process) : tree_(tree), process_(process) {
        remote_ = VirtualAllocEx(process_, nullptr, sizeof(TVITEMW) + TextSize * sizeof(wchar_t),
                                 MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    }
    ~RemoteTree() {
        if (remote_) VirtualFreeEx(process_, remote_, 0, MEM_RELEASE);
    }

    std::vector<Shown> items() {
        std::vector<Shown> all;
        if (remote_) walk(next(nullptr, TVGN_ROOT), 0, all);
        if (unanswered_) all.push_back({0, unanswered_, false});
        return all;
    }

private:
    static constexpr size_t TextSize = 1024;

    // The item after `item`; nullptr at the end, and when the tree does not answer,
    // which then ends the list with its name.
    HTREEITEM next(HTREEITEM item, WPARAM how) {
        if (unanswered_) return nullptr;
        const std::optional<LRESULT> found =
            test_support::AnswerOf(tree_, TVM_GETNEXTITEM, how, reinterpret_cast<LPARAM>(item));
        if (!found) unanswered_ = L"(no answer to TVM_GETNEXTITEM)";
        return reinterpret_cast<HTREEITEM>(found.value_or(0));
    }

    void walk(HTREEITEM item, int level, std::vector<Shown>& all) {
        for (; item && !unanswered_; item = next(item, TVGN_NEXT)) {
            auto* text = reinterpret_cast<wchar_t*>(static_cast<char*>(remote_) + sizeof(TVITEMW));
            TVITEMW tv{};
            tv.mask = TVIF_TEXT | TVIF_IMAGE;
            tv.hItem = item;
            tv.pszText = text;
            tv.cchTextMax = static_cast<int>(TextSize);
            WriteProcessMemory(process_, remote_, &tv, sizeof tv, nullptr);
            if (!test_support::AnswerOf(tree_, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(remote_))) {
                unanswered_ = L"(no answer to TVM_GETITEM)";
                return;
            }
            ReadProcessMemory(process_, remote_, &tv, sizeof tv, nullptr);
            std::wstring local(TextSize, L'\0');
            ReadProcessMemory(process_, text, local.data(), TextSize * sizeof(wchar_t), nullptr);
            local.resize(wcslen(local.c_str()));
            all.push_back({level, local, tv.iImage >= 0});
            walk(next(item, TVGN_CHILD), level + 1, all);
        }
    }

    HWND tree_;
    HANDLE process_;
    void* remote_ = nullptr;
    const wchar_t* unanswered_ = nullptr;
};

// A copy of the program beside its settings file, whose SAP GUI folder holds `library`.
class VelquinWithLibrary : public ::testing::Test {
protected:
    void start(const std::wstring& library) {
        ASSERT_TRUE(CopyFileW(library.c_str(), (sapgui.path() + L"sapfewse.ocx").c_str(), FALSE));
        ASSERT_TRUE(CopyFileW(windowsPath(VELQUIN_EXE).c_str(), (program.path() + L"Velquin.exe").c_str(), FALSE));
        program.write(L"Velquin.ini", Utf8(L"[ProgramConfiguration]\r\nsapfewse=" + sapgui.path() +
                                           L"\r\nWindowPosWidth=700\r\nWindowPosHeight=560\r\n"));
        STARTUPINFOW si{sizeof si};
        std::wstring exe = program.path() + L"Velquin.exe";
        std::wstring cmd = L"\"" + exe + L"\"";
        ASSERT_TRUE(CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
        ASSERT_TRUE(waitFor([&] { return !windowsOf(pi.dwProcessId, L"Scripting Velquin").empty(); }));
        main = windowsOf(pi.dwProcessId, L"Scripting Velquin").front();
    }

    std::vector<Shown> tree(int id) {
        HWND h = descendant(main, id);
        if (!h) return {};
        RemoteTree remote(h, pi.hProcess);
        return remote.items();
    }

    bool running() { return WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT; }

    // Returns once the program has handled everything posted to it before.
    void settle() {
        DWORD_PTR r = 0;
        SendMessageTimeoutW(main, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &r);
    }

    void TearDown() override {
        if (!pi.hProcess) return;
        if (running() && main) PostMessageW(main, WM_CLOSE, 0, 0);
        DWORD code = 99;
        if (WaitForSingleObject(pi.hProcess, 20000) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 99);
        GetExitCodeProcess(pi.hProcess, &code);
        EXPECT_EQ(code, 0u);
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
    }

    TestFolder program, sapgui;
    PROCESS_INFORMATION pi{};
    HWND main = nullptr;
};

TEST_F(VelquinWithLibrary, PageCasesLibraryTrees) {
    start(windowsPath(APICASES_TLB));
    // Get and Set of one member, an interface with and one without members, the
    // last type without members, an enumeration's constants.
    const std::vector<Shown> classes = {
        {0, L"Class Alpha (IAlpha)", true},
        {1, L"Method InvokeX() As Void", true},
        {1, L"Property Text As BStr", true},
        {1, L"Property TextField As BStr", true},
        {0, L"Class beta (IBeta)", true},
        {1, L"Property Get Text() As BStr", true},
        {1, L"Property Set Text([in]RHS As BStr) As Void", true},
        {0, L"Class Zeta (IZeta)", true},
        {1, L"Property Text As BStr", true},
        {0, L"Enumeration Shade", true},
        {1, L"Const Dark = 1", true},
        {1, L"Const Light = 0", true},
        {0, L"Interface IEmpty", false},
        {0, L"Interface IHelper", false},
        {1, L"Method Help() As hResult", true},
        {0, L"Interface ILast", false},
    };
    EXPECT_EQ(tree(IDC_API_CLASS_TREE), classes);
    // Text of class Zeta sorts after TextField of class Alpha: Text has two runs.
    // Interface members are not here.
    const std::vector<Shown> members = {
        {0, L"InvokeX", true},      {1, L"Alpha (IAlpha)", true}, {0, L"Text", true},      {1, L"Alpha (IAlpha)", true},
        {1, L"beta (IBeta)", true}, {1, L"beta (IBeta)", true},   {0, L"TextField", true}, {1, L"Alpha (IAlpha)", true},
        {0, L"Text", true},         {1, L"Zeta (IZeta)", true},
    };
    EXPECT_EQ(tree(IDC_API_MEMBER_TREE), members);
}

TEST_F(VelquinWithLibrary, OddCaseLibraryTrees) {
    const std::wstring library = program.path() + L"odd.tlb";
    std::string error;
    ASSERT_TRUE(testlib::WriteOddCaseLibrary(library, &error)) << error;
    // (Its ProgIDs need registry entries that other tests expect absent: the page's
    // ProgID runs are tested in-process.)
    start(library);

    // The seven IUnknown and IDispatch methods are gone; groups sort by their keys.
    const std::vector<Shown> classes = {
        {0, L"Class Circle (IShape)", true},
        {1, L"Method Move([in]dx As I4, [in]dy As I4) As Void", true},
        {1, L"Property Color As I4", true},
        {1, L"Property Get Item([in]Index As I4) As Variant", true},
        {1, L"Property Get Name() As BStr", true},
        {1, L"Property Label As BStr", true},
        {1, L"Property Set Item([in]Index As I4, [in]RHS As Variant) As Void", true},
        {1, L"Property Set Name([in]RHS As BStr) As Void", true},
        {1, L"Property Set Owner([in]RHS As IDispatch) As Void", true},
        {0, L"Class Lonely (IPlain)", true},
        {1, L"Const Greeting = Hello", true}, // a module's constants under a class: not in tree 204
        {1, L"Const MaxItems = 100", true},
        {1, L"Method Count([out]value As I4) As hResult", true},
        {1, L"Method Ping([in]times As I2) As hResult", true},
        {1, L"Method Twice([in]value As I4) As I4", true},
        {0, L"Enumeration Shade", true},
        {1, L"Const blFirst = 5", true},
        {1, L"Const blSecond = 6", true},
        {1, L"Const shDark = -1", true},
        {1, L"Const shLight = 0", true},
        {0, L"Interface IOddTypes", false},
        {1, L"Method Arrays([in]names As SafeArray) As SafeArray", true},
        {1, L"Method Errors([in]code Unknown) Unknown", true},
        {1, L"Method Flags([lcid]locale As I4, [out]result As BStr) As Void", true},
        {1,
         L"Method Options([opt]opt As Variant, [in]inOpt As Variant, [hasdefault]count As I4, [in]mode As I4, "
         L"plain As I2) As Bool",
         true},
        {1, L"Method Place([in]where As UserDefined) As UserDefined", true},
        {1, L"Method Pointers([in]ppDisp As IDispatch, [in]ppText As BStr, [out]pValue As I4) As Ptr", true},
    };
    EXPECT_EQ(tree(IDC_API_CLASS_TREE), classes);

    // Get and Set of one member under one name; the interface's methods are not here.
    const std::vector<Shown> members = {
        {0, L"Color", true},
        {1, L"Circle (IShape)", true},
        {0, L"Count", true},
        {1, L"Lonely (IPlain)", true},
        {0, L"Item", true},
        {1, L"Circle (IShape)", true},
        {1, L"Circle (IShape)", true},
        {0, L"Label", true},
        {1, L"Circle (IShape)", true},
        {0, L"Move", true},
        {1, L"Circle (IShape)", true},
        {0, L"Name", true},
        {1, L"Circle (IShape)", true},
        {1, L"Circle (IShape)", true},
        {0, L"Owner", true},
        {1, L"Circle (IShape)", true},
        {0, L"Ping", true},
        {1, L"Lonely (IPlain)", true},
        {0, L"Twice", true},
        {1, L"Lonely (IPlain)", true},
    };
    EXPECT_EQ(tree(IDC_API_MEMBER_TREE), members);
}

TEST_F(VelquinWithLibrary, StandInLibraryTreesAndTheAboutWindow) {
    const std::wstring library = windowsPath(STANDIN_FIXTURE_DIR) + L"\\sapfewse.ocx";
    start(library);

    // What the page's own rules make of the library's description, seen from outside.
    std::vector<ApiEntry> list = SplitTypeLibraryText(TypeLibInfo::DescribeTypeLibrary(library));
    SortApiListBySortKey(list);
    std::vector<Shown> classes;
    for (const ApiTreeItem& i : ApiClassTreeItems(list)) classes.push_back({i.level, i.text, i.image >= 0});
    SortApiListByMemberClassKey(list);
    std::vector<Shown> members;
    for (const ApiTreeItem& i : ApiMemberTreeItems(list)) members.push_back({i.level, i.text, i.image >= 0});
    const std::vector<Shown> shownClasses = tree(IDC_API_CLASS_TREE), shownMembers = tree(IDC_API_MEMBER_TREE);
    EXPECT_EQ(shownClasses, classes);
    EXPECT_EQ(shownMembers, members);
    // And what must hold whatever the rules: real content, no dispatch plumbing.
    EXPECT_GT(shownClasses.size(), 50u);
    EXPECT_GT(shownMembers.size(), 50u);
    for (const Shown& s : shownClasses) EXPECT_EQ(s.text.find(L"Method QueryInterface("), std::wstring::npos);
    EXPECT_NE(std::find(shownClasses.begin(), shownClasses.end(), Shown{0, L"Class GuiSession (IGuiSession)", true}),
              shownClasses.end());

    // About twice: one window, owned by window 0.
    PostMessageW(main, WM_COMMAND, MAKEWPARAM(IDM_ABOUT, 0), 0);
    ASSERT_TRUE(waitFor([&] { return !windowsOf(pi.dwProcessId, L"About Scripting Velquin").empty(); }));
    PostMessageW(main, WM_COMMAND, MAKEWPARAM(IDM_MENU_ABOUT, 0), 0);
    settle();
    std::vector<HWND> about = windowsOf(pi.dwProcessId, L"About Scripting Velquin");
    ASSERT_EQ(about.size(), 1u);
    EXPECT_EQ(GetWindow(about[0], GW_OWNER), main);

    // Closed by its button: window 0 is active again.
    EXPECT_TRUE(test_support::AnswerOf(descendant(about[0], 2), BM_CLICK));
    EXPECT_TRUE(waitFor([&] { return windowsOf(pi.dwProcessId, L"About Scripting Velquin").empty(); }));
    EXPECT_TRUE(waitFor([&] { return GetForegroundWindow() == main; }));

    // Closed by Alt+F4: the program goes on running and answers the next command.
    PostMessageW(main, WM_COMMAND, MAKEWPARAM(IDM_MENU_ABOUT, 0), 0);
    ASSERT_TRUE(waitFor([&] { return !windowsOf(pi.dwProcessId, L"About Scripting Velquin").empty(); }));
    HWND second = windowsOf(pi.dwProcessId, L"About Scripting Velquin").front();
    ASSERT_EQ(test_support::PressKeysOn(second, {VK_MENU, VK_F4}), "");
    EXPECT_TRUE(waitFor([&] { return windowsOf(pi.dwProcessId, L"About Scripting Velquin").empty(); }));
    settle();
    EXPECT_TRUE(running());
    PostMessageW(main, WM_COMMAND, MAKEWPARAM(IDM_ABOUT, 0), 0);
    EXPECT_TRUE(waitFor([&] { return !windowsOf(pi.dwProcessId, L"About Scripting Velquin").empty(); }));
}

} // namespace
