// The "Recorder" and "Customizing" pages as BuildMainWindow makes them beside a
// chosen program folder, driven with real input and read back from the controls.
#include "app/CustomizingPage.h"
#include "app/EventLoop.h"
#include "app/Globals.h"
#include "app/Ids.h"
#include "app/MainProgram.h"
#include "app/MainWindow.h"
#include "app/RecorderPage.h"
#include "app/SnippetChoosers.h"
#include "app/SourceEditors.h"
#include "testsupport/TestFolder.h"
#include "gui/Gui.h"
#include "sapgui/ScriptingObject.h"
#include "scripts/ScriptWorkers.h"
#include "scripts/Snippets.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <Scintilla.h>

#include "testsupport/RealInput.h"

#include <atomic>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

const char* const SnippetsFixture =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<snippets>\n"
    "<s><title>PS start</title><language>PowerShell</language><ui>SAPGUI</ui><code>one\ntwo\n</code></s>\n"
    "<s><title>PS all</title><language>PowerShell, Python</language><ui>All</ui><code>all</code></s>\n"
    "<s><title>AutoIt send</title><language>AutoIt</language><ui>SAPGUI</ui><code>Send()</code></s>\n"
    "<s><title>Web click</title><language>PowerShell</language><ui>Web</ui><code>click</code></s>\n"
    "<s><title>VB web</title><language>VBScript</language><ui>Web</ui><code>vb</code></s>\n"
    "</snippets>\n";

std::vector<std::wstring> capturedBoxes;
void captureBox(const std::wstring& text) { capturedBoxes.push_back(text); }

std::wstring chosenFolder;
std::wstring answerFolderDialog() { return chosenFolder; }

const int Toggles[] = {164, 165, 161, 160, 159, 167, 166, 163, 157, 158};

void pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// Pumps messages until `condition` holds (at most a few seconds).
bool pumpUntil(const std::function<bool()>& condition) {
    for (int i = 0; i < 500; ++i) {
        pump();
        if (condition()) return true;
        Sleep(10);
    }
    return condition();
}

// The next event of the runtime, after real input has turned into messages.
bool nextEvent(gui::Event& event) {
    return pumpUntil([&] { return gui::PollEvent(event); });
}

void mouseAt(int x, int y, DWORD down, DWORD up) {
    SetCursorPos(x, y);
    INPUT in[2] = {};
    in[0].type = in[1].type = INPUT_MOUSE;
    in[0].mi.dwFlags = down;
    in[1].mi.dwFlags = up;
    SendInput(2, in, sizeof(INPUT));
}

POINT centreOf(int control) {
    RECT r{};
    GetWindowRect(gui::ControlHandle(control), &r);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

void click(int control, DWORD down = MOUSEEVENTF_LEFTDOWN, DWORD up = MOUSEEVENTF_LEFTUP) {
    POINT p = centreOf(control);
    mouseAt(p.x, p.y, down, up);
}

std::vector<std::wstring> comboItems(int combo) {
    std::vector<std::wstring> items;
    for (int i = 0; i < gui::CountItems(combo); ++i) items.push_back(gui::GetItemText(combo, i));
    return items;
}

HICON buttonIcon(int control) {
    return reinterpret_cast<HICON>(SendMessageW(gui::ControlHandle(control), BM_GETIMAGE, IMAGE_ICON, 0));
}

BOOL CALLBACK collectToolTips(HWND h, LPARAM p) {
    wchar_t cls[64] = {};
    GetClassNameW(h, cls, 64);
    if (lstrcmpiW(cls, TOOLTIPS_CLASSW) == 0) reinterpret_cast<std::vector<HWND>*>(p)->push_back(h);
    return TRUE;
}

// The text a tooltip of this thread holds for a control ("" for none).
std::wstring toolTipOf(int control) {
    std::vector<HWND> tips;
    EnumThreadWindows(GetCurrentThreadId(), collectToolTips, reinterpret_cast<LPARAM>(&tips));
    HWND h = gui::ControlHandle(control);
    for (HWND tip : tips) {
        TTTOOLINFOW ti{};
        ti.cbSize = TTTOOLINFOW_V2_SIZE;
        ti.hwnd = GetParent(h);
        ti.uId = reinterpret_cast<UINT_PTR>(h);
        wchar_t text[512] = {};
        ti.lpszText = text;
        SendMessageW(tip, TTM_GETTEXTW, 512, reinterpret_cast<LPARAM>(&ti));
        if (text[0]) return text;
    }
    return L"";
}

std::string editorText() {
    HWND h = gui::ControlHandle(IDC_RECORDER_EDITOR);
    const auto n = SendMessageW(h, SCI_GETLENGTH, 0, 0);
    std::string s(static_cast<size_t>(n) + 1, '\0');
    SendMessageW(h, SCI_GETTEXT, static_cast<WPARAM>(n + 1), reinterpret_cast<LPARAM>(s.data()));
    s.resize(static_cast<size_t>(n));
    return s;
}

LRESULT editor(UINT message, WPARAM wp = 0, LPARAM lp = 0) {
    return SendMessageW(gui::ControlHandle(IDC_RECORDER_EDITOR), message, wp, lp);
}

void setEditorText(const std::string& text) {
    editor(SCI_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    editor(SCI_EMPTYUNDOBUFFER);
}

// Runs the real event loop over these events, then ends it with command 144.
void runLoop(std::initializer_list<gui::Event> events) {
    for (const auto& e : events) gui::PostEvent(e);
    gui::PostEvent(gui::Event{gui::EventMenu, 144, 0, 0});
    EXPECT_EQ(RunEventLoop(), 0);
}

gui::Event control(int number, int type = gui::TypeClick) { return gui::Event{gui::EventControl, number, type, 0}; }
gui::Event command(int number) { return gui::Event{gui::EventMenu, number, 0, 0}; }

const wchar_t* const SecurityKey = L"SOFTWARE\\SAP\\SAPGUI Front\\SAP Frontend Server\\Security";
const wchar_t* const ScriptingKey = L"SOFTWARE\\SAP\\SAPGUI Front\\SAP Frontend Server\\Scripting";
const wchar_t* const WshKey = L"SOFTWARE\\Microsoft\\Windows Script Host\\Settings";

void setDword(HKEY root, const wchar_t* key, const wchar_t* name, DWORD value) {
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyExW(root, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &k, nullptr), ERROR_SUCCESS);
    RegSetValueExW(k, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(k);
}

void deleteValue(HKEY root, const wchar_t* key, const wchar_t* name) {
    HKEY k = nullptr;
    if (RegOpenKeyExW(root, key, 0, KEY_SET_VALUE, &k) != ERROR_SUCCESS) return;
    RegDeleteValueW(k, name);
    RegCloseKey(k);
}

class Pages : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(gui::Initialise(GetModuleHandleW(nullptr))); }

    void SetUp() override {
        SetProgramFolder(folder.path());
        CreateProcessLists();
        PresetProcessValues();
        ObjectList.clear();
        capturedBoxes.clear();
        ShowSnippetsError = captureBox;
        ChooseFolderDialog = answerFolderDialog;
    }

    void TearDown() override {
        if (gui::WindowHandle(0)) CloseMainWindow();
        pump();
        gui::Event e;
        while (gui::PollEvent(e)) {
        }
        ShowSnippetsError = SnippetsErrorBox;
        ChooseFolderDialog = BrowseForFolder;
        ObjectList.clear();
        SetProgramFolder(L"");
    }

    // The program folder with "Recorder.exe" (when asked) and the snippets fixture.
    void build(bool recorder = true, const std::string& snippets = SnippetsFixture) {
        if (recorder) folder.write(L"Recorder.exe", "MZ");
        if (!snippets.empty()) folder.write(L"Snippets.xml", snippets);
        ASSERT_EQ(BuildMainWindow(), 1);
        HWND w = gui::WindowHandle(0);
        SetForegroundWindow(w);
        pump();
        gui::Event e;
        while (gui::PollEvent(e)) {
        }
    }

    void showPage(const std::wstring& title) {
        for (int i = 0; i < gui::CountPanelPages(IDC_PANEL); ++i)
            if (gui::PanelPageTitle(IDC_PANEL, i) == title) gui::SetState(IDC_PANEL, i);
        SetForegroundWindow(gui::WindowHandle(0));
        pump();
    }

    // A real click on a control, then the event it makes, through the real loop.
    void clickAndRun(int number) {
        click(number);
        gui::Event e;
        ASSERT_TRUE(nextEvent(e));
        EXPECT_EQ(e.number, number);
        runLoop({e});
    }

    std::vector<int> pressedToggles() {
        std::vector<int> pressed;
        for (int t : Toggles)
            if (gui::GetState(t)) pressed.push_back(t);
        return pressed;
    }

    TestFolder folder;
};

