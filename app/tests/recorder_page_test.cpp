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
#include "app/tests/PageTest.h"
#include "testsupport/ProcessWindows.h"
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

using namespace page_test;
using test_support::Pump;

// Five snippets whose language and ui fields differ so the tests can see the choosers filter. With
// PowerShell pressed, the Recorder's chooser is expected to list "PS start" and "PS all" but not
// "Web click". AutoIt gets only "AutoIt send", Python gets "PS all" through its comma-separated
// language list, and JScript gets nothing. The first snippet's code ends with a line break, which
// the caret test relies on.
const char* const SnippetsFixture =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<snippets>\n"
    "<s><title>PS start</title><language>PowerShell</language><ui>SAPGUI</ui><code>one\ntwo\n</code></s>\n"
    "<s><title>PS all</title><language>PowerShell, Python</language><ui>All</ui><code>all</code></s>\n"
    "<s><title>AutoIt send</title><language>AutoIt</language><ui>SAPGUI</ui><code>Send()</code></s>\n"
    "<s><title>Web click</title><language>PowerShell</language><ui>Web</ui><code>click</code></s>\n"
    "<s><title>VB web</title><language>VBScript</language><ui>Web</ui><code>vb</code></s>\n"
    "</snippets>\n";

// Every text the page would have shown in the snippets error box, in order. SetUp points
// ShowSnippetsError at captureBox, and the tests clear the list before each build they count boxes
// for.
std::vector<std::wstring> capturedBoxes;
void captureBox(const std::wstring& text) { capturedBoxes.push_back(text); }

// The answer the folder chooser gives while SetUp has ChooseFolderDialog pointing at
// answerFolderDialog. The tests set it before each press of the browse button, and an empty value
// acts as a cancelled dialog.
std::wstring chosenFolder;
std::wstring answerFolderDialog() { return chosenFolder; }

// All ten language toggle ids, in the order pressedToggles reports the pressed ones; the
// radio-button checks compare that report with a single id.
const int Toggles[] = {IDC_LANG_POWERSHELL_BUTTON,       IDC_LANG_POWERSHELL_CORE_BUTTON, IDC_LANG_CSHARP_BUTTON,
                       IDC_LANG_CSHARP_FRAMEWORK_BUTTON, IDC_LANG_VBNET_BUTTON,           IDC_LANG_PYTHON_BUTTON,
                       IDC_LANG_JSHELL_BUTTON,           IDC_LANG_AUTOIT_BUTTON,          IDC_LANG_VBSCRIPT_BUTTON,
                       IDC_LANG_JSCRIPT_BUTTON};

// Pumps messages until `condition` holds (at most a few seconds).
bool pumpUntil(const std::function<bool()>& condition) { return test_support::PumpUntil(condition, 500); }

// The next event of the runtime, after real input has turned into messages.
bool nextEvent(gui::Event& event) {
    // Polls inside pumpUntil so that messages made by real input are dispatched between polls and
    // can turn into runtime events; false when none arrives in time.
    return pumpUntil([&] { return gui::PollEvent(event); });
}

// A real click at a point of the main window; empty when sent, otherwise why not.
std::string mouseAt(POINT p, DWORD down, DWORD up) {
    // The point p is in screen coordinates, as centreOf and the ClientToScreen call in the
    // right-click test produce it.
    return test_support::ClickAt(gui::WindowHandle(WIN_MAIN), p, down, up);
}

