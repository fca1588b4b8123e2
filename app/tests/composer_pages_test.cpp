// The "Composer" and "Notes" pages as BuildMainWindow makes them: controls,
// loading and saving real files in both encodings (through the real dialogs
// too), files too large for the memory left, the replace question, a failed
// write, the snippet choosers, the C# to PowerShell converter and the
// Customizing page's two file buttons. The allocator of this test program
// refuses blocks above a limit the test sets.
#include "app/ComposerPages.h"
#include "app/EventLoop.h"
#include "app/Globals.h"
#include "app/Ids.h"
#include "app/MainProgram.h"
#include "app/MainWindow.h"
#include "app/ObjectPopup.h"
#include "app/ScriptFileCommands.h"
#include "app/Settings.h"
#include "app/tests/PageTest.h"
#include "testsupport/TestFolder.h"
#include "gui/Gui.h"
#include "testsupport/FileDialogs.h"
#include "testsupport/TestSupport.h"
#include "sapgui/Inspect.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <Scintilla.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace {
std::atomic<std::size_t> largestBlock{SIZE_MAX};
} // namespace

void* operator new(std::size_t n) {
    if (n > largestBlock.load()) throw std::bad_alloc();
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
// Kept out of line: inlined, the free would look to the compiler like the
// wrong release for a block from operator new.
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace page_test;
using test_support::Pump;

using namespace std::string_literals;

const char* const SnippetsFixture =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<snippets>\n"
    "<s><title>PS start</title><language>PowerShell</language><ui>SAPGUI</ui><code>one\ntwo\n</code></s>\n"
    "<s><title>Web click</title><language>PowerShell</language><ui>Web</ui><code>$b.Click()</code></s>\n"
    "<s><title>Web open</title><language>PowerShell</language><ui>Web</ui><code>$b.Open()</code></s>\n"
    "<s><title>VB web</title><language>VBScript</language><ui>Web</ui><code>vb</code></s>\n"
    "</snippets>\n";

void setText(int number, const std::string& text) {
    Editor(number, SCI_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    Editor(number, SCI_EMPTYUNDOBUFFER);
}

std::vector<std::wstring> filesIn(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data{};
    HANDLE search = FindFirstFileW((folder + L"*").c_str(), &data);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        const std::wstring name = data.cFileName;
        if (name != L"." && name != L"..") names.push_back(name);
    } while (FindNextFileW(search, &data));
    FindClose(search);
    std::sort(names.begin(), names.end());
    return names;
}

// "aä€😀" and a line end: beyond what an 8-bit code page holds.
const std::string Mixed = "a\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80\r\n";

class ComposerPages : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(gui::Initialise(GetModuleHandleW(nullptr))); }

    void SetUp() override {
        SetProgramFolder(program.path());
        CreateProcessLists();
        PresetProcessValues();
    }

    void TearDown() override {
        PageFileDialog = savedDialog;
        if (gui::WindowHandle(WIN_MAIN)) CloseMainWindow();
        Pump();
        gui::Event e;
        while (gui::PollEvent(e)) {
        }
        SetProgramFolder(L"");
    }

    void build(const std::string& snippets = SnippetsFixture) {
        if (!snippets.empty()) program.write(L"Snippets.xml", snippets);
        ASSERT_EQ(BuildMainWindow(), 1);
        SetForegroundWindow(gui::WindowHandle(WIN_MAIN));
        Pump();
        gui::Event e;
        while (gui::PollEvent(e)) {
        }
    }

    int pageIndex(const std::wstring& title) {
        for (int i = 0; i < gui::CountPanelPages(IDC_PANEL); ++i)
            if (gui::PanelPageTitle(IDC_PANEL, i) == title) return i;
        return -1;
    }

    TestFolder program, files;
    decltype(PageFileDialog) savedDialog = PageFileDialog;
};

TEST_F(ComposerPages, PagesInTheirPlaces) {
    build();
    const std::vector<std::wstring> pages = {L"Analyzer",  L"Composer",    L"Comparator",
                                             L"DumpState", L"Customizing", L"Notes"};
    ASSERT_EQ(gui::CountPanelPages(IDC_PANEL), static_cast<int>(pages.size()));
    for (size_t i = 0; i < pages.size(); ++i) EXPECT_EQ(gui::PanelPageTitle(IDC_PANEL, static_cast<int>(i)), pages[i]);
}