// The shell's toggles: one per language, each language once, nothing else a toggle.
TEST(LanguageToggles, OneToggleForEachLanguage) {
    std::set<int> toggles;
    std::set<ScriptLanguage> languages;
    for (const LanguageToggle& t : LanguageToggles) {
        toggles.insert(t.toggle);
        languages.insert(t.language);
        EXPECT_EQ(LanguageToggleOf(t.toggle), &t);
        EXPECT_EQ(ToggleOf(t.language), t.toggle);
    }
    EXPECT_EQ(toggles.size(), ScriptLanguageCount);
    EXPECT_EQ(languages.size(), ScriptLanguageCount);
    EXPECT_EQ(*toggles.begin(), IDC_LANG_VBSCRIPT_BUTTON);
    EXPECT_EQ(*toggles.rbegin(), IDC_LANG_PYTHON_BUTTON);
    EXPECT_EQ(LanguageToggleOf(IDC_LANG_JSHELL_BUTTON)->language, ScriptLanguage::JShell);
    EXPECT_EQ(LanguageToggleOf(IDC_LANG_CSHARP_BUTTON + 1), nullptr); // the gap between the toggles
    EXPECT_EQ(LanguageToggleOf(IDC_REC_REDO_BUTTON), nullptr);
    EXPECT_EQ(LanguageToggleOf(0), nullptr);
}

TEST_F(Pages, PageOrderWithAndWithoutTheRecorderProgram) {
    build(false);
    EXPECT_FALSE(gui::ControlExists(IDC_RECORDER_EDITOR));
    EXPECT_FALSE(gui::ControlExists(IDC_REC_SNIPPET_COMBO));
    EXPECT_FALSE(gui::MenuExists(IDC_EDITOR_POPUP_MENU));
    EXPECT_EQ(ActiveScriptLanguage(), std::nullopt);
    EXPECT_EQ(GetCommentPrefix(), L"");
    CommentSelectedLines(); // no editor: nothing to do, nothing breaks
    EXPECT_EQ(gui::PanelPageTitle(IDC_PANEL, 1), L"Composer");
    EXPECT_EQ(gui::PanelPageTitle(IDC_PANEL, 4), L"Customizing");
    CloseMainWindow();
    pump();

    build(true);
    const std::vector<std::wstring> pages = {L"Analyzer",  L"Recorder",    L"Composer", L"Comparator",
                                             L"DumpState", L"Customizing", L"Notes"};
    ASSERT_EQ(gui::CountPanelPages(IDC_PANEL), static_cast<int>(pages.size()));
    for (size_t i = 0; i < pages.size(); ++i) EXPECT_EQ(gui::PanelPageTitle(IDC_PANEL, static_cast<int>(i)), pages[i]);
    EXPECT_TRUE(gui::ControlExists(IDC_RECORDER_EDITOR));
    EXPECT_TRUE(gui::MenuExists(IDC_EDITOR_POPUP_MENU));
}