// The centre of a control in screen coordinates, taken from its window rectangle: a button at left
// 100, right 124, top 40 and bottom 64 is clicked at (112, 52).
POINT centreOf(int control) {
    RECT r{};
    GetWindowRect(gui::ControlHandle(control), &r);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// Defaults to a left click; the right-click test passes its own flags through mouseAt instead.
std::string click(int control, DWORD down = MOUSEEVENTF_LEFTDOWN, DWORD up = MOUSEEVENTF_LEFTUP) {
    return mouseAt(centreOf(control), down, up);
}

// Every item text of a combo box in list order, so a whole chooser can be compared with an
// expected vector in one check.
std::vector<std::wstring> comboItems(int combo) {
    std::vector<std::wstring> items;
    for (int i = 0; i < gui::CountItems(combo); ++i) items.push_back(gui::GetItemText(combo, i));
    return items;
}

std::string editorText() { return EditorText(IDC_RECORDER_EDITOR); }

LRESULT editor(UINT message, WPARAM wp = 0, LPARAM lp = 0) { return Editor(IDC_RECORDER_EDITOR, message, wp, lp); }

void setEditorText(const std::string& text) {
    editor(SCI_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    // Emptying the undo buffer keeps the preset text out of the undo history, so the undo steps
    // checked later reverse only what the page's own commands did.
    editor(SCI_EMPTYUNDOBUFFER);
}

// Registry keys the Customizing page reads its indicators from; the indicators test writes DWORD
// values here before building and deletes them at its end.
const wchar_t* const SecurityKey = L"SOFTWARE\\SAP\\SAPGUI Front\\SAP Frontend Server\\Security";
const wchar_t* const ScriptingKey = L"SOFTWARE\\SAP\\SAPGUI Front\\SAP Frontend Server\\Scripting";
const wchar_t* const WshKey = L"SOFTWARE\\Microsoft\\Windows Script Host\\Settings";

// Creates the key if it is missing and writes one DWORD value; a failed create ends only this
// helper through ASSERT_EQ, not the calling test.
void setDword(HKEY root, const wchar_t* key, const wchar_t* name, DWORD value) {
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyExW(root, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &k, nullptr), ERROR_SUCCESS);
    RegSetValueExW(k, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(k);
}

// Does nothing when the key cannot be opened, so the cleanup also runs for keys that were never
// written.
void deleteValue(HKEY root, const wchar_t* key, const wchar_t* name) {
    HKEY k = nullptr;
    if (RegOpenKeyExW(root, key, 0, KEY_SET_VALUE, &k) != ERROR_SUCCESS) return;
    RegDeleteValueW(k, name);
    RegCloseKey(k);
}

// Each test gets a fresh TestFolder as its program folder. SetUp routes the snippets error box and
// the folder dialog to this file's hooks. TearDown closes the window, drops leftover events and
// puts the program's own hooks back.
class Pages : public ::testing::Test {
protected:
    // The runtime is initialised once for the whole suite with this process's module; every test
    // then builds its own main window.
    static void SetUpTestSuite() { ASSERT_TRUE(gui::Initialise(GetModuleHandleW(nullptr))); }

    void SetUp() override {
        SetProgramFolder(folder.path());
        CreateProcessLists();
        PresetProcessValues();
        // The object list starts empty, so a session choice finds only the records a test pushes
        // itself.
        ObjectList.clear();
        capturedBoxes.clear();
        ShowSnippetsError = captureBox;
        ChooseFolderDialog = answerFolderDialog;
    }

    void TearDown() override {
        // Some tests have already closed the window themselves, so it is closed only when it still
        // exists.
        if (gui::WindowHandle(WIN_MAIN)) CloseMainWindow();
        Pump();
        // Events left after the close are polled away so that none reaches the next test's
        // nextEvent.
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
        // A two-byte Recorder.exe is enough for BuildMainWindow to add the Recorder page, as the
        // page-order test shows; build(false) leaves it out.
        if (recorder) folder.write(L"Recorder.exe", "MZ");
        // An empty snippets string writes no file at all, which the loader treats like a missing
        // file.
        if (!snippets.empty()) folder.write(L"Snippets.xml", snippets);
        // BuildMainWindow reports success with 1.
        ASSERT_EQ(BuildMainWindow(), 1);
        HWND w = gui::WindowHandle(WIN_MAIN);
        // The window is brought to the foreground so real mouse and key input reaches it. The
        // start-up events are then drained so that nextEvent later sees only what a test's own
        // input makes.
        SetForegroundWindow(w);
        Pump();
        gui::Event e;
        while (gui::PollEvent(e)) {
        }
    }

    // Selects the panel page whose title matches; an unknown title selects nothing. The foreground
    // call is repeated because the real clicks that follow need the main window on top.
    void showPage(const std::wstring& title) {
        for (int i = 0; i < gui::CountPanelPages(IDC_PANEL); ++i)
            if (gui::PanelPageTitle(IDC_PANEL, i) == title) gui::SetState(IDC_PANEL, i);
        SetForegroundWindow(gui::WindowHandle(WIN_MAIN));
        Pump();
    }

    // A real click on a control, then the event it makes, through the real loop.
    void clickAndRun(int number) {
        // The click must come back as an event of that same control before RunLoop hands it to the
        // page, so a click landing on another control fails here rather than later.
        ASSERT_EQ(click(number), "");
        gui::Event e;
        ASSERT_TRUE(nextEvent(e));
        EXPECT_EQ(e.number, number);
        RunLoop({e});
    }

    // Ids of the pressed language toggles in Toggles order; a radio-button state shows up as a
    // vector of exactly one id.
    std::vector<int> pressedToggles() {
        std::vector<int> pressed;
        for (int t : Toggles)
            if (gui::GetState(t)) pressed.push_back(t);
        return pressed;
    }

    // The program folder of the current test, made fresh for each test.
    TestFolder folder;
};

// The shell's toggles: one per language, each language once, nothing else a toggle.
TEST(LanguageToggles, OneToggleForEachLanguage) {
    // The sets drop repeats, so sizes equal to ScriptLanguageCount mean that no toggle and no
    // language appears twice in LanguageToggles.
    std::set<int> toggles;
    std::set<ScriptLanguage> languages;
    for (const LanguageToggle& t : LanguageToggles) {
        toggles.insert(t.toggle);
        languages.insert(t.language);
        // Both lookups must lead back to this very row: the toggle finds the row's address, and
        // the language finds the toggle.
        EXPECT_EQ(LanguageToggleOf(t.toggle), &t);
        EXPECT_EQ(ToggleOf(t.language), t.toggle);
    }
    EXPECT_EQ(toggles.size(), ScriptLanguageCount);
    EXPECT_EQ(languages.size(), ScriptLanguageCount);
    // Set order is numeric, so VBScript holds the lowest toggle id and Python the highest, which
    // differs from the order the toolbar shows them in.
    EXPECT_EQ(*toggles.begin(), IDC_LANG_VBSCRIPT_BUTTON);
    EXPECT_EQ(*toggles.rbegin(), IDC_LANG_PYTHON_BUTTON);
    EXPECT_EQ(LanguageToggleOf(IDC_LANG_JSHELL_BUTTON)->language, ScriptLanguage::JShell);
    EXPECT_EQ(LanguageToggleOf(IDC_LANG_CSHARP_BUTTON + 1), nullptr); // the gap between the toggles
    EXPECT_EQ(LanguageToggleOf(IDC_REC_REDO_BUTTON), nullptr);
    EXPECT_EQ(LanguageToggleOf(0), nullptr);
}

TEST_F(Pages, PageOrderWithAndWithoutTheRecorderProgram) {
    build(false);
    // Without Recorder.exe the editor, its chooser and its popup menu are never made, no language
    // is active, and the comment prefix is empty.
    EXPECT_FALSE(gui::ControlExists(IDC_RECORDER_EDITOR));
    EXPECT_FALSE(gui::ControlExists(IDC_REC_SNIPPET_COMBO));
    EXPECT_FALSE(gui::MenuExists(IDC_EDITOR_POPUP_MENU));
    EXPECT_EQ(ActiveScriptLanguage(), std::nullopt);
    EXPECT_EQ(GetCommentPrefix(), L"");
    CommentSelectedLines(); // no editor: nothing to do, nothing breaks
    // Without the Recorder page every later page moves down by one: Composer sits at index 1 and
    // Customizing at 4, instead of 2 and 5 in the full list below.
    EXPECT_EQ(gui::PanelPageTitle(IDC_PANEL, 1), L"Composer");
    EXPECT_EQ(gui::PanelPageTitle(IDC_PANEL, 4), L"Customizing");
    // The window is closed and its messages pumped before building again, since each build makes a
    // whole new main window.
    CloseMainWindow();
    Pump();

    build(true);
    const std::vector<std::wstring> pages = {L"Analyzer",  L"Recorder",    L"Composer", L"Comparator",
                                             L"DumpState", L"Customizing", L"Notes"};
    ASSERT_EQ(gui::CountPanelPages(IDC_PANEL), static_cast<int>(pages.size()));
    for (size_t i = 0; i < pages.size(); ++i) EXPECT_EQ(gui::PanelPageTitle(IDC_PANEL, static_cast<int>(i)), pages[i]);
    EXPECT_TRUE(gui::ControlExists(IDC_RECORDER_EDITOR));
    EXPECT_TRUE(gui::MenuExists(IDC_EDITOR_POPUP_MENU));
}

TEST_F(Pages, RecorderControlsAtStart) {
    // The ini sets the window size, and the panel comes out 10 pixels narrower: 680 gives 670
    // here, and 600 gives 590 in the narrow test.
    folder.write(L"Velquin.ini", "[ProgramConfiguration]\nWindowPosWidth=680\nWindowPosHeight=760\n");
    build();
    // The progress bar and the editor are sized from the panel: with GW at 670 both are 655 wide,
    // and the editor is GH - 111 high.
    const int GW = gui::ControlWidth(IDC_PANEL), GH = gui::ControlHeight(IDC_PANEL);
    ASSERT_EQ(GW, 670);
    const struct {
        int number, x, y, w, h;
        const wchar_t* tip;
        int image;
    } controls[] = {
        {IDC_REC_CLEAR_BUTTON, 5, 5, 24, 24, L"Clear editor", IMG_CLEAR},
        {IDC_REC_OPEN_BUTTON, 29, 5, 24, 24, L"Open file...", IMG_OPEN},
        {IDC_REC_SAVE_BUTTON, 53, 5, 24, 24, L"Save file...", IMG_SAVE},
        {IDC_REC_SAVE_STANDARD_BUTTON, 77, 5, 24, 24, L"Save file with standard code...", IMG_SAVE_WITH_STANDARD_CODE},
        {IDC_REC_CUT_BUTTON, 111, 5, 24, 24, L"Cut to clipboard", IMG_CUT},
        {IDC_REC_COPY_BUTTON, 135, 5, 24, 24, L"Copy to clipboard", IMG_COPY},
        {IDC_REC_PASTE_BUTTON, 159, 5, 24, 24, L"Paste from clipboard", IMG_PASTE},
        {IDC_REC_UNDO_BUTTON, 193, 5, 24, 24, L"Undo", IMG_UNDO},
        {IDC_REC_REDO_BUTTON, 217, 5, 24, 24, L"Redo", IMG_REDO},
        {IDC_REC_EXTERNAL_EDIT_BUTTON, 251, 5, 24, 24, L"Open source in external editor", IMG_EXTERNAL_EDITOR},
        {IDC_REC_RELOAD_BUTTON, 275, 5, 24, 24, L"Reload source from external editor", IMG_RELOAD_FROM_EXTERNAL_EDITOR},
        {IDC_REC_SNIPPET_COMBO, 309, 5, 300, -1, L"Choose code snippet to insert on actual caret position", -1},
        {IDC_PLAYBACK_BUTTON, 5, 34, 24, 24, L"Playback script (F5)", IMG_PLAYBACK},
        {IDC_RECORD_BUTTON, 29, 34, 24, 24, L"Record SAP GUI script", IMG_RECORD},
        {IDC_STOP_BUTTON, 53, 34, 24, 24, L"Stop script process", IMG_STOP},
        {IDC_AMSI_SCAN_BUTTON, 87, 34, 24, 24, L"Antimalware scan", -1},
        {IDC_LANG_POWERSHELL_BUTTON, 121, 34, 24, 24, L"PowerShell Windows", IMG_POWERSHELL},
        {IDC_LANG_POWERSHELL_CORE_BUTTON, 145, 34, 24, 24, L"PowerShell Core", IMG_POWERSHELL_CORE},
        {IDC_LANG_CSHARP_BUTTON, 169, 34, 24, 24, L"C# .NET", IMG_CSHARP},
        {IDC_LANG_CSHARP_FRAMEWORK_BUTTON, 193, 34, 24, 24, L"C# .NET Framework", IMG_CSHARP_FRAMEWORK},
        {IDC_LANG_VBNET_BUTTON, 217, 34, 24, 24, L"Visual Basic .NET Framework", IMG_VBNET},
        {IDC_LANG_PYTHON_BUTTON, 241, 34, 24, 24, L"Python", IMG_PYTHON},
        {IDC_LANG_JSHELL_BUTTON, 265, 34, 24, 24, L"JShell", IMG_JSHELL},
        {IDC_LANG_AUTOIT_BUTTON, 289, 34, 24, 24, L"AutoIt", IMG_AUTOIT},
        {IDC_LANG_VBSCRIPT_BUTTON, 313, 34, 24, 24,
         L"Visual Basic for Applications (VBA) and Windows Script Host VBScript", IMG_VBSCRIPT},
        {IDC_LANG_JSCRIPT_BUTTON, 337, 34, 24, 24, L"Windows Script Host JScript", IMG_JSCRIPT},
        {IDC_ADDITIONAL_INFO_BUTTON, 371, 34, 24, 24, L"Additional information in source", IMG_ADDITIONAL_INFO},
        {IDC_SESSION_COMBO, 405, 34, 255, -1, L"Choose session to execute or record a script", -1},
        {IDC_RECORDER_PROGRESS, 5, 63, GW - 15, 10, nullptr, -1},
        {IDC_RECORDER_EDITOR, 5, 78, GW - 15, GH - 111, nullptr, -1},
    };
    // A height of -1 (the combo boxes), a null tip and an image of -1 skip their checks, so each
    // table row states only what that control has.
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
            EXPECT_EQ(ToolTipOf(c.number), c.tip);
        }
        if (c.image >= 0) {
            EXPECT_EQ(ButtonIcon(c.number), gui::ImageIcon(c.image));
        }
        EXPECT_FALSE(gui::IsControlDisabled(c.number));
    }
    // The page's controls use font 4.
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(gui::ControlHandle(IDC_REC_SNIPPET_COMBO), WM_GETFONT, 0, 0)),
              gui::FontHandle(FNT_PAGE));
    // At start exactly one toggle, PowerShell Windows, is pressed, and playback, record and
    // additional information start released.
    EXPECT_EQ(pressedToggles(), std::vector<int>{IDC_LANG_POWERSHELL_BUTTON});
    EXPECT_EQ(ActiveScriptLanguage(), ScriptLanguage::PowerShellWindows);
    for (int t : {IDC_PLAYBACK_BUTTON, IDC_RECORD_BUTTON, IDC_ADDITIONAL_INFO_BUTTON}) EXPECT_EQ(gui::GetState(t), 0);
    EXPECT_EQ(gui::CountItems(IDC_SESSION_COMBO), 0);
    HWND progress = gui::ControlHandle(IDC_RECORDER_PROGRESS);
    // The progress bar runs from 0 to 250, starts at 0 and draws smoothly.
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
    // With GW at 590 the snippet chooser is 590 - 319 = 271 wide and the session chooser 590 - 415
    // = 175, both narrower than on a wide panel.
    EXPECT_EQ(gui::ControlWidth(IDC_REC_SNIPPET_COMBO), GW - 319);
    EXPECT_EQ(gui::ControlWidth(IDC_SESSION_COMBO), GW - 415);
    // At 1200 by 900 the choosers stop at 300 and 350 instead of 881 and 785, so each width is the
    // smaller of the panel width less its offset and a fixed cap. The editor and progress bar
    // follow 1200 - 15 and 900 - 111.
    LayoutRecorderPage(1200, 900);
    EXPECT_EQ(gui::ControlWidth(IDC_REC_SNIPPET_COMBO), 300);
    EXPECT_EQ(gui::ControlWidth(IDC_SESSION_COMBO), 350);
    EXPECT_EQ(gui::ControlWidth(IDC_RECORDER_EDITOR), 1185);
    EXPECT_EQ(gui::ControlHeight(IDC_RECORDER_EDITOR), 789);
    EXPECT_EQ(gui::ControlWidth(IDC_RECORDER_PROGRESS), 1185);
}