TEST_F(ComposerPages, ControlsAtStart) {
    build();
    const int GW = gui::ControlWidth(IDC_PANEL), GH = gui::ControlHeight(IDC_PANEL);
    const struct {
        int number, x, y, w, image;
        const wchar_t* tooltip;
    } buttons[] = {
        {IDC_CMP_CLEAR_BUTTON, 5, 5, 24, IMG_CLEAR, L"Clear editor"},
        {IDC_CMP_OPEN_BUTTON, 29, 5, 24, IMG_OPEN, L"Open file..."},
        {IDC_CMP_SAVE_BUTTON, 53, 5, 24, IMG_SAVE, L"Save file..."},
        {IDC_CMP_CUT_BUTTON, 87, 5, 24, IMG_CUT, L"Cut to clipboard"},
        {IDC_CMP_COPY_BUTTON, 111, 5, 24, IMG_COPY, L"Copy to clipboard"},
        {IDC_CMP_PASTE_BUTTON, 135, 5, 24, IMG_PASTE, L"Paste from clipboard"},
        {IDC_CMP_UNDO_BUTTON, 169, 5, 24, IMG_UNDO, L"Undo"},
        {IDC_CMP_REDO_BUTTON, 193, 5, 24, IMG_REDO, L"Redo"},
        {IDC_NOTE_CLEAR_BUTTON, 5, 5, 24, IMG_CLEAR, L"Clear note"},
        {IDC_NOTE_OPEN_BUTTON, 29, 5, 24, IMG_OPEN, L"Open file..."},
        {IDC_NOTE_SAVE_BUTTON, 53, 5, 24, IMG_SAVE, L"Save file..."},
        {IDC_NOTE_CUT_BUTTON, 87, 5, 24, IMG_CUT, L"Cut to clipboard"},
        {IDC_NOTE_COPY_BUTTON, 111, 5, 24, IMG_COPY, L"Copy to clipboard"},
        {IDC_NOTE_PASTE_BUTTON, 135, 5, 24, IMG_PASTE, L"Paste from clipboard"},
        {IDC_NOTE_UNDO_BUTTON, 169, 5, 24, IMG_UNDO, L"Undo"},
        {IDC_NOTE_REDO_BUTTON, 193, 5, 24, IMG_REDO, L"Redo"},
        {IDC_CSHARP_TO_POWERSHELL_BUTTON, 227, 5, 125, -1,
         L"Convert selected C# WebDriver code to PowerShell convention"},
        {IDC_CMP_ENCODING_COMBO, 362, 5, 60, -1, L"Encoding"},
        {IDC_NOTE_ENCODING_COMBO, 227, 5, 60, -1, L"Encoding"},
        {IDC_SNIPPET_UI_TYPE_COMBO, 5, 34, 100, -1, L"Choose code snippet UI type"},
        {IDC_SNIPPET_LANGUAGE_COMBO, 115, 34, 100, -1, L"Choose code snippet programming language"},
        {IDC_SNIPPET_COMBO, 225, 34, 300, -1, L"Choose code snippet to insert on actual caret position"},
    };
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.number);
        ASSERT_TRUE(gui::ControlExists(b.number));
        EXPECT_EQ(gui::ControlX(b.number), b.x);
        EXPECT_EQ(gui::ControlY(b.number), b.y);
        EXPECT_EQ(gui::ControlWidth(b.number), b.w);
        EXPECT_EQ(ToolTipOf(b.number), b.tooltip);
        if (b.image >= 0) {
            EXPECT_EQ(gui::ControlHeight(b.number), 24);
            EXPECT_EQ(ButtonIcon(b.number), gui::ImageIcon(b.image));
        }
        EXPECT_EQ(SendMessageW(gui::ControlHandle(b.number), WM_GETFONT, 0, 0),
                  reinterpret_cast<LRESULT>(gui::FontHandle(FNT_PAGE)));
    }
    EXPECT_EQ(gui::GetText(IDC_CSHARP_TO_POWERSHELL_BUTTON), L"C# to PowerShell");
    for (int choice : {IDC_CMP_ENCODING_COMBO, IDC_NOTE_ENCODING_COMBO}) {
        EXPECT_EQ(gui::CountItems(choice), 2);
        EXPECT_EQ(gui::GetItemText(choice, 0), L"UTF8");
        EXPECT_EQ(gui::GetItemText(choice, 1), L"ASCII");
        EXPECT_EQ(gui::GetState(choice), 0);
    }
    // Snippet choosers filled at start with "Web" and "PowerShell": the converter is enabled.
    EXPECT_EQ(gui::GetText(IDC_SNIPPET_UI_TYPE_COMBO), L"Web");
    EXPECT_EQ(gui::GetText(IDC_SNIPPET_LANGUAGE_COMBO), L"PowerShell");
    EXPECT_EQ(gui::CountItems(IDC_SNIPPET_COMBO), 2);
    EXPECT_FALSE(gui::IsControlDisabled(IDC_CSHARP_TO_POWERSHELL_BUTTON));

    EXPECT_EQ(gui::ControlX(IDC_COMPOSER_EDITOR), 5);
    EXPECT_EQ(gui::ControlY(IDC_COMPOSER_EDITOR), 68);
    EXPECT_EQ(gui::ControlWidth(IDC_COMPOSER_EDITOR), GW - 15);
    EXPECT_EQ(gui::ControlHeight(IDC_COMPOSER_EDITOR), GH - 101);
    EXPECT_EQ(gui::ControlX(IDC_NOTES_EDITOR), 5);
    EXPECT_EQ(gui::ControlY(IDC_NOTES_EDITOR), 34);
    EXPECT_EQ(gui::ControlWidth(IDC_NOTES_EDITOR), GW - 17);
    EXPECT_EQ(gui::ControlHeight(IDC_NOTES_EDITOR), GH - 69);
    LayoutComposerPage(GW - 100, GH - 50);
    LayoutNotesPage(GW - 100, GH - 50);
    EXPECT_EQ(gui::ControlWidth(IDC_COMPOSER_EDITOR), GW - 115);
    EXPECT_EQ(gui::ControlHeight(IDC_COMPOSER_EDITOR), GH - 151);
    EXPECT_EQ(gui::ControlWidth(IDC_NOTES_EDITOR), GW - 117);
    EXPECT_EQ(gui::ControlHeight(IDC_NOTES_EDITOR), GH - 119);

    // The composer editor has the source editor setup; the notes editor no margins at all.
    EXPECT_EQ(Editor(IDC_COMPOSER_EDITOR, SCI_GETMARGINWIDTHN, 0), 40);
    EXPECT_EQ(Editor(IDC_COMPOSER_EDITOR, SCI_GETEDGECOLUMN), 72);
    EXPECT_EQ(Editor(IDC_COMPOSER_EDITOR, SCI_GETCODEPAGE), SC_CP_UTF8);
    for (int margin = 0; margin < 5; ++margin)
        EXPECT_EQ(Editor(IDC_NOTES_EDITOR, SCI_GETMARGINWIDTHN, margin), 0) << margin;
    EXPECT_EQ(Editor(IDC_NOTES_EDITOR, SCI_GETCODEPAGE), SC_CP_UTF8);
    EXPECT_EQ(Editor(IDC_NOTES_EDITOR, SCI_GETWRAPMODE), SC_WRAP_WORD);
    EXPECT_EQ(Editor(IDC_NOTES_EDITOR, SCI_GETWRAPVISUALFLAGS), SC_WRAPVISUALFLAG_END);
    EXPECT_EQ(Editor(IDC_NOTES_EDITOR, SCI_GETEDGEMODE), EDGE_NONE);
    EXPECT_EQ(Editor(IDC_NOTES_EDITOR, SCI_GETCARETLINEVISIBLE), 0);
    EXPECT_EQ(Editor(IDC_NOTES_EDITOR, SCI_STYLEGETSIZE, STYLE_DEFAULT), CurrentSettings.NotesFontSize);
    EXPECT_EQ(Editor(IDC_NOTES_EDITOR, SCI_STYLEGETSIZE, 0), CurrentSettings.NotesFontSize);
}