TEST_F(Pages, RecorderControlsAtStart) {
    folder.write(L"Velquin.ini", "[ProgramConfiguration]\nWindowPosWidth=680\nWindowPosHeight=760\n");
    build();
    const int GW = gui::ControlWidth(IDC_PANEL), GH = gui::ControlHeight(IDC_PANEL);
    ASSERT_EQ(GW, 670);
    const struct {
        int number, x, y, w, h;
        const wchar_t* tip;
        int image;
    } controls[] = {
        {120, 5, 5, 24, 24, L"Clear editor", 18},
        {121, 29, 5, 24, 24, L"Open file...", 19},
        {122, 53, 5, 24, 24, L"Save file...", 20},
        {123, 77, 5, 24, 24, L"Save file with standard code...", 21},
        {124, 111, 5, 24, 24, L"Cut to clipboard", 22},
        {125, 135, 5, 24, 24, L"Copy to clipboard", 23},
        {126, 159, 5, 24, 24, L"Paste from clipboard", 24},
        {155, 193, 5, 24, 24, L"Undo", 25},
        {156, 217, 5, 24, 24, L"Redo", 26},
        {180, 251, 5, 24, 24, L"Open source in external editor", 27},
        {181, 275, 5, 24, 24, L"Reload source from external editor", 28},
        {184, 309, 5, 300, -1, L"Choose code snippet to insert on actual caret position", -1},
        {127, 5, 34, 24, 24, L"Playback script (F5)", 29},
        {129, 29, 34, 24, 24, L"Record SAP GUI script", 30},
        {130, 53, 34, 24, 24, L"Stop script process", 31},
        {255, 87, 34, 24, 24, L"Antimalware scan", -1},
        {164, 121, 34, 24, 24, L"PowerShell Windows", 32},
        {165, 145, 34, 24, 24, L"PowerShell Core", 33},
        {161, 169, 34, 24, 24, L"C# .NET", 41},
        {160, 193, 34, 24, 24, L"C# .NET Framework", 40},
        {159, 217, 34, 24, 24, L"Visual Basic .NET Framework", 39},
        {167, 241, 34, 24, 24, L"Python", 52},
        {166, 265, 34, 24, 24, L"JShell", 35},
        {163, 289, 34, 24, 24, L"AutoIt", 38},
        {157, 313, 34, 24, 24, L"Visual Basic for Applications (VBA) and Windows Script Host VBScript", 36},
        {158, 337, 34, 24, 24, L"Windows Script Host JScript", 37},
        {179, 371, 34, 24, 24, L"Additional information in source", 42},
        {131, 405, 34, 255, -1, L"Choose session to execute or record a script", -1},
        {59, 5, 63, GW - 15, 10, nullptr, -1},
        {132, 5, 78, GW - 15, GH - 111, nullptr, -1},
    };
    for (const auto& c : controls) {
        SCOPED_TRACE(c.number);
        ASSERT_TRUE(gui::ControlExists(c.number));
        EXPECT_EQ(GetDlgCtrlID(gui::ControlHandle(c.number)), c.number);
        EXPECT_EQ(gui::ControlX(c.number), c.x);
        EXPECT_EQ(gui::ControlY(c.number), c.y);
        EXPECT_EQ(gui::ControlWidth(c.number), c.w);
        if (c.h >= 0) {
            EXPECT_EQ(gui::ControlHeight(c.number), c.h);
        }
        if (c.tip) {
            EXPECT_EQ(toolTipOf(c.number), c.tip);
        }
        if (c.image >= 0) {
            EXPECT_EQ(buttonIcon(c.number), gui::ImageIcon(c.image));
        }
        EXPECT_FALSE(gui::IsControlDisabled(c.number));
    }
    // The page's controls use font 4.
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(gui::ControlHandle(184), WM_GETFONT, 0, 0)), gui::FontHandle(4));
    EXPECT_EQ(pressedToggles(), std::vector<int>{164});
    EXPECT_EQ(ActiveScriptLanguage(), ScriptLanguage::PowerShellWindows);
    for (int t : {127, 129, 179}) EXPECT_EQ(gui::GetState(t), 0);
    EXPECT_EQ(gui::CountItems(131), 0);
    HWND progress = gui::ControlHandle(59);
    EXPECT_EQ(SendMessageW(progress, PBM_GETRANGE, TRUE, 0), 0);
    EXPECT_EQ(SendMessageW(progress, PBM_GETRANGE, FALSE, 0), 250);
    EXPECT_EQ(SendMessageW(progress, PBM_GETPOS, 0, 0), 0);
    EXPECT_TRUE(GetWindowLongW(progress, GWL_STYLE) & PBS_SMOOTH);
    // The editor's setup.
    EXPECT_EQ(editor(SCI_GETLENGTH), 0);
    EXPECT_EQ(editor(SCI_GETREADONLY), 0);
    EXPECT_EQ(editor(SCI_GETCODEPAGE), SC_CP_UTF8);
    EXPECT_EQ(editor(SCI_GETMARGINTYPEN, 0), SC_MARGIN_NUMBER);
    EXPECT_EQ(editor(SCI_GETMARGINWIDTHN, 0), 40);
    EXPECT_EQ(editor(SCI_STYLEGETBACK, STYLE_LINENUMBER), RGB(255, 255, 200));
    EXPECT_EQ(editor(SCI_STYLEGETFORE, STYLE_LINENUMBER), RGB(111, 111, 111));
    EXPECT_EQ(editor(SCI_GETCARETLINEBACK), RGB(255, 255, 223));
    EXPECT_EQ(editor(SCI_GETCARETLINEVISIBLE), 1);
    EXPECT_EQ(editor(SCI_GETWRAPMODE), SC_WRAP_WORD);
    EXPECT_EQ(editor(SCI_GETWRAPVISUALFLAGS), SC_WRAPVISUALFLAG_END);
    EXPECT_EQ(editor(SCI_GETEDGEMODE), EDGE_LINE);
    EXPECT_EQ(editor(SCI_GETEDGECOLUMN), 72);
    EXPECT_EQ(editor(SCI_STYLEGETSIZE, STYLE_DEFAULT), 11);
    char face[64] = {};
    editor(SCI_STYLEGETFONT, STYLE_DEFAULT, reinterpret_cast<LPARAM>(face));
    EXPECT_STREQ(face, "Consolas");
    // Cleared to the default style.
    EXPECT_EQ(editor(SCI_STYLEGETSIZE, 0), 11);
}