TEST_F(Pages, EditorPopupMenuWithItsImages) {
    build();
    // The popup exists only because this build includes the Recorder page.
    HMENU menu = gui::MenuHandle(IDC_EDITOR_POPUP_MENU);
    ASSERT_NE(menu, nullptr);
    const struct {
        int id;
        const wchar_t* text;
        int image;
    } items[] = {
        {IDM_EDITOR_CUT, L"Cut", IMG_CUT},
        {IDM_EDITOR_COPY, L"Copy", IMG_COPY},
        {IDM_EDITOR_PASTE, L"Paste", IMG_PASTE},
        {0, nullptr, -1},
        {IDM_EDITOR_UNDO, L"Undo", IMG_UNDO},
        {IDM_EDITOR_REDO, L"Redo", IMG_REDO},
        {0, nullptr, -1},
        {IDM_EDITOR_ADD_COMMENT, L"Add comment", -1},
        {IDM_EDITOR_REMOVE_COMMENT, L"Remove comment", -1},
        {0, nullptr, -1},
        {IDM_EDITOR_ADD_TWO_SPACES, L"Add two spaces", -1},
        {IDM_EDITOR_ADD_FOUR_SPACES, L"Add four spaces", -1},
        {0, nullptr, -1},
        {IDM_EDITOR_COPY_AS_XML, L"Copy as XML", IMG_COPY_AS_XML},
    };
    // Fourteen entries, four of them separators, in the order the table lists them.
    ASSERT_EQ(GetMenuItemCount(menu), static_cast<int>(std::size(items)));
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        SCOPED_TRACE(i);
        wchar_t text[64] = {};
        MENUITEMINFOW mi{};
        mi.cbSize = sizeof mi;
        // Type, id, text and bitmap are read in one call; a cch of 63 leaves room in the
        // 64-character buffer for the terminator.
        mi.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STRING | MIIM_BITMAP;
        mi.dwTypeData = text;
        mi.cch = 63;
        ASSERT_TRUE(GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &mi));
        // Separators carry no text, so only their type is checked.
        if (!items[i].text) {
            EXPECT_TRUE(mi.fType & MFT_SEPARATOR);
            continue;
        }
        EXPECT_EQ(static_cast<int>(mi.wID), items[i].id);
        EXPECT_STREQ(text, items[i].text);
        // Items without an image in the table must have no bitmap at all.
        EXPECT_EQ(mi.hbmpItem, items[i].image >= 0 ? gui::ImageBitmap(items[i].image) : nullptr);
    }
}