// Each file as both pages load it: the text and the choice it sets.
TEST_F(ComposerPages, LoadingSetsTextAndChoice) {
    build();
    const bool cp1252 = GetACP() == 1252;
    const struct {
        const char* name;
        std::string bytes, text;
        int choice;
    } cases[] = {
        {"UTF-8", "\xEF\xBB\xBF" + Mixed, Mixed, 0},
        {"UTF-16 LE",
         "\xFF\xFE"
         "a\0\xE4\0\xAC\x20\x3D\xD8\x00\xDE\r\0\n\0"s,
         Mixed, 0},
        {"UTF-16 BE",
         "\xFE\xFF"
         "\0a\0\xE4\x20\xAC\xD8\x3D\xDE\x00\0\r\0\n"s,
         Mixed, 0},
        {"UTF-32 LE",
         "\xFF\xFE\0\0"
         "a\0\0\0\xE4\0\0\0\xAC\x20\0\0\x00\xF6\x01\0\r\0\0\0\n\0\0\0"s,
         Mixed, 0},
        {"UTF-32 BE",
         "\0\0\xFE\xFF"
         "\0\0\0a\0\0\0\xE4\0\0\x20\xAC\0\x01\xF6\x00\0\0\0\r\0\0\0\n"s,
         Mixed, 0},
        {"8-bit",
         "Gr\xFC\xDF"
         "e\n\x80 \r\n",
         cp1252 ? "Gr\xC3\xBC\xC3\x9F"
                  "e\n\xE2\x82\xAC \r\n"
                : "",
         1},
        {"empty", "", "", 1},
        {"mark only", "\xEF\xBB\xBF", "", 0},
    };
    for (int page : {IDC_COMPOSER_EDITOR, IDC_NOTES_EDITOR}) {
        const int choice = page == IDC_COMPOSER_EDITOR ? IDC_CMP_ENCODING_COMBO : IDC_NOTE_ENCODING_COMBO;
        for (const auto& c : cases) {
            if (!cp1252 && std::string(c.name) == "8-bit") continue;
            SCOPED_TRACE(std::string(c.name) + " in " + std::to_string(page));
            setText(page, "before");
            gui::SetState(choice, 1 - c.choice);
            LoadFileIntoPage(page, files.write(L"case.txt", c.bytes));
            EXPECT_EQ(EditorText(page), c.text);
            EXPECT_EQ(gui::GetState(choice), c.choice);
            EXPECT_EQ(Editor(page, SCI_GETCODEPAGE), SC_CP_UTF8);
        }
    }
    // A blank path, a missing file, a folder and a file that cannot be opened
    // (another holds it without sharing) change nothing and say nothing.
    setText(IDC_NOTES_EDITOR, "kept");
    gui::SetState(IDC_NOTE_ENCODING_COMBO, 0);
    const std::wstring held = files.write(L"held.txt", "held");
    const HANDLE holder =
        CreateFileW(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    for (const std::wstring& path :
         {std::wstring(L"  "), files.path() + L"missing.txt", files.makeFolder(L"sub"), held}) {
        test_support::BoxWatcher box(L"Important hint");
        LoadFileIntoEditor(path);
        EXPECT_EQ(box.Texts(), std::vector<std::wstring>{});
        EXPECT_EQ(EditorText(IDC_NOTES_EDITOR), "kept");
        EXPECT_EQ(gui::GetState(IDC_NOTE_ENCODING_COMBO), 0);
    }
    CloseHandle(holder);
}

// A file that would not arrive whole (its text would end at a zero character),
// or an editor that cannot take it: "Can not open file", editor and choice kept.
TEST_F(ComposerPages, LoadsThatCannotArriveWholeAreRefused) {
    build();
    const struct {
        const char* name;
        std::string bytes;
        bool readOnly;
        int choiceBefore; // the other one than the file would set
    } cases[] = {
        {"binary", "MZ\0\x01\x02xyz"s, false, 0},
        {"UTF-16 LE with zero",
         "\xFF\xFE"
         "a\0\0\0b\0"s,
         false, 1},
        {"read-only editor", "\xEF\xBB\xBF" + Mixed, true, 1},
    };
    for (int page : {IDC_COMPOSER_EDITOR, IDC_NOTES_EDITOR}) {
        const int choice = page == IDC_COMPOSER_EDITOR ? IDC_CMP_ENCODING_COMBO : IDC_NOTE_ENCODING_COMBO;
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " in " + std::to_string(page));
            setText(page, "before");
            gui::SetState(choice, c.choiceBefore);
            Editor(page, SCI_SETREADONLY, c.readOnly ? 1 : 0);
            test_support::BoxWatcher box(L"Important hint");
            LoadFileIntoPage(page, files.write(L"case.txt", c.bytes));
            Editor(page, SCI_SETREADONLY, 0);
            EXPECT_EQ(box.Texts(), std::vector<std::wstring>{L"Can not open file"});
            EXPECT_EQ(EditorText(page), "before");
            EXPECT_EQ(gui::GetState(choice), c.choiceBefore);
            EXPECT_EQ(Editor(page, SCI_CANUNDO), 0);
        }
    }
}