TEST_F(Pages, NarrowPanelShrinksTheChoosers) {
    folder.write(L"Velquin.ini", "[ProgramConfiguration]\nWindowPosWidth=600\nWindowPosHeight=500\n");
    build();
    const int GW = gui::ControlWidth(IDC_PANEL);
    ASSERT_EQ(GW, 590);
    EXPECT_EQ(gui::ControlWidth(184), GW - 319);
    EXPECT_EQ(gui::ControlWidth(131), GW - 415);
    LayoutRecorderPage(1200, 900);
    EXPECT_EQ(gui::ControlWidth(184), 300);
    EXPECT_EQ(gui::ControlWidth(131), 350);
    EXPECT_EQ(gui::ControlWidth(132), 1185);
    EXPECT_EQ(gui::ControlHeight(132), 789);
    EXPECT_EQ(gui::ControlWidth(59), 1185);
}

TEST_F(Pages, EditorPopupMenuWithItsImages) {
    build();
    HMENU menu = gui::MenuHandle(IDC_EDITOR_POPUP_MENU);
    ASSERT_NE(menu, nullptr);
    const struct {
        int id;
        const wchar_t* text;
        int image;
    } items[] = {
        {169, L"Cut", 22}, {170, L"Copy", 23},           {172, L"Paste", 24},
        {0, nullptr, -1},  {173, L"Undo", 25},           {174, L"Redo", 26},
        {0, nullptr, -1},  {175, L"Add comment", -1},    {176, L"Remove comment", -1},
        {0, nullptr, -1},  {177, L"Add two spaces", -1}, {178, L"Add four spaces", -1},
        {0, nullptr, -1},  {171, L"Copy as XML", 107},
    };
    ASSERT_EQ(GetMenuItemCount(menu), static_cast<int>(std::size(items)));
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        SCOPED_TRACE(i);
        wchar_t text[64] = {};
        MENUITEMINFOW mi{};
        mi.cbSize = sizeof mi;
        mi.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STRING | MIIM_BITMAP;
        mi.dwTypeData = text;
        mi.cch = 63;
        ASSERT_TRUE(GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &mi));
        if (!items[i].text) {
            EXPECT_TRUE(mi.fType & MFT_SEPARATOR);
            continue;
        }
        EXPECT_EQ(static_cast<int>(mi.wID), items[i].id);
        EXPECT_STREQ(text, items[i].text);
        EXPECT_EQ(mi.hbmpItem, items[i].image >= 0 ? gui::ImageBitmap(items[i].image) : nullptr);
    }
}

TEST_F(Pages, LanguageTogglesBehaveAsRadioButtonsAndRefillTheSnippets) {
    build();
    showPage(L"Recorder");
    EXPECT_EQ(comboItems(184), (std::vector<std::wstring>{L"PS start", L"PS all"}));
    gui::DisableControl(127, true);
    // Another language: the pressed state moves, 127 is enabled, 184 refilled.
    clickAndRun(163);
    EXPECT_EQ(pressedToggles(), std::vector<int>{163});
    EXPECT_EQ(ActiveScriptLanguage(), ScriptLanguage::AutoIt);
    EXPECT_FALSE(gui::IsControlDisabled(127));
    EXPECT_EQ(comboItems(184), std::vector<std::wstring>{L"AutoIt send"});
    // The pressed one clicked again stays pressed, and 184 is refilled all the same.
    gui::ClearItems(184);
    clickAndRun(163);
    EXPECT_EQ(pressedToggles(), std::vector<int>{163});
    EXPECT_EQ(comboItems(184), std::vector<std::wstring>{L"AutoIt send"});
    // JScript has no snippets; Python shares one with PowerShell.
    clickAndRun(158);
    EXPECT_EQ(pressedToggles(), std::vector<int>{158});
    EXPECT_EQ(gui::CountItems(184), 0);
    clickAndRun(167);
    EXPECT_EQ(comboItems(184), std::vector<std::wstring>{L"PS all"});
    // While a run is alive, 127 keeps the state the run gave it.
    HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    auto worker = ScriptWorker::Start([stop](ScriptWorker& self) { self.WaitFor(stop); });
    ASSERT_TRUE(worker);
    SetRunThread(worker);
    gui::DisableControl(127, true);
    clickAndRun(164);
    EXPECT_TRUE(gui::IsControlDisabled(127));
    SetEvent(stop);
    WaitForSingleObject(worker->ThreadHandle(), INFINITE);
    // The worker has ended: the next choice enables 127 again.
    clickAndRun(165);
    EXPECT_FALSE(gui::IsControlDisabled(127));
    SetRunThread(nullptr);
    CloseHandle(stop);
    ApplyLanguageChoice(164);
    EXPECT_EQ(pressedToggles(), std::vector<int>{164});
    // Every toggle in turn: always exactly one pressed, and the comment prefix follows it.
    for (const auto& row : LanguageTable) {
        ApplyLanguageChoice(ToggleOf(row.language));
        EXPECT_EQ(pressedToggles(), std::vector<int>{ToggleOf(row.language)});
        EXPECT_EQ(GetCommentPrefix(), row.commentPrefix);
    }
}