TEST_F(Pages, LanguageTogglesBehaveAsRadioButtonsAndRefillTheSnippets) {
    build();
    showPage(L"Recorder");
    // Before any click, the fixture's PowerShell snippets for SAPGUI and All are listed, and "Web
    // click" is left out.
    EXPECT_EQ(comboItems(IDC_REC_SNIPPET_COMBO), (std::vector<std::wstring>{L"PS start", L"PS all"}));
    // Playback is disabled first so the test can see a language choice enable it again.
    gui::DisableControl(IDC_PLAYBACK_BUTTON, true);
    // Another language: the pressed state moves, 127 is enabled, 184 refilled.
    clickAndRun(IDC_LANG_AUTOIT_BUTTON);
    EXPECT_EQ(pressedToggles(), std::vector<int>{IDC_LANG_AUTOIT_BUTTON});
    EXPECT_EQ(ActiveScriptLanguage(), ScriptLanguage::AutoIt);
    EXPECT_FALSE(gui::IsControlDisabled(IDC_PLAYBACK_BUTTON));
    EXPECT_EQ(comboItems(IDC_REC_SNIPPET_COMBO), std::vector<std::wstring>{L"AutoIt send"});
    // The pressed one clicked again stays pressed, and 184 is refilled all the same.
    gui::ClearItems(IDC_REC_SNIPPET_COMBO);
    clickAndRun(IDC_LANG_AUTOIT_BUTTON);
    EXPECT_EQ(pressedToggles(), std::vector<int>{IDC_LANG_AUTOIT_BUTTON});
    EXPECT_EQ(comboItems(IDC_REC_SNIPPET_COMBO), std::vector<std::wstring>{L"AutoIt send"});
    // JScript has no snippets; Python shares one with PowerShell.
    clickAndRun(IDC_LANG_JSCRIPT_BUTTON);
    EXPECT_EQ(pressedToggles(), std::vector<int>{IDC_LANG_JSCRIPT_BUTTON});
    EXPECT_EQ(gui::CountItems(IDC_REC_SNIPPET_COMBO), 0);
    clickAndRun(IDC_LANG_PYTHON_BUTTON);
    EXPECT_EQ(comboItems(IDC_REC_SNIPPET_COMBO), std::vector<std::wstring>{L"PS all"});
    // While a run is alive, 127 keeps the state the run gave it.
    HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    auto worker = ScriptWorker::Start([stop](ScriptWorker& self) { self.WaitFor(stop); });
    ASSERT_TRUE(worker);
    // With this worker registered as the run, the choice that follows must leave playback as the
    // test set it.
    SetRunThread(worker);
    gui::DisableControl(IDC_PLAYBACK_BUTTON, true);
    clickAndRun(IDC_LANG_POWERSHELL_BUTTON);
    EXPECT_TRUE(gui::IsControlDisabled(IDC_PLAYBACK_BUTTON));
    SetEvent(stop);
    // Allows up to ten seconds for the worker thread to end once the event is set.
    EXPECT_EQ(WaitForSingleObject(worker->ThreadHandle(), 10000), WAIT_OBJECT_0);
    // The worker has ended: the next choice enables 127 again.
    clickAndRun(IDC_LANG_POWERSHELL_CORE_BUTTON);
    EXPECT_FALSE(gui::IsControlDisabled(IDC_PLAYBACK_BUTTON));
    // The worker is unregistered before the event handle is closed.
    SetRunThread(nullptr);
    CloseHandle(stop);
    // ApplyLanguageChoice makes the same choice without a click or an event; here it puts
    // PowerShell back.
    ApplyLanguageChoice(IDC_LANG_POWERSHELL_BUTTON);
    EXPECT_EQ(pressedToggles(), std::vector<int>{IDC_LANG_POWERSHELL_BUTTON});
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
    // The caret at 3 sits between "abc" and "def".
    editor(SCI_GOTOPOS, 3);
    gui::SetState(IDC_REC_SNIPPET_COMBO, 0); // "PS start": two lines ending with a line break
    // The chooser's selection is set directly, and its change event is run through the real loop
    // without real input.
    RunLoop({Control(IDC_REC_SNIPPET_COMBO, gui::TypeChange)});
    EXPECT_EQ(editorText(), "abcone\ntwo\ndef\nxyz");
    EXPECT_EQ(editor(SCI_GETCURRENTPOS), editor(SCI_POSITIONFROMLINE, 2));
    EXPECT_EQ(GetFocus(), gui::ControlHandle(IDC_RECORDER_EDITOR));
}