// A file too large for the memory left, as a few hundred megabytes are in a
// 32-bit process: no room to read it, or no room for its text once decoded.
// "Can not open file", editor and choice kept; with room the same file loads.
TEST_F(ComposerPages, FileTooLargeForTheMemoryLeftIsRefused) {
    build();
    std::string lines;
    while (lines.size() < (256u << 10)) lines += std::string(30, 'a') + "\r\n";
    // U+672C takes two bytes in the file and three in the editor.
    std::string wide = "\xFF\xFE";
    while (wide.size() < (128u << 10)) wide += "\x2C\x67";
    const std::size_t wideText = (wide.size() - 2) / 2 * 3;
    const struct {
        const char* name;
        std::string bytes;
        std::size_t largestBlock, textSize;
        int choiceBefore; // the other one than the file sets
    } cases[] = {
        {"no room to read", lines, lines.size() / 2, lines.size(), 0},
        {"no room for the decoded text", wide, wide.size() + 64, wideText, 1},
    };
    for (int page : {IDC_COMPOSER_EDITOR, IDC_NOTES_EDITOR}) {
        const int choice = page == IDC_COMPOSER_EDITOR ? IDC_CMP_ENCODING_COMBO : IDC_NOTE_ENCODING_COMBO;
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " in " + std::to_string(page));
            const std::wstring path = files.write(L"large.txt", c.bytes);
            setText(page, "before");
            gui::SetState(choice, c.choiceBefore);
            {
                test_support::BoxWatcher box(L"Important hint");
                largestBlock = c.largestBlock;
                LoadFileIntoPage(page, path);
                largestBlock = SIZE_MAX;
                EXPECT_EQ(box.Texts(), std::vector<std::wstring>{L"Can not open file"});
            }
            EXPECT_EQ(EditorText(page), "before");
            EXPECT_EQ(gui::GetState(choice), c.choiceBefore);
            EXPECT_EQ(Editor(page, SCI_CANUNDO), 0);
            LoadFileIntoPage(page, path);
            EXPECT_EQ(EditorText(page).size(), c.textSize);
            EXPECT_EQ(gui::GetState(choice), 1 - c.choiceBefore);
        }
    }
}