TEST_F(Pages, SnippetChosenIn184GoesToTheCaret) {
    build();
    setEditorText("abcdef\nxyz");
    editor(SCI_GOTOPOS, 3);
    gui::SetState(184, 0); // "PS start": two lines ending with a line break
    runLoop({control(184, gui::TypeChange)});
    EXPECT_EQ(editorText(), "abcone\ntwo\ndef\nxyz");
    EXPECT_EQ(editor(SCI_GETCURRENTPOS), editor(SCI_POSITIONFROMLINE, 2));
    EXPECT_EQ(GetFocus(), gui::ControlHandle(IDC_RECORDER_EDITOR));
}

TEST_F(Pages, LineCommandsThroughButtonsAndPopupItems) {
    build();
    setEditorText("a\nb\nc");
    editor(SCI_SETSEL, 0, 3); // lines 1 and 2
    runLoop({command(175)});
    EXPECT_EQ(editorText(), "# a\n# b\nc");
    editor(SCI_SETSEL, 0, 5);
    runLoop({command(176)});
    EXPECT_EQ(editorText(), "a\nb\nc");
    editor(SCI_SETSEL, 4, 4);
    runLoop({command(177), command(178)});
    EXPECT_EQ(editorText(), "a\nb\n      c");
    // Undo through the popup item and the button, redo back.
    runLoop({command(173)});
    EXPECT_EQ(editorText(), "a\nb\n  c");
    runLoop({control(155)});
    EXPECT_EQ(editorText(), "a\nb\nc");
    runLoop({control(156)});
    EXPECT_EQ(editorText(), "a\nb\n  c");
    // Copy and paste through the clipboard, cut through the popup.
    editor(SCI_SETSEL, 0, 1);
    runLoop({control(125)});
    editor(SCI_GOTOPOS, 2);
    runLoop({command(172)});
    EXPECT_EQ(editorText(), "a\nab\n  c");
    editor(SCI_SETSEL, 0, 2);
    runLoop({command(169)});
    EXPECT_EQ(editorText(), "ab\n  c");
    // With AutoIt pressed the prefix follows.
    ApplyLanguageChoice(163);
    editor(SCI_SETSEL, 0, 0);
    runLoop({command(175)});
    EXPECT_EQ(editorText(), "; ab\n  c");
}

TEST_F(Pages, TypedCharactersAreUndoneOneByOne) {
    build();
    showPage(L"Recorder");
    click(IDC_RECORDER_EDITOR);
    ASSERT_TRUE(pumpUntil([] { return GetFocus() == gui::ControlHandle(IDC_RECORDER_EDITOR); }));
    for (WORD key : {'A', 'B', 'C'}) pressKeys({key});
    ASSERT_TRUE(pumpUntil([] { return editorText() == "abc"; })) << editorText();
    editor(SCI_UNDO);
    EXPECT_EQ(editorText(), "ab");
    editor(SCI_UNDO);
    EXPECT_EQ(editorText(), "a");
    editor(SCI_UNDO);
    EXPECT_EQ(editorText(), "");
}

// The right click: the press moves the caret to the clicked line, the release
// shows popup 168 (not the editor's own menu), and its item acts on that line.
TEST_F(Pages, RightClickShowsPopupAndItsCommandActsOnTheClickedLine) {
    build();
    showPage(L"Recorder");
    setEditorText("first\nsecond\nthird");
    editor(SCI_GOTOPOS, 0);
    HWND h = gui::ControlHandle(IDC_RECORDER_EDITOR);
    const int lineHeight = static_cast<int>(editor(SCI_TEXTHEIGHT, 0));
    POINT p{static_cast<int>(editor(SCI_POINTXFROMPOSITION, 0, editor(SCI_POSITIONFROMLINE, 2))) + 10,
            static_cast<int>(editor(SCI_POINTYFROMPOSITION, 0, editor(SCI_POSITIONFROMLINE, 2))) + lineHeight / 2};
    ClientToScreen(h, &p);
    mouseAt(p.x, p.y, MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP);
    gui::Event e;
    ASSERT_TRUE(nextEvent(e));
    EXPECT_EQ(e.kind, gui::EventControl);
    EXPECT_EQ(e.number, IDC_RECORDER_EDITOR);
    EXPECT_EQ(e.type, gui::TypeRightClick);
    EXPECT_EQ(editor(SCI_LINEFROMPOSITION, editor(SCI_GETCURRENTPOS)), 2);
    // A watcher picks "Add comment" (the sixth item) once the menu shows.
    std::atomic<bool> menuSeen{false};
    std::thread watcher([&] {
        for (int i = 0; i < 500 && !menuSeen; ++i) {
            HWND m = FindWindowW(L"#32768", nullptr);
            if (m && IsWindowVisible(m))
                menuSeen = true;
            else
                Sleep(10);
        }
        if (!menuSeen) return;
        for (int i = 0; i < 6; ++i) pressKeys({VK_DOWN});
        pressKeys({VK_RETURN});
    });
    EXPECT_TRUE(HandleRecorderControl(e)); // shows the popup until an item is chosen
    watcher.join();
    EXPECT_TRUE(menuSeen);
    ASSERT_TRUE(nextEvent(e));
    EXPECT_EQ(e.kind, gui::EventMenu);
    EXPECT_EQ(e.number, 175);
    runLoop({e});
    EXPECT_EQ(editorText(), "first\nsecond\n# third");
}