TEST_F(Pages, LineCommandsThroughButtonsAndPopupItems) {
    build();
    setEditorText("a\nb\nc");
    editor(SCI_SETSEL, 0, 3); // lines 1 and 2
    // Selection 0 to 3 covers "a\nb", so only those two lines get the PowerShell prefix "# ", and
    // line "c" stays as it is.
    RunLoop({Command(IDM_EDITOR_ADD_COMMENT)});
    EXPECT_EQ(editorText(), "# a\n# b\nc");
    editor(SCI_SETSEL, 0, 5);
    // Selection 0 to 5 ends inside the second line, and the prefix is taken off both lines.
    RunLoop({Command(IDM_EDITOR_REMOVE_COMMENT)});
    EXPECT_EQ(editorText(), "a\nb\nc");
    editor(SCI_SETSEL, 4, 4);
    // The caret at 4 is on line "c": two spaces and then four leave six in front of it.
    RunLoop({Command(IDM_EDITOR_ADD_TWO_SPACES), Command(IDM_EDITOR_ADD_FOUR_SPACES)});
    EXPECT_EQ(editorText(), "a\nb\n      c");
    // Undo through the popup item and the button, redo back.
    RunLoop({Command(IDM_EDITOR_UNDO)});
    EXPECT_EQ(editorText(), "a\nb\n  c");
    RunLoop({Control(IDC_REC_UNDO_BUTTON)});
    EXPECT_EQ(editorText(), "a\nb\nc");
    RunLoop({Control(IDC_REC_REDO_BUTTON)});
    EXPECT_EQ(editorText(), "a\nb\n  c");
    // Copy and paste through the clipboard, cut through the popup.
    editor(SCI_SETSEL, 0, 1);
    // Copies "a"; the paste at position 2, the start of the second line, turns that line into
    // "ab".
    RunLoop({Control(IDC_REC_COPY_BUTTON)});
    editor(SCI_GOTOPOS, 2);
    RunLoop({Command(IDM_EDITOR_PASTE)});
    EXPECT_EQ(editorText(), "a\nab\n  c");
    editor(SCI_SETSEL, 0, 2);
    // Cutting 0 to 2 removes "a\n", the whole first line.
    RunLoop({Command(IDM_EDITOR_CUT)});
    EXPECT_EQ(editorText(), "ab\n  c");
    // With AutoIt pressed the prefix follows.
    ApplyLanguageChoice(IDC_LANG_AUTOIT_BUTTON);
    editor(SCI_SETSEL, 0, 0);
    // An empty selection at 0 comments the caret's line, now with AutoIt's "; " prefix.
    RunLoop({Command(IDM_EDITOR_ADD_COMMENT)});
    EXPECT_EQ(editorText(), "; ab\n  c");
}

TEST_F(Pages, TypedCharactersAreUndoneOneByOne) {
    build();
    showPage(L"Recorder");
    // A real click gives the editor the keyboard focus that typing needs.
    ASSERT_EQ(click(IDC_RECORDER_EDITOR), "");
    ASSERT_TRUE(pumpUntil([] { return GetFocus() == gui::ControlHandle(IDC_RECORDER_EDITOR); }));
    // Letter keys without Shift type lowercase, so A, B and C arrive as "abc".
    for (WORD key : {'A', 'B', 'C'}) pressKeys({key}); // typed: no key is held
    ASSERT_TRUE(pumpUntil([] { return editorText() == "abc"; })) << editorText();
    // Three undos take the text back one character at a time, so each typed character is its own
    // undo step.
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
    // Converted to screen coordinates because mouseAt takes screen points.
    ClientToScreen(h, &p);
    ASSERT_EQ(mouseAt(p, MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP), "");
    gui::Event e;
    ASSERT_TRUE(nextEvent(e));
    EXPECT_EQ(e.kind, gui::EventControl);
    EXPECT_EQ(e.number, IDC_RECORDER_EDITOR);
    EXPECT_EQ(e.type, gui::TypeRightClick);
    EXPECT_EQ(editor(SCI_LINEFROMPOSITION, editor(SCI_GETCURRENTPOS)), 2);
    // A watcher picks "Add comment" (the sixth item) once the menu shows.
    std::atomic<bool> menuSeen{false};
    // HandleRecorderControl blocks this thread while the popup is open, so the keys that choose an
    // item have to come from another thread.
    std::thread watcher([&] {
        for (int i = 0; i < 500 && !menuSeen; ++i) {
            // "#32768" is the Windows class name of popup menus; the watcher tries up to 500
            // times, 10 milliseconds apart, to find one that is visible.
            HWND m = FindWindowW(L"#32768", nullptr);
            if (m && IsWindowVisible(m))
                menuSeen = true;
            else
                Sleep(10);
        }
        if (!menuSeen) return;
        // No key is held, so the menu's thread needs no readiness for them.
        for (int i = 0; i < 6; ++i) pressKeys({VK_DOWN});
        pressKeys({VK_RETURN});
    });
    EXPECT_TRUE(HandleRecorderControl(e)); // shows the popup until an item is chosen
    // The watcher is joined before menuSeen is read and before the thread object goes out of
    // scope.
    watcher.join();
    EXPECT_TRUE(menuSeen);
    ASSERT_TRUE(nextEvent(e));
    EXPECT_EQ(e.kind, gui::EventMenu);
    EXPECT_EQ(e.number, IDM_EDITOR_ADD_COMMENT);
    RunLoop({e});
    EXPECT_EQ(editorText(), "first\nsecond\n# third");
}