std::wstring scriptToOpen;
std::wstring answerScriptToOpen(const std::wstring&) { return scriptToOpen; }

// A file with a line the editor could not lay out (the layout takes a block of
// eight bytes a character, here more than the largest block this process may
// have, as for a line of 100 MB in a 32-bit process) would show as nothing
// while the editor tried again and again. Refused in all three editors as a
// file too large to hold is: "Can not open file", text, choice and history
// kept. A line whose layout fits opens and is laid out.
TEST_F(ComposerPages, LineTooLongToLayOutIsRefusedInEveryEditor) {
    program.write(L"Recorder.exe", "MZ");
    build();
    const std::string tooLong(4u << 20, 'x'), fits(2u << 20, 'y');
    const std::wstring tooLongPath = files.write(L"long.txt", tooLong), fitsPath = files.write(L"fits.txt", fits);
    const auto savedDialogs = ScriptDialogs;
    ScriptDialogs.open = answerScriptToOpen;
    auto load = [](int editor, const std::wstring& path) {
        scriptToOpen = path;
        if (editor == IDC_RECORDER_EDITOR)
            OpenScript();
        else
            LoadFileIntoPage(editor, path);
    };
    const struct {
        int editor, choice;
    } editors[] = {{IDC_RECORDER_EDITOR, 0},
                   {IDC_COMPOSER_EDITOR, IDC_CMP_ENCODING_COMBO},
                   {IDC_NOTES_EDITOR, IDC_NOTE_ENCODING_COMBO}};
    largestBlock = 24u << 20;
    for (const auto& e : editors) {
        SCOPED_TRACE(e.editor);
        setText(e.editor, "before");
        if (e.choice) gui::SetState(e.choice, 0); // the file would set "ASCII"
        {
            test_support::BoxWatcher box(L"Important hint");
            load(e.editor, tooLongPath);
            EXPECT_EQ(box.Texts(), std::vector<std::wstring>{L"Can not open file"});
        }
        const std::string kept = EditorText(e.editor);
        EXPECT_TRUE(kept == "before") << "the editor holds " << kept.size() << " bytes";
        if (e.choice) {
            EXPECT_EQ(gui::GetState(e.choice), 0);
        }
        EXPECT_EQ(Editor(e.editor, SCI_CANUNDO), 0);
        // What the editor holds it can lay out (wrapped, as it shows it).
        EXPECT_GE(Editor(e.editor, SCI_WRAPCOUNT, 0), 1);
        EXPECT_EQ(Editor(e.editor, SCI_GETSTATUS), SC_STATUS_OK);
        {
            test_support::BoxWatcher box(L"Important hint");
            load(e.editor, fitsPath);
            EXPECT_EQ(box.Texts(), std::vector<std::wstring>{});
        }
        EXPECT_EQ(static_cast<std::size_t>(Editor(e.editor, SCI_GETLENGTH)), fits.size());
        if (e.choice) {
            EXPECT_EQ(gui::GetState(e.choice), 1);
        }
        EXPECT_GE(Editor(e.editor, SCI_WRAPCOUNT, 0), 1);
        EXPECT_EQ(Editor(e.editor, SCI_GETSTATUS), SC_STATUS_OK);
        setText(e.editor, "");
    }
    largestBlock = SIZE_MAX;
    ScriptDialogs = savedDialogs;
}

// Saved as loaded: an 8-bit file gives its own bytes back, a marked one is
// written as UTF-8 with the mark.
TEST_F(ComposerPages, SavingFollowsTheChoice) {
    if (GetACP() != 1252) GTEST_SKIP() << "the 8-bit cases are written for code page 1252";
    build();
    const struct {
        const char* name;
        std::string loaded, saved;
    } cases[] = {
        {"8-bit",
         "Gr\xFC\xDF"
         "e\n\x80 \r\n",
         "Gr\xFC\xDF"
         "e\n\x80 \r\n"},
        {"UTF-8", "\xEF\xBB\xBF" + Mixed, "\xEF\xBB\xBF" + Mixed},
        {"UTF-16 LE",
         "\xFF\xFE"
         "a\0\xE4\0\r\0\n\0"s,
         "\xEF\xBB\xBF"
         "a\xC3\xA4\r\n"},
        {"UTF-32 BE",
         "\0\0\xFE\xFF"
         "\0\0\0a"s,
         "\xEF\xBB\xBF"
         "a"},
        {"empty", "", ""},
    };
    for (int page : {IDC_COMPOSER_EDITOR, IDC_NOTES_EDITOR}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " in " + std::to_string(page));
            LoadFileIntoPage(page, files.write(L"in.txt", c.loaded));
            EXPECT_TRUE(WriteEditorFile(page, files.path() + L"out.txt"));
            EXPECT_EQ(files.read(L"out.txt"), c.saved);
        }
    }
    // The user's choice decides: a character 1252 lacks becomes "?" in "ASCII".
    setText(IDC_NOTES_EDITOR, "x\xCE\xA9y");
    gui::SetState(IDC_NOTE_ENCODING_COMBO, 1);
    EXPECT_TRUE(WriteEditorFile(IDC_NOTES_EDITOR, files.path() + L"out.txt"));
    EXPECT_EQ(files.read(L"out.txt"), "x?y");
    gui::SetState(IDC_NOTE_ENCODING_COMBO, 0);
    EXPECT_TRUE(WriteEditorFile(IDC_NOTES_EDITOR, files.path() + L"out.txt"));
    EXPECT_EQ(files.read(L"out.txt"), "\xEF\xBB\xBFx\xCE\xA9y");
    // No extension is added; a blank answer writes nothing and says nothing.
    EXPECT_TRUE(WriteEditorFile(IDC_NOTES_EDITOR, files.path() + L"plain"));
    EXPECT_TRUE(files.exists(L"plain"));
    EXPECT_FALSE(WriteEditorFile(IDC_NOTES_EDITOR, L"   "));
    EXPECT_EQ(filesIn(files.path()), (std::vector<std::wstring>{L"in.txt", L"out.txt", L"plain"}));
}