TEST_F(Pages, SessionChoiceRaisesTheWindowAndSetsTheStandardCodeCheck) {
    build();
    HWND sapWindow = CreateWindowExW(0, L"STATIC", L"SAP session", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 200, 100,
                                     nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(sapWindow, nullptr);
    ShowWindow(sapWindow, SW_MINIMIZE);
    ASSERT_TRUE(IsIconic(sapWindow));
    ScriptingObject record;
    record.Id = L"/app/con[0]/ses[0]/wnd[0]";
    record.Handle = static_cast<int32_t>(reinterpret_cast<intptr_t>(sapWindow));
    ObjectList.push_back(record);
    gui::AddItem(131, -1, L"");
    gui::AddItem(131, -1, L"/app/con[0]/ses[0]/wnd[0] = ABC (1)");
    gui::AddItem(131, -1, L"/app/con[0]/ses[1]/wnd[0] = ABC (2)");

    gui::SetState(200, 0);
    gui::SetState(131, 1);
    runLoop({control(131, gui::TypeChange)});
    EXPECT_FALSE(IsIconic(sapWindow));
    EXPECT_EQ(gui::GetState(200), 1);
    // The empty first item clears 200.
    gui::SetState(131, 0);
    runLoop({control(131, gui::TypeChange)});
    EXPECT_EQ(gui::GetState(200), 0);
    // A session whose window is gone still sets 200.
    gui::SetState(131, 2);
    runLoop({control(131, gui::TypeChange)});
    EXPECT_EQ(gui::GetState(200), 1);
    DestroyWindow(sapWindow);
    gui::SetState(131, 1);
    gui::SetState(200, 0);
    runLoop({control(131, gui::TypeChange)});
    EXPECT_EQ(gui::GetState(200), 1);
}

TEST_F(Pages, AntimalwareToggleFollowsTheLibraryAndShowsItsState) {
    AmsiDllPath = folder.write(L"amsi.dll", "");
    build();
    showPage(L"Recorder");
    EXPECT_EQ(gui::GetState(255), 1);
    EXPECT_EQ(buttonIcon(255), gui::ImageIcon(253));
    clickAndRun(255);
    EXPECT_EQ(gui::GetState(255), 0);
    EXPECT_EQ(buttonIcon(255), gui::ImageIcon(254));
    clickAndRun(255);
    EXPECT_EQ(gui::GetState(255), 1);
    EXPECT_EQ(buttonIcon(255), gui::ImageIcon(253));
    CloseMainWindow();
    pump();

    const struct {
        const char* name;
        bool folderOfThatName;
        int state;
        int image;
    } cases[] = {
        {"missing", false, 0, 254},
        {"a folder of that name counts", true, 1, 253},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestFolder other;
        AmsiDllPath = other.path() + L"amsi.dll";
        if (c.folderOfThatName) other.makeFolder(L"amsi.dll");
        build();
        EXPECT_EQ(gui::GetState(255), c.state);
        EXPECT_EQ(buttonIcon(255), gui::ImageIcon(c.image));
        CloseMainWindow();
        pump();
    }
}

TEST_F(Pages, SnippetsFileBadInputNeverStopsTheStart) {
    std::string big = "<r><s><title>Big</title><language>PowerShell</language><ui>SAPGUI</ui><code>";
    big += std::string(10 * 1024 * 1024, 'x') + "</code></s></r>";
    std::string utf16 = "\xFF\xFE";
    for (char c : std::string("<r><s><title>U16</title><language>PowerShell</language><ui>All</ui></s></r>"))
        utf16 += std::string{c, '\0'};
    const struct {
        const char* name;
        bool write;
        std::string content;
        std::vector<std::wstring> titles;
        bool box;
    } cases[] = {
        {"missing", false, "", {}, false},
        {"empty", true, "", {}, false},
        {"not XML", true, "no xml at all", {}, true},
        {"truncated inside an element", true, "<r><s><title>PS</title><language>PowerShell</lang", {}, true},
        {"unknown elements",
         true,
         "<r><x><y/></x><s><title>T</title><language>PowerShell</language><ui>SAPGUI"
         "</ui><zz>q</zz></s></r>",
         {L"T"},
         false},
        {"ten megabytes of code", true, big, {L"Big"}, false},
        {"UTF-16", true, utf16, {L"U16"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestFolder program;
        SetProgramFolder(program.path());
        program.write(L"Recorder.exe", "MZ");
        if (c.write) program.write(L"Snippets.xml", c.content);
        capturedBoxes.clear();
        ASSERT_EQ(BuildMainWindow(), 1);
        EXPECT_EQ(comboItems(184), c.titles);
        ASSERT_EQ(capturedBoxes.size(), c.box ? 1u : 0u);
        if (c.box) {
            EXPECT_NE(capturedBoxes[0].find(L"\r\nError in line 1 at position "), std::wstring::npos);
        }
        CloseMainWindow();
        pump();
    }
    // The box's words: the parser's text, line and column.
    SetProgramFolder(folder.path());
    folder.write(L"Snippets.xml", "<r>\n<a></b>\n</r>");
    capturedBoxes.clear();
    EXPECT_EQ(LoadSnippets(), 0);
    EXPECT_EQ(capturedBoxes, std::vector<std::wstring>{L"mismatched tag\r\nError in line 2 at position 6"});
    EXPECT_TRUE(SnippetList.empty());
}

TEST_F(Pages, ComposerChoosersFillAtStartWhenTheyExist) {
    build();
    EXPECT_EQ(comboItems(IDC_SNIPPET_UI_TYPE_COMBO), (std::vector<std::wstring>{L"SAPGUI", L"Web"}));
    EXPECT_EQ(gui::GetText(IDC_SNIPPET_UI_TYPE_COMBO), L"Web");
    EXPECT_EQ(gui::GetText(IDC_SNIPPET_LANGUAGE_COMBO), L"PowerShell");
    EXPECT_EQ(comboItems(IDC_SNIPPET_COMBO), (std::vector<std::wstring>{L"PS all", L"Web click"}));
    EXPECT_FALSE(gui::IsControlDisabled(IDC_CSHARP_TO_POWERSHELL_BUTTON));
}

TEST_F(Pages, CustomizingStartValues) {
    build();
    const int GW = gui::ControlWidth(IDC_PANEL), GH = gui::ControlHeight(IDC_PANEL);
    EXPECT_EQ(gui::ControlX(251), 5);
    EXPECT_EQ(gui::GetText(251), L"Edit Preference File");
    EXPECT_EQ(gui::ControlX(252), 160);
    EXPECT_EQ(gui::GetText(252), L"Edit Snippet File");
    EXPECT_EQ(gui::ControlX(256), 5);
    EXPECT_EQ(gui::ControlY(256), 36);
    EXPECT_EQ(gui::ControlWidth(256), GW - 15);
    EXPECT_EQ(gui::ControlHeight(256), GH - 70);
    const int A = GW - 15;
    const struct {
        int number, x, y, w, h;
        const wchar_t* text;
        int state;
    } controls[] = {
        {236, 5, 5, A - 34, 174, L"Program", -1},
        {219, 14, 31, 200, 24, L"Path for temporary files:", -1},
        {220, 14, 55, A - 74, 24, L"", -1},
        {221, A - 60, 54, 26, 26, L"...", -1},
        {222, 14, 87, 200, 24, L"Delete temporary files", 0},
        {223, 14, 116, 300, 24, L"Execute script without session", 0},
        {200, 14, 145, 300, 24, L"Add SAP standard code in source", 1},
        {237, 5, 195, A - 34, 87, L"PowerShell", -1},
        {224, 14, 219, 350, 24, L"Minimized window style for PowerShell session", 1},
        {225, 14, 248, 345, 24, L"PowerShell session does not exit after running", 0},
        {259, 5, 298, A - 34, 58, L"C#", -1},
        {260, 14, 322, 350, 24, L"Use lambda expressions instead of methods", 0},
        {238, 5, 372, A - 34, 58, L"Python", -1},
        {239, 14, 396, 300, 24, L"Python session does not exit after running", 0},
        {240, 5, 446, A - 34, 58, L"JShell", -1},
        {242, 14, 470, 300, 24, L"JShell session does not exit after running", 0},
        {257, 5, 520, A - 34, 82, L"VBScript", -1},
        {258, 14, 544, 300, 24, L"Use CScript instead of VBScript", 0},
        {243, 5, 618, A - 34, 145, L"SAP GUI Scripting User Settings", -1},
        {244, 14, 640, 325, 24, L"Enable Scripting", -1},
        {245, 34, 669, 325, 24, L"Notify when a script attaches to SAP GUI", -1},
        {246, 34, 698, 325, 24, L"Notify when a script opens a connection", -1},
        {247, 34, 727, 325, 24, L"Show native Microsoft Windows dialogs", -1},
    };
    HWND inner = GetWindow(gui::ControlHandle(256), GW_CHILD);
    for (const auto& c : controls) {
        SCOPED_TRACE(c.number);
        HWND h = gui::ControlHandle(c.number);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(GetParent(h), inner); // inside the scroll area
        EXPECT_EQ(gui::ControlX(c.number), c.x);
        EXPECT_EQ(gui::ControlY(c.number), c.y);
        EXPECT_EQ(gui::ControlWidth(c.number), c.w);
        EXPECT_EQ(gui::ControlHeight(c.number), c.h);
        EXPECT_EQ(gui::GetText(c.number), c.text);
        if (c.state >= 0) {
            EXPECT_EQ(gui::GetState(c.number), c.state);
        }
    }
    RECT innerRect{};
    GetClientRect(inner, &innerRect);
    EXPECT_EQ(innerRect.right, GW - 40);
    EXPECT_EQ(innerRect.bottom, 774);
    const struct {
        int number;
        const wchar_t* tip;
    } tips[] = {
        {224, L"Set the window style of PowerShell to minimized"},
        {225, L"Do not close the PowerShell session after executing"},
        {239, L"Do not close the Python session after executing"},
        {242, L"Do not close the JShell session after executing"},
        {258, L"Use console application instead of Windows application"},
        {222, L""},
    };
    for (const auto& t : tips) EXPECT_EQ(toolTipOf(t.number), t.tip) << t.number;
    // The scroll area moves 10 pixels per arrow click.
    showPage(L"Customizing");
    SendMessageW(gui::ControlHandle(256), WM_VSCROLL, SB_LINEDOWN, 0);
    EXPECT_EQ(GetScrollPos(gui::ControlHandle(256), SB_VERT), 10);
}

// The options scroll with the wheel, from a focused option or with the mouse
// over them, and to their top and bottom.
TEST_F(Pages, CustomizingOptionsScrollWithTheWheelAndToTheirEnds) {
    build();
    showPage(L"Customizing");
    HWND area = gui::ControlHandle(IDC_SETTINGS_SCROLL_AREA);
    UINT lines = 3;
    SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
    SCROLLINFO si{sizeof si, SIF_PAGE};
    GetScrollInfo(area, SB_VERT, &si);
    const int page = static_cast<int>(si.nPage);
    ASSERT_LT(page, 774); // the options do not fit: there is something to scroll
    const int notch = lines == WHEEL_PAGESCROLL ? page : static_cast<int>(lines) * 10;
    auto position = [&] { return GetScrollPos(area, SB_VERT); };
    auto wheel = [](HWND to, int delta, POINT at) {
        PostMessageW(to, WM_MOUSEWHEEL, MAKEWPARAM(0, delta), MAKELPARAM(at.x, at.y));
    };
    const POINT over = centreOf(IDC_SETTINGS_SCROLL_AREA);
    // The real loop over what is queued, ended by a command queued after it.
    auto runQueued = [] {
        PostMessageW(gui::WindowHandle(WIN_MAIN), WM_COMMAND, MAKEWPARAM(IDM_EXIT, 0), 0);
        EXPECT_EQ(RunEventLoop(), 0);
    };

    // Sent to the focused check box "Delete temporary files", through the real loop.
    wheel(gui::ControlHandle(IDC_DELETE_TEMP_FILES_CHECK), -WHEEL_DELTA, over);
    runQueued();
    EXPECT_EQ(position(), notch);
    // Sent to the main window with the mouse over the options.
    wheel(gui::WindowHandle(WIN_MAIN), -WHEEL_DELTA, over);
    runQueued();
    EXPECT_EQ(position(), 2 * notch);
    wheel(gui::WindowHandle(WIN_MAIN), 2 * WHEEL_DELTA, over);
    runQueued();
    EXPECT_EQ(position(), 0);

    SendMessageW(area, WM_VSCROLL, SB_BOTTOM, 0);
    EXPECT_EQ(position(), 774 - page);
    RECT inner{};
    GetWindowRect(GetWindow(area, GW_CHILD), &inner);
    MapWindowPoints(nullptr, area, reinterpret_cast<POINT*>(&inner), 2);
    EXPECT_EQ(inner.top, page - 774); // the last options in sight
    SendMessageW(area, WM_VSCROLL, SB_TOP, 0);
    EXPECT_EQ(position(), 0);
}

TEST_F(Pages, IndicatorsShowTheRegistryAndIgnoreClicks) {
    setDword(HKEY_CURRENT_USER, SecurityKey, L"UserScripting", 1);
    setDword(HKEY_CURRENT_USER, SecurityKey, L"WarnOnAttach", 0);
    setDword(HKEY_CURRENT_USER, SecurityKey, L"WarnOnConnection", 1);
    setDword(HKEY_CURRENT_USER, ScriptingKey, L"ShowNativeWinDlgs", 1);
    setDword(HKEY_LOCAL_MACHINE, WshKey, L"Enabled", 0);
    build();
    EXPECT_EQ(gui::GetState(244), 1);
    EXPECT_EQ(gui::GetState(245), 0);
    EXPECT_EQ(gui::GetState(246), 1);
    EXPECT_EQ(gui::GetState(247), 1);
    EXPECT_EQ(gui::GetText(262), L"Windows Script Host is disabled");
    for (int box : {244, 245, 246, 247}) {
        HWND h = gui::ControlHandle(box);
        EXPECT_EQ(GetWindowLongW(h, GWL_STYLE) & BS_TYPEMASK, BS_3STATE);
        EXPECT_TRUE(SendMessageW(h, BM_GETSTATE, 0, 0) & BST_PUSHED);
    }
    // Real clicks leave the marks as they are (scrolled into view first).
    showPage(L"Customizing");
    for (int i = 0; i < 30; ++i) SendMessageW(gui::ControlHandle(256), WM_VSCROLL, SB_LINEDOWN, 0);
    for (int box : {244, 245}) {
        const int before = gui::GetState(box);
        clickAndRun(box);
        EXPECT_EQ(gui::GetState(box), before);
    }
    CloseMainWindow();
    pump();

    setDword(HKEY_CURRENT_USER, SecurityKey, L"UserScripting", 0);
    setDword(HKEY_CURRENT_USER, SecurityKey, L"WarnOnAttach", 1);
    setDword(HKEY_LOCAL_MACHINE, WshKey, L"Enabled", 1);
    build();
    EXPECT_EQ(gui::GetState(244), 0);
    EXPECT_EQ(gui::GetState(245), 1);
    EXPECT_EQ(gui::GetText(262), L"Windows Script Host is enabled");
    for (const wchar_t* name : {L"UserScripting", L"WarnOnAttach", L"WarnOnConnection"})
        deleteValue(HKEY_CURRENT_USER, SecurityKey, name);
    deleteValue(HKEY_CURRENT_USER, ScriptingKey, L"ShowNativeWinDlgs");
    deleteValue(HKEY_LOCAL_MACHINE, WshKey, L"Enabled");
}

TEST_F(Pages, FolderChooserFillsThePathAndACancelKeepsIt) {
    build();
    chosenFolder = L"C:\\temp\\scripts\\";
    runLoop({control(221)});
    EXPECT_EQ(gui::GetText(220), L"C:\\temp\\scripts\\");
    chosenFolder = L"";
    runLoop({control(221)});
    EXPECT_EQ(gui::GetText(220), L"C:\\temp\\scripts\\");
}

// The real folder dialog: its title, and a cancel that changes nothing.
TEST_F(Pages, RealFolderDialogCancelled) {
    build();
    ChooseFolderDialog = BrowseForFolder;
    gui::SetText(220, L"kept");
    std::atomic<bool> seen{false};
    std::thread watcher([&] {
        for (int i = 0; i < 1000 && !seen; ++i) {
            HWND dialog = nullptr;
            for (HWND w = FindWindowW(L"#32770", nullptr); w; w = FindWindowExW(nullptr, w, L"#32770", nullptr)) {
                DWORD pid = 0;
                GetWindowThreadProcessId(w, &pid);
                if (pid == GetCurrentProcessId() && IsWindowVisible(w)) dialog = w;
            }
            if (dialog) {
                wchar_t text[128] = {};
                for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
                    GetWindowTextW(c, text, 128);
                    if (wcscmp(text, L"Choose a path") == 0) seen = true;
                }
                PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
                if (!seen) return;
            } else {
                Sleep(10);
            }
        }
    });
    runLoop({control(221)});
    watcher.join();
    EXPECT_TRUE(seen);
    EXPECT_EQ(gui::GetText(220), L"kept");
}

} // namespace