TEST_F(Pages, SessionChoiceRaisesTheWindowAndSetsTheStandardCodeCheck) {
    build();
    // An ordinary window serves as the session's window; minimizing it lets the test see that a
    // session choice restores it.
    HWND sapWindow = CreateWindowExW(0, L"STATIC", L"SAP session", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 200, 100,
                                     nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(sapWindow, nullptr);
    ShowWindow(sapWindow, SW_MINIMIZE);
    ASSERT_TRUE(IsIconic(sapWindow));
    ScriptingObject record;
    record.Id = L"/app/con[0]/ses[0]/wnd[0]";
    // The record holds the window handle as a 32-bit value, and its Id is the text that combo item
    // 1 starts with.
    record.Handle = static_cast<int32_t>(reinterpret_cast<intptr_t>(sapWindow));
    ObjectList.push_back(record);
    // Item 0 is empty, and item 2 names a session with no record in ObjectList.
    gui::AddItem(IDC_SESSION_COMBO, -1, L"");
    gui::AddItem(IDC_SESSION_COMBO, -1, L"/app/con[0]/ses[0]/wnd[0] = ABC (1)");
    gui::AddItem(IDC_SESSION_COMBO, -1, L"/app/con[0]/ses[1]/wnd[0] = ABC (2)");

    // The check is cleared first so that the choice setting it can be seen.
    gui::SetState(IDC_ADD_STANDARD_CODE_CHECK, 0);
    gui::SetState(IDC_SESSION_COMBO, 1);
    RunLoop({Control(IDC_SESSION_COMBO, gui::TypeChange)});
    EXPECT_FALSE(IsIconic(sapWindow));
    EXPECT_EQ(gui::GetState(IDC_ADD_STANDARD_CODE_CHECK), 1);
    // The empty first item clears 200.
    gui::SetState(IDC_SESSION_COMBO, 0);
    RunLoop({Control(IDC_SESSION_COMBO, gui::TypeChange)});
    EXPECT_EQ(gui::GetState(IDC_ADD_STANDARD_CODE_CHECK), 0);
    // A session whose window is gone still sets 200.
    gui::SetState(IDC_SESSION_COMBO, 2);
    RunLoop({Control(IDC_SESSION_COMBO, gui::TypeChange)});
    EXPECT_EQ(gui::GetState(IDC_ADD_STANDARD_CODE_CHECK), 1);
    // With the window destroyed, the record's handle points to no window, and the choice still
    // goes through and sets the check.
    DestroyWindow(sapWindow);
    gui::SetState(IDC_SESSION_COMBO, 1);
    gui::SetState(IDC_ADD_STANDARD_CODE_CHECK, 0);
    RunLoop({Control(IDC_SESSION_COMBO, gui::TypeChange)});
    EXPECT_EQ(gui::GetState(IDC_ADD_STANDARD_CODE_CHECK), 1);
}

TEST_F(Pages, AntimalwareToggleFollowsTheLibraryAndShowsItsState) {
    // An empty file at AmsiDllPath is enough for the scan toggle to start pressed with its ON
    // icon.
    AmsiDllPath = folder.write(L"amsi.dll", "");
    build();
    showPage(L"Recorder");
    EXPECT_EQ(gui::GetState(IDC_AMSI_SCAN_BUTTON), 1);
    EXPECT_EQ(ButtonIcon(IDC_AMSI_SCAN_BUTTON), gui::ImageIcon(IMG_AMSI_SCAN_ON));
    // Each real click flips both the state and the icon.
    clickAndRun(IDC_AMSI_SCAN_BUTTON);
    EXPECT_EQ(gui::GetState(IDC_AMSI_SCAN_BUTTON), 0);
    EXPECT_EQ(ButtonIcon(IDC_AMSI_SCAN_BUTTON), gui::ImageIcon(IMG_AMSI_SCAN_OFF));
    clickAndRun(IDC_AMSI_SCAN_BUTTON);
    EXPECT_EQ(gui::GetState(IDC_AMSI_SCAN_BUTTON), 1);
    EXPECT_EQ(ButtonIcon(IDC_AMSI_SCAN_BUTTON), gui::ImageIcon(IMG_AMSI_SCAN_ON));
    CloseMainWindow();
    Pump();

    // Each case gets its own folder in which amsi.dll is either absent or a folder. A folder of
    // that name also turns the scan on, so only the existence of the path is looked at.
    const struct {
        const char* name;
        bool folderOfThatName;
        int state;
        int image;
    } cases[] = {
        {"missing", false, 0, IMG_AMSI_SCAN_OFF},
        {"a folder of that name counts", true, 1, IMG_AMSI_SCAN_ON},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestFolder other;
        AmsiDllPath = other.path() + L"amsi.dll";
        if (c.folderOfThatName) other.makeFolder(L"amsi.dll");
        build();
        EXPECT_EQ(gui::GetState(IDC_AMSI_SCAN_BUTTON), c.state);
        EXPECT_EQ(ButtonIcon(IDC_AMSI_SCAN_BUTTON), gui::ImageIcon(c.image));
        CloseMainWindow();
        Pump();
    }
}

TEST_F(Pages, SnippetsFileBadInputNeverStopsTheStart) {
    // Over ten megabytes of code in one snippet, to show that size alone does not stop the start.
    std::string big = "<r><s><title>Big</title><language>PowerShell</language><ui>SAPGUI</ui><code>";
    big += std::string(10 * 1024 * 1024, 'x') + "</code></s></r>";
    // A byte order mark FF FE followed by each character and a zero byte, which is the text as
    // UTF-16 little endian; the range-for does not include the string's terminator.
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
        // Each case uses its own program folder with Recorder.exe, so the chooser exists and only
        // Snippets.xml changes.
        TestFolder program;
        SetProgramFolder(program.path());
        program.write(L"Recorder.exe", "MZ");
        if (c.write) program.write(L"Snippets.xml", c.content);
        capturedBoxes.clear();
        ASSERT_EQ(BuildMainWindow(), 1);
        // Missing and empty files give no items and no box. Unreadable XML gives no items and
        // exactly one box. Unknown elements are skipped, and U16 is listed even without a code
        // element.
        EXPECT_EQ(comboItems(IDC_REC_SNIPPET_COMBO), c.titles);
        ASSERT_EQ(capturedBoxes.size(), c.box ? 1u : 0u);
        if (c.box) {
            // Both broken inputs fail on their first line, and the box text gives that place.
            EXPECT_NE(capturedBoxes[0].find(L"\r\nError in line 1 at position "), std::wstring::npos);
        }
        CloseMainWindow();
        Pump();
    }
    // The box's words: the parser's text, line and column.
    SetProgramFolder(folder.path());
    folder.write(L"Snippets.xml", "<r>\n<a></b>\n</r>");
    capturedBoxes.clear();
    // LoadSnippets returns 0 on the parse error. The box holds the parser's message, a CR LF, and
    // the line and position the parser reports, and no snippets remain.
    EXPECT_EQ(LoadSnippets(), 0);
    EXPECT_EQ(capturedBoxes, std::vector<std::wstring>{L"mismatched tag\r\nError in line 2 at position 6"});
    EXPECT_TRUE(SnippetList.empty());
}

TEST_F(Pages, ComposerChoosersFillAtStartWhenTheyExist) {
    build();
    // The Composer's UI chooser lists only SAPGUI and Web, not All, and starts on Web.
    EXPECT_EQ(comboItems(IDC_SNIPPET_UI_TYPE_COMBO), (std::vector<std::wstring>{L"SAPGUI", L"Web"}));
    EXPECT_EQ(gui::GetText(IDC_SNIPPET_UI_TYPE_COMBO), L"Web");
    EXPECT_EQ(gui::GetText(IDC_SNIPPET_LANGUAGE_COMBO), L"PowerShell");
    // For Web with PowerShell it lists "PS all", whose ui is All, and "Web click"; "PS start" is
    // for SAPGUI only.
    EXPECT_EQ(comboItems(IDC_SNIPPET_COMBO), (std::vector<std::wstring>{L"PS all", L"Web click"}));
    EXPECT_FALSE(gui::IsControlDisabled(IDC_CSHARP_TO_POWERSHELL_BUTTON));
}