// A target that cannot be written keeps its bytes, the box says so, and no
// temporary file stays behind; the editor keeps its text and stays modified.
TEST_F(ComposerPages, FailedWriteKeepsTheFileAndReports) {
    build();
    const std::wstring locked = files.write(L"locked.txt", "old bytes");
    SetFileAttributesW(locked.c_str(), FILE_ATTRIBUTE_READONLY);
    const std::wstring folderTarget = files.makeFolder(L"a folder");
    const std::wstring noFolder = files.path() + L"missing\\x.txt";
    for (int page : {IDC_COMPOSER_EDITOR, IDC_NOTES_EDITOR}) {
        for (const std::wstring& target : {locked, folderTarget, noFolder}) {
            setText(page, "new text");
            Editor(page, SCI_SETSAVEPOINT);
            Editor(page, SCI_APPENDTEXT, 1, reinterpret_cast<LPARAM>("!"));
            test_support::BoxWatcher box(L"Important hint");
            EXPECT_FALSE(WriteEditorFile(page, target));
            EXPECT_EQ(box.Texts(), std::vector<std::wstring>{L"Can not create file"});
            EXPECT_EQ(EditorText(page), "new text!");
            EXPECT_NE(Editor(page, SCI_GETMODIFY), 0);
        }
    }
    EXPECT_EQ(files.read(L"locked.txt"), "old bytes");
    EXPECT_EQ(filesIn(files.path()), (std::vector<std::wstring>{L"a folder", L"locked.txt"}));
    SetFileAttributesW(locked.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// The real save dialog of the Composer: its filter, the question before an
// existing file is replaced, "No" keeps the file, "Yes" replaces it.
TEST_F(ComposerPages, SaveDialogAsksBeforeReplacing) {
    build();
    const std::wstring target = files.write(L"script.ps1", "old");
    setText(IDC_COMPOSER_EDITOR, "new");
    gui::SetState(IDC_CMP_ENCODING_COMBO, 1);
    {
        test_support::FileDialogAnswer answer(L"Save script file", target, IDNO);
        RunLoop({Control(IDC_CMP_SAVE_BUTTON)});
        answer.finish();
        EXPECT_TRUE(answer.found_);
        EXPECT_EQ(answer.filter_, L"Script files");
        EXPECT_FALSE(answer.question_.empty());
    }
    EXPECT_EQ(files.read(L"script.ps1"), "old");
    {
        test_support::FileDialogAnswer answer(L"Save script file", target, IDYES);
        RunLoop({Control(IDC_CMP_SAVE_BUTTON)});
        answer.finish();
        EXPECT_FALSE(answer.question_.empty());
    }
    EXPECT_EQ(files.read(L"script.ps1"), "new");
    // The notes page's dialog, a new file, in UTF-8.
    setText(IDC_NOTES_EDITOR, "note \xC3\xA4");
    {
        test_support::FileDialogAnswer answer(L"Save note file", files.path() + L"note.txt");
        RunLoop({Control(IDC_NOTE_SAVE_BUTTON)});
        answer.finish();
        EXPECT_EQ(answer.filter_, L"Text files (*.txt)");
    }
    EXPECT_EQ(files.read(L"note.txt"), "\xEF\xBB\xBFnote \xC3\xA4");
    EXPECT_EQ(filesIn(files.path()), (std::vector<std::wstring>{L"note.txt", L"script.ps1"}));
}

// The real open dialogs load the chosen file; a cancelled one changes nothing.
TEST_F(ComposerPages, OpenDialogsLoad) {
    build();
    const std::wstring script = files.write(L"s.ps1", "\xFE\xFF"
                                                      "\0o\0k"s);
    {
        test_support::FileDialogAnswer answer(L"Open a script file", script);
        gui::SetState(IDC_CMP_ENCODING_COMBO, 1);
        RunLoop({Control(IDC_CMP_OPEN_BUTTON)});
        answer.finish();
        EXPECT_EQ(answer.filter_, L"Script files");
    }
    EXPECT_EQ(EditorText(IDC_COMPOSER_EDITOR), "ok");
    EXPECT_EQ(gui::GetState(IDC_CMP_ENCODING_COMBO), 0);
    const std::wstring note = files.write(L"n.txt", "note");
    {
        test_support::FileDialogAnswer answer(L"Open a note file", note);
        RunLoop({Control(IDC_NOTE_OPEN_BUTTON)});
        answer.finish();
        EXPECT_EQ(answer.filter_, L"Text files (*.txt)");
    }
    EXPECT_EQ(EditorText(IDC_NOTES_EDITOR), "note");
    EXPECT_EQ(gui::GetState(IDC_NOTE_ENCODING_COMBO), 1);
    PageFileDialog = [](bool, const std::wstring&, const std::wstring&) { return std::wstring(); };
    RunLoop({Control(IDC_NOTE_OPEN_BUTTON), Control(IDC_CMP_OPEN_BUTTON), Control(IDC_NOTE_SAVE_BUTTON)});
    EXPECT_EQ(EditorText(IDC_NOTES_EDITOR), "note");
    EXPECT_EQ(EditorText(IDC_COMPOSER_EDITOR), "ok");
}

// Clear, cut, copy, paste, undo and redo act on their own page's editor.
TEST_F(ComposerPages, EditButtons) {
    build();
    const struct {
        int editor, clear, cut, copy, paste, undo, redo;
    } pages[] = {
        {IDC_COMPOSER_EDITOR, IDC_CMP_CLEAR_BUTTON, IDC_CMP_CUT_BUTTON, IDC_CMP_COPY_BUTTON, IDC_CMP_PASTE_BUTTON,
         IDC_CMP_UNDO_BUTTON, IDC_CMP_REDO_BUTTON},
        {IDC_NOTES_EDITOR, IDC_NOTE_CLEAR_BUTTON, IDC_NOTE_CUT_BUTTON, IDC_NOTE_COPY_BUTTON, IDC_NOTE_PASTE_BUTTON,
         IDC_NOTE_UNDO_BUTTON, IDC_NOTE_REDO_BUTTON},
    };
    for (const auto& p : pages) {
        SCOPED_TRACE(p.editor);
        const int other = p.editor == IDC_COMPOSER_EDITOR ? IDC_NOTES_EDITOR : IDC_COMPOSER_EDITOR;
        setText(other, "other");
        setText(p.editor, "hello world");
        Editor(p.editor, SCI_SETSEL, 0, 6);
        RunLoop({Control(p.cut)});
        EXPECT_EQ(EditorText(p.editor), "world");
        EXPECT_EQ(GetClipboardText(), L"hello ");
        Editor(p.editor, SCI_SETSEL, 5, 5);
        RunLoop({Control(p.paste)});
        EXPECT_EQ(EditorText(p.editor), "worldhello ");
        RunLoop({Control(p.undo)});
        EXPECT_EQ(EditorText(p.editor), "world");
        RunLoop({Control(p.redo)});
        EXPECT_EQ(EditorText(p.editor), "worldhello ");
        Editor(p.editor, SCI_SETSEL, 0, 5);
        RunLoop({Control(p.copy)});
        EXPECT_EQ(GetClipboardText(), L"world");
        RunLoop({Control(p.clear)});
        EXPECT_EQ(EditorText(p.editor), "");
        EXPECT_EQ(EditorText(other), "other");
    }
}

TEST_F(ComposerPages, CSharpToPowerShell) {
    build();
    ASSERT_FALSE(gui::IsControlDisabled(IDC_CSHARP_TO_POWERSHELL_BUTTON));
    setText(IDC_COMPOSER_EDITOR, "x\ndriver.FindElement(By.Id(\"q\")).Click();\ny");
    Editor(IDC_COMPOSER_EDITOR, SCI_SETSEL, 2, 41);
    RunLoop({Control(IDC_CSHARP_TO_POWERSHELL_BUTTON)});
    EXPECT_EQ(EditorText(IDC_COMPOSER_EDITOR), "x\n$script:driver.FindElementById(\"q\").Click();\ny");
    EXPECT_EQ(GetClipboardText(), L"");
    // Nothing selected: the clipboard's text is converted and inserted at the caret.
    setText(IDC_COMPOSER_EDITOR, "ab");
    Editor(IDC_COMPOSER_EDITOR, SCI_SETSEL, 1, 1);
    ASSERT_TRUE(PutClipboardText(L"DRIVER.findElement(BY.Name(\"n\")).Text"));
    RunLoop({Control(IDC_CSHARP_TO_POWERSHELL_BUTTON)});
    EXPECT_EQ(EditorText(IDC_COMPOSER_EDITOR), "a$script:driver.FindElementByName(\"n\").Textb");
    EXPECT_EQ(GetClipboardText(), L"");
}

// Another UI type disables the converter at once; "Web" with "PowerShell" enables it.
TEST_F(ComposerPages, SnippetChoosersAndTheConverter) {
    build();
    gui::SetText(IDC_SNIPPET_UI_TYPE_COMBO, L"SAPGUI");
    RunLoop({Control(IDC_SNIPPET_UI_TYPE_COMBO, gui::TypeChange)});
    EXPECT_TRUE(gui::IsControlDisabled(IDC_CSHARP_TO_POWERSHELL_BUTTON));
    EXPECT_EQ(gui::GetText(IDC_SNIPPET_LANGUAGE_COMBO), L"");
    ASSERT_EQ(gui::CountItems(IDC_SNIPPET_LANGUAGE_COMBO), 1);
    gui::SetState(IDC_SNIPPET_LANGUAGE_COMBO, 0);
    RunLoop({Control(IDC_SNIPPET_LANGUAGE_COMBO, gui::TypeChange)});
    EXPECT_TRUE(gui::IsControlDisabled(IDC_CSHARP_TO_POWERSHELL_BUTTON));
    EXPECT_EQ(gui::CountItems(IDC_SNIPPET_COMBO), 1);
    EXPECT_EQ(gui::GetItemText(IDC_SNIPPET_COMBO, 0), L"PS start");

    gui::SetText(IDC_SNIPPET_UI_TYPE_COMBO, L"Web");
    RunLoop({Control(IDC_SNIPPET_UI_TYPE_COMBO, gui::TypeChange)});
    EXPECT_TRUE(gui::IsControlDisabled(IDC_CSHARP_TO_POWERSHELL_BUTTON));
    gui::SetText(IDC_SNIPPET_LANGUAGE_COMBO, L"VBScript");
    RunLoop({Control(IDC_SNIPPET_LANGUAGE_COMBO, gui::TypeChange)});
    EXPECT_TRUE(gui::IsControlDisabled(IDC_CSHARP_TO_POWERSHELL_BUTTON));
    gui::SetText(IDC_SNIPPET_LANGUAGE_COMBO, L"PowerShell");
    RunLoop({Control(IDC_SNIPPET_LANGUAGE_COMBO, gui::TypeChange)});
    EXPECT_FALSE(gui::IsControlDisabled(IDC_CSHARP_TO_POWERSHELL_BUTTON));

    // A chosen title inserts its code at the caret of 133, which gets the focus.
    setText(IDC_COMPOSER_EDITOR, "first\n");
    Editor(IDC_COMPOSER_EDITOR, SCI_GOTOPOS, 6);
    gui::SetText(IDC_SNIPPET_COMBO, L"Web open");
    RunLoop({Control(IDC_SNIPPET_COMBO, gui::TypeChange)});
    EXPECT_EQ(EditorText(IDC_COMPOSER_EDITOR), "first\n$b.Open()");
    EXPECT_EQ(GetFocus(), gui::ControlHandle(IDC_COMPOSER_EDITOR));
}

TEST_F(ComposerPages, EditPreferenceAndSnippetFile) {
    program.write(L"Velquin.ini", "[ProgramConfiguration]\r\nNotesFontSize=11\r\n");
    build();
    const int notes = pageIndex(L"Notes");
    ASSERT_EQ(notes, 5);
    gui::SetState(IDC_PANEL, 0);
    setText(IDC_NOTES_EDITOR, "before");
    gui::SetState(IDC_NOTE_ENCODING_COMBO, 0);
    RunLoop({Control(IDC_EDIT_PREFERENCES_BUTTON)});
    EXPECT_EQ(gui::GetState(IDC_PANEL), notes);
    EXPECT_TRUE(IsWindowVisible(gui::ControlHandle(IDC_NOTES_EDITOR)));
    EXPECT_EQ(EditorText(IDC_NOTES_EDITOR), "[ProgramConfiguration]\r\nNotesFontSize=11\r\n");
    EXPECT_EQ(gui::GetState(IDC_NOTE_ENCODING_COMBO), 1);

    gui::SetState(IDC_PANEL, 0);
    RunLoop({Control(IDC_EDIT_SNIPPETS_BUTTON)});
    EXPECT_EQ(gui::GetState(IDC_PANEL), notes);
    EXPECT_EQ(EditorText(IDC_NOTES_EDITOR), SnippetsFixture);

    // Without "Velquin.ini": the page comes to front, nothing else changes.
    DeleteFileW((program.path() + L"Velquin.ini").c_str());
    setText(IDC_NOTES_EDITOR, "kept");
    gui::SetState(IDC_NOTE_ENCODING_COMBO, 0);
    gui::SetState(IDC_PANEL, 0);
    RunLoop({Control(IDC_EDIT_PREFERENCES_BUTTON)});
    EXPECT_EQ(gui::GetState(IDC_PANEL), notes);
    EXPECT_EQ(EditorText(IDC_NOTES_EDITOR), "kept");
    EXPECT_EQ(gui::GetState(IDC_NOTE_ENCODING_COMBO), 0);
}

} // namespace