TEST_F(Pages, CustomizingStartValues) {
    build();
    const int GW = gui::ControlWidth(IDC_PANEL), GH = gui::ControlHeight(IDC_PANEL);
    EXPECT_EQ(gui::ControlX(IDC_EDIT_PREFERENCES_BUTTON), 5);
    EXPECT_EQ(gui::GetText(IDC_EDIT_PREFERENCES_BUTTON), L"Edit Preference File");
    EXPECT_EQ(gui::ControlX(IDC_EDIT_SNIPPETS_BUTTON), 160);
    EXPECT_EQ(gui::GetText(IDC_EDIT_SNIPPETS_BUTTON), L"Edit Snippet File");
    // The scroll area sits below the two buttons and is GW - 15 wide and GH - 70 high.
    EXPECT_EQ(gui::ControlX(IDC_SETTINGS_SCROLL_AREA), 5);
    EXPECT_EQ(gui::ControlY(IDC_SETTINGS_SCROLL_AREA), 36);
    EXPECT_EQ(gui::ControlWidth(IDC_SETTINGS_SCROLL_AREA), GW - 15);
    EXPECT_EQ(gui::ControlHeight(IDC_SETTINGS_SCROLL_AREA), GH - 70);
    // A is the scroll area's width; the frames are A - 34 wide and the path field A - 74.
    const int A = GW - 15;
    const struct {
        int number, x, y, w, h;
        const wchar_t* text;
        int state;
    } controls[] = {
        {IDC_PROGRAM_FRAME, 5, 5, A - 34, 174, L"Program", -1},
        {IDC_TEMP_PATH_LABEL, 14, 31, 200, 24, L"Path for temporary files:", -1},
        {IDC_TEMP_PATH_FIELD, 14, 55, A - 74, 24, L"", -1},
        {IDC_TEMP_PATH_BROWSE_BUTTON, A - 60, 54, 26, 26, L"...", -1},
        {IDC_DELETE_TEMP_FILES_CHECK, 14, 87, 200, 24, L"Delete temporary files", 0},
        {IDC_RUN_WITHOUT_SESSION_CHECK, 14, 116, 300, 24, L"Execute script without session", 0},
        {IDC_ADD_STANDARD_CODE_CHECK, 14, 145, 300, 24, L"Add SAP standard code in source", 1},
        {IDC_POWERSHELL_FRAME, 5, 195, A - 34, 87, L"PowerShell", -1},
        {IDC_POWERSHELL_MINIMIZED_CHECK, 14, 219, 350, 24, L"Minimized window style for PowerShell session", 1},
        {IDC_POWERSHELL_NO_EXIT_CHECK, 14, 248, 345, 24, L"PowerShell session does not exit after running", 0},
        {IDC_CSHARP_FRAME, 5, 298, A - 34, 58, L"C#", -1},
        {IDC_CSHARP_LAMBDA_CHECK, 14, 322, 350, 24, L"Use lambda expressions instead of methods", 0},
        {IDC_PYTHON_FRAME, 5, 372, A - 34, 58, L"Python", -1},
        {IDC_PYTHON_NO_EXIT_CHECK, 14, 396, 300, 24, L"Python session does not exit after running", 0},
        {IDC_JSHELL_FRAME, 5, 446, A - 34, 58, L"JShell", -1},
        {IDC_JSHELL_NO_EXIT_CHECK, 14, 470, 300, 24, L"JShell session does not exit after running", 0},
        {IDC_VBSCRIPT_FRAME, 5, 520, A - 34, 82, L"VBScript", -1},
        {IDC_USE_CSCRIPT_CHECK, 14, 544, 300, 24, L"Use CScript instead of VBScript", 0},
        {IDC_SAPGUI_SETTINGS_FRAME, 5, 618, A - 34, 145, L"SAP GUI Scripting User Settings", -1},
        {IDC_ENABLE_SCRIPTING_CHECK, 14, 640, 325, 24, L"Enable Scripting", -1},
        {IDC_WARN_ON_ATTACH_CHECK, 34, 669, 325, 24, L"Notify when a script attaches to SAP GUI", -1},
        {IDC_WARN_ON_CONNECTION_CHECK, 34, 698, 325, 24, L"Notify when a script opens a connection", -1},
        {IDC_SHOW_NATIVE_DIALOGS_CHECK, 34, 727, 325, 24, L"Show native Microsoft Windows dialogs", -1},
    };
    // The options live in the scroll area's first child window, so their positions are relative to
    // that window, and it is what scrolls.
    HWND inner = GetWindow(gui::ControlHandle(IDC_SETTINGS_SCROLL_AREA), GW_CHILD);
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
        // Frames, labels and the registry indicators are marked -1 and have no fixed start state;
        // the standard code check starts set and the other option checks start cleared.
        if (c.state >= 0) {
            EXPECT_EQ(gui::GetState(c.number), c.state);
        }
    }
    RECT innerRect{};
    GetClientRect(inner, &innerRect);
    // The inner window is GW - 40 wide and 774 high, the full height of the options, which the
    // wheel test uses as the scroll range.
    EXPECT_EQ(innerRect.right, GW - 40);
    EXPECT_EQ(innerRect.bottom, 774);
    const struct {
        int number;
        const wchar_t* tip;
    } tips[] = {
        {IDC_POWERSHELL_MINIMIZED_CHECK, L"Set the window style of PowerShell to minimized"},
        {IDC_POWERSHELL_NO_EXIT_CHECK, L"Do not close the PowerShell session after executing"},
        {IDC_PYTHON_NO_EXIT_CHECK, L"Do not close the Python session after executing"},
        {IDC_JSHELL_NO_EXIT_CHECK, L"Do not close the JShell session after executing"},
        {IDC_USE_CSCRIPT_CHECK, L"Use console application instead of Windows application"},
        {IDC_DELETE_TEMP_FILES_CHECK, L""},
    };
    // "Delete temporary files" has an empty tip.
    for (const auto& t : tips) EXPECT_EQ(ToolTipOf(t.number), t.tip) << t.number;
    // The scroll area moves 10 pixels per arrow click.
    showPage(L"Customizing");
    SendMessageW(gui::ControlHandle(IDC_SETTINGS_SCROLL_AREA), WM_VSCROLL, SB_LINEDOWN, 0);
    EXPECT_EQ(GetScrollPos(gui::ControlHandle(IDC_SETTINGS_SCROLL_AREA), SB_VERT), 10);
}

// The options scroll with the wheel, from a focused option or with the mouse
// over them, and to their top and bottom.
TEST_F(Pages, CustomizingOptionsScrollWithTheWheelAndToTheirEnds) {
    build();
    showPage(L"Customizing");
    HWND area = gui::ControlHandle(IDC_SETTINGS_SCROLL_AREA);
    // 3 is kept if the system call fails; otherwise the user's wheel setting is used.
    UINT lines = 3;
    SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
    SCROLLINFO si{sizeof si, SIF_PAGE};
    GetScrollInfo(area, SB_VERT, &si);
    const int page = static_cast<int>(si.nPage);
    ASSERT_LT(page, 774); // the options do not fit: there is something to scroll
    // One notch scrolls lines × 10 pixels (3 lines give 30), or a whole page when the system is
    // set to scroll by pages.
    const int notch = lines == WHEEL_PAGESCROLL ? page : static_cast<int>(lines) * 10;
    auto position = [&] { return GetScrollPos(area, SB_VERT); };
    // Posted with the delta in the high word of wParam and screen coordinates in lParam, as a real
    // wheel message carries them.
    auto wheel = [](HWND to, int delta, POINT at) {
        PostMessageW(to, WM_MOUSEWHEEL, MAKEWPARAM(0, delta), MAKELPARAM(at.x, at.y));
    };
    // The centre of the options in screen coordinates, so the page can tell that the mouse is over
    // them.
    const POINT over = centreOf(IDC_SETTINGS_SCROLL_AREA);
    // The real loop over what is queued, ended by a command queued after it.
    auto runQueued = test_support::DispatchQueuedMessages;

    // Sent to the focused check box "Delete temporary files", through the real loop.
    wheel(gui::ControlHandle(IDC_DELETE_TEMP_FILES_CHECK), -WHEEL_DELTA, over);
    runQueued();
    // A negative delta scrolls down by one notch.
    EXPECT_EQ(position(), notch);
    // Sent to the main window with the mouse over the options.
    wheel(gui::WindowHandle(WIN_MAIN), -WHEEL_DELTA, over);
    runQueued();
    EXPECT_EQ(position(), 2 * notch);
    // Two notches up from 2 × notch reach the top again.
    wheel(gui::WindowHandle(WIN_MAIN), 2 * WHEEL_DELTA, over);
    runQueued();
    EXPECT_EQ(position(), 0);

    // Scrolled to the bottom, the position is the scroll range less one page.
    SendMessageW(area, WM_VSCROLL, SB_BOTTOM, 0);
    EXPECT_EQ(position(), 774 - page);
    RECT inner{};
    GetWindowRect(GetWindow(area, GW_CHILD), &inner);
    MapWindowPoints(nullptr, area, reinterpret_cast<POINT*>(&inner), 2);
    // The inner window has moved up by that position, so its top is at page - 774 in the area's
    // coordinates.
    EXPECT_EQ(inner.top, page - 774); // the last options in sight
    SendMessageW(area, WM_VSCROLL, SB_TOP, 0);
    EXPECT_EQ(position(), 0);
}

TEST_F(Pages, IndicatorsShowTheRegistryAndIgnoreClicks) {
    // Each indicator shows one value: four come from the SAP GUI keys in the current user's hive,
    // and the Windows Script Host switch comes from the machine hive.
    setDword(HKEY_CURRENT_USER, SecurityKey, L"UserScripting", 1);
    setDword(HKEY_CURRENT_USER, SecurityKey, L"WarnOnAttach", 0);
    setDword(HKEY_CURRENT_USER, SecurityKey, L"WarnOnConnection", 1);
    setDword(HKEY_CURRENT_USER, ScriptingKey, L"ShowNativeWinDlgs", 1);
    setDword(HKEY_LOCAL_MACHINE, WshKey, L"Enabled", 0);
    build();
    EXPECT_EQ(gui::GetState(IDC_ENABLE_SCRIPTING_CHECK), 1);
    EXPECT_EQ(gui::GetState(IDC_WARN_ON_ATTACH_CHECK), 0);
    EXPECT_EQ(gui::GetState(IDC_WARN_ON_CONNECTION_CHECK), 1);
    EXPECT_EQ(gui::GetState(IDC_SHOW_NATIVE_DIALOGS_CHECK), 1);
    // With Enabled set to 0, the label reads disabled.
    EXPECT_EQ(gui::GetText(IDC_WSH_STATUS_LABEL), L"Windows Script Host is disabled");
    for (int box : {IDC_ENABLE_SCRIPTING_CHECK, IDC_WARN_ON_ATTACH_CHECK, IDC_WARN_ON_CONNECTION_CHECK,
                    IDC_SHOW_NATIVE_DIALOGS_CHECK}) {
        HWND h = gui::ControlHandle(box);
        // The system does not change the check of a plain BS_3STATE button on a click, and each
        // box is also shown pushed.
        EXPECT_EQ(GetWindowLongW(h, GWL_STYLE) & BS_TYPEMASK, BS_3STATE);
        EXPECT_TRUE(SendMessageW(h, BM_GETSTATE, 0, 0) & BST_PUSHED);
    }
    // Real clicks leave the marks as they are (scrolled into view first).
    showPage(L"Customizing");
    // Thirty line steps of 10 pixels move 300 pixels, which brings the SAP GUI settings, at y 640
    // and below, into view for real clicks.
    for (int i = 0; i < 30; ++i) SendMessageW(gui::ControlHandle(IDC_SETTINGS_SCROLL_AREA), WM_VSCROLL, SB_LINEDOWN, 0);
    for (int box : {IDC_ENABLE_SCRIPTING_CHECK, IDC_WARN_ON_ATTACH_CHECK}) {
        const int before = gui::GetState(box);
        clickAndRun(box);
        EXPECT_EQ(gui::GetState(box), before);
    }
    CloseMainWindow();
    Pump();

    // The values are flipped, and the window is built again so the new values are read.
    setDword(HKEY_CURRENT_USER, SecurityKey, L"UserScripting", 0);
    setDword(HKEY_CURRENT_USER, SecurityKey, L"WarnOnAttach", 1);
    setDword(HKEY_LOCAL_MACHINE, WshKey, L"Enabled", 1);
    build();
    EXPECT_EQ(gui::GetState(IDC_ENABLE_SCRIPTING_CHECK), 0);
    EXPECT_EQ(gui::GetState(IDC_WARN_ON_ATTACH_CHECK), 1);
    EXPECT_EQ(gui::GetText(IDC_WSH_STATUS_LABEL), L"Windows Script Host is enabled");
    // Every value this test wrote is deleted again.
    for (const wchar_t* name : {L"UserScripting", L"WarnOnAttach", L"WarnOnConnection"})
        deleteValue(HKEY_CURRENT_USER, SecurityKey, name);
    deleteValue(HKEY_CURRENT_USER, ScriptingKey, L"ShowNativeWinDlgs");
    deleteValue(HKEY_LOCAL_MACHINE, WshKey, L"Enabled");
}

TEST_F(Pages, FolderChooserFillsThePathAndACancelKeepsIt) {
    build();
    chosenFolder = L"C:\\temp\\scripts\\";
    // The chosen path goes into the field as returned, trailing backslash included.
    RunLoop({Control(IDC_TEMP_PATH_BROWSE_BUTTON)});
    EXPECT_EQ(gui::GetText(IDC_TEMP_PATH_FIELD), L"C:\\temp\\scripts\\");
    chosenFolder = L"";
    // The empty answer of a cancelled dialog leaves the field as it was.
    RunLoop({Control(IDC_TEMP_PATH_BROWSE_BUTTON)});
    EXPECT_EQ(gui::GetText(IDC_TEMP_PATH_FIELD), L"C:\\temp\\scripts\\");
}

// The real folder dialog: its title, and a cancel that changes nothing.
TEST_F(Pages, RealFolderDialogCancelled) {
    build();
    // This time the program's own dialog is used instead of answerFolderDialog.
    ChooseFolderDialog = BrowseForFolder;
    gui::SetText(IDC_TEMP_PATH_FIELD, L"kept");
    std::atomic<bool> seen{false};
    // RunLoop below blocks inside the dialog, so a watcher thread looks for it among this
    // process's visible dialogs, up to 1000 times, 10 milliseconds apart, and cancels it.
    std::thread watcher([&] {
        for (int i = 0; i < 1000 && !seen; ++i) {
            HWND dialog = nullptr;
            for (HWND w : test_support::DialogsOf(GetCurrentProcessId()))
                if (IsWindowVisible(w)) dialog = w;
            if (dialog) {
                wchar_t text[128] = {};
                // One of the dialog's child windows must show "Choose a path".
                for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
                    GetWindowTextW(c, text, 128);
                    if (wcscmp(text, L"Choose a path") == 0) seen = true;
                }
                // Cancel is posted whether or not the text was found, so RunLoop returns either
                // way; without the text, the watcher stops after this one cancel.
                PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
                if (!seen) return;
            } else {
                Sleep(10);
            }
        }
    });
    RunLoop({Control(IDC_TEMP_PATH_BROWSE_BUTTON)});
    watcher.join();
    EXPECT_TRUE(seen);
    // The cancel leaves "kept" in the field.
    EXPECT_EQ(gui::GetText(IDC_TEMP_PATH_FIELD), L"kept");
}

} // namespace
