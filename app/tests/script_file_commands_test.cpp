// Open, save, clear and the external editor round trip of the recorder editor,
// on the real main window with real files in a temporary folder. The real file
// dialogs and message boxes are answered from another thread.
#include "app/EventLoop.h"
#include "app/Globals.h"
#include "app/Ids.h"
#include "app/MainProgram.h"
#include "app/MainWindow.h"
#include "app/RecorderPage.h"
#include "app/ScriptFileCommands.h"
#include "app/StandardCodeReader.h"
#include "app/tests/PageTest.h"
#include "app/Settings.h"
#include "testsupport/FileDialogs.h"
#include "testsupport/ProcessWindows.h"
#include "testsupport/StandInLogs.h"
#include "testsupport/TestFolder.h"
#include "gui/Gui.h"
#include "common/Text.h"

#include <gtest/gtest.h>

#include <Scintilla.h>

#include "testsupport/RealInput.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace page_test;
using test_support::Pump;

const std::string Bom = "\xEF\xBB\xBF";
const char* const Snippets = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<snippets>\n</snippets>\n";

bool pumpUntil(const std::function<bool()>& condition) { return test_support::PumpUntil(condition, 1000); }

LRESULT editor(UINT message, WPARAM wp = 0, LPARAM lp = 0) { return Editor(IDC_RECORDER_EDITOR, message, wp, lp); }
std::string editorText() { return EditorText(IDC_RECORDER_EDITOR); }

// Typed text: modified since the save point, one undo step.
void typeText(const std::string& text) {
    editor(SCI_SETTEXT, 0, reinterpret_cast<LPARAM>(""));
    editor(SCI_EMPTYUNDOBUFFER);
    editor(SCI_SETSAVEPOINT);
    editor(SCI_ADDTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
}

bool modified() { return editor(SCI_GETMODIFY) != 0; }

// ---- Answering the program's modal windows ----------------------------------
using test_support::FileNameField;
using test_support::FileTypeChooser;

bool isFileDialog(HWND h) { return GetDlgItem(h, FileTypeChooser) != nullptr; }

// What a modal window showed when it was answered.
struct Seen {
    std::wstring title, text, firstFilter;
    bool fileDialog = false;
};

// One answer: which window it waits for (a file dialog or a message box, and
// the title when not empty), and what to do with it.
struct Answer {
    bool fileDialog;
    std::wstring title;
    std::function<void(HWND)> act;
    bool again = false; // may be a window answered before (a dialog back after a question)
};

void press(HWND h, int id) { PostMessageW(h, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }

// A file name typed into a file dialog, after choosing filter entry `filter` (0 = first).
Answer typeName(const std::wstring& title, const std::wstring& path, int filter = 0) {
    return {true, title, [path, filter](HWND dialog) {
                HWND types = GetDlgItem(dialog, FileTypeChooser);
                if (filter) {
                    SendMessageW(types, CB_SETCURSEL, static_cast<WPARAM>(filter), 0);
                    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(FileTypeChooser, CBN_SELCHANGE),
                                 reinterpret_cast<LPARAM>(types));
                }
                SetWindowTextW(FileNameField(dialog), path.c_str());
                press(dialog, IDOK);
            }};
}
Answer cancelDialog(const std::wstring& title) {
    return {true, title, [](HWND d) { press(d, IDCANCEL); }, true};
}
// A message box (any title when empty) answered with a button.
Answer box(const std::wstring& title, int button = IDOK) {
    return {false, title, [button](HWND b) { press(b, button); }};
}

// Answers the modal windows the main thread sits in, one after another, from a
// thread of its own. Each answer waits for a window it has not answered yet.
// A window that nobody answers (unexpected, out of turn, or still there after
// its answer) is given up on by the test program's watch (UnansweredWindows.h):
// closed, so the main thread gets out of it, and the case fails naming it.
class Answerer {
public:
    explicit Answerer(std::vector<Answer> answers) : answers_(std::move(answers)), thread_([this] { run(); }) {}
    ~Answerer() { finish(); }
    // Stops waiting; what was answered stays readable.
    const std::vector<Seen>& finish() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        return seen_;
    }

private:
    HWND find(const Answer& a) {
        for (HWND w : test_support::DialogsOf(GetCurrentProcessId())) {
            if (!IsWindowVisible(w) || !IsWindowEnabled(w) || isFileDialog(w) != a.fileDialog) continue;
            if (!a.title.empty() && test_support::TitleOf(w) != a.title) continue;
            bool old = false;
            for (HWND h : answered_) old = old || (h == w && !a.again);
            if (old) continue;
            // A file dialog is ready once its filter chooser is filled.
            if (a.fileDialog && SendMessageW(GetDlgItem(w, FileTypeChooser), CB_GETCOUNT, 0, 0) <= 0) continue;
            return w;
        }
        return nullptr;
    }

    void answer(HWND w, const Answer& a) {
        Seen s;
        s.title = test_support::TitleOf(w);
        s.fileDialog = a.fileDialog;
        if (a.fileDialog) {
            wchar_t item[512] = L"";
            SendMessageW(GetDlgItem(w, FileTypeChooser), CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(item));
            s.firstFilter = item;
        } else {
            wchar_t text[2048] = L"";
            GetDlgItemTextW(w, 0xFFFF, text, 2048);
            s.text = text;
        }
        seen_.push_back(s);
        answered_.push_back(w);
        a.act(w);
    }

    void run() {
        for (size_t next = 0; !stop_ && next < answers_.size(); Sleep(20))
            if (HWND w = find(answers_[next])) {
                answer(w, answers_[next++]);
                test_support::NoteAnswered();
            }
    }

    std::vector<Answer> answers_;
    std::vector<Seen> seen_;
    std::vector<HWND> answered_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

const wchar_t* const OpenTitle = L"Open a script file";
const wchar_t* const SaveTitle = L"Save script file";
const wchar_t* const Hint = L"Important hint";

std::wstring answeredPath;
std::wstring answerWithPath(const std::wstring&) { return answeredPath; }

int occurrences(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); !part.empty() && at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

std::string systemCodePage(const std::wstring& text) { return ToCodePage(CP_ACP, text); }

std::wstring windowsPath(const char* unixPath) {
    std::wstring w = L"Z:";
    for (const char* p = unixPath; *p; ++p) w += *p == '/' ? L'\\' : static_cast<wchar_t>(*p);
    return w;
}

class ScriptFiles : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(gui::Initialise(GetModuleHandleW(nullptr))); }

    void SetUp() override {
        SetProgramFolder(folder.path());
        CreateProcessLists();
        PresetProcessValues();
        folder.write(L"Recorder.exe", "MZ");
        folder.write(L"Snippets.xml", Snippets);
        ASSERT_EQ(BuildMainWindow(), 1);
        SetForegroundWindow(gui::WindowHandle(WIN_MAIN));
        drain();
    }

    void TearDown() override {
        ScriptDialogs = {OpenScriptDialog, SaveScriptDialog};
        if (gui::WindowHandle(WIN_MAIN)) CloseMainWindow();
        drain();
        SetProgramFolder(L"");
    }

    static void drain() {
        Pump();
        gui::Event e;
        while (gui::PollEvent(e)) {
        }
    }

    static void language(int toggle) { ApplyLanguageChoice(toggle); }

    // A command through the real loop while `answers` are given; what they saw.
    std::vector<Seen> run(int control, std::vector<Answer> answers) {
        return run(Control(control), std::move(answers));
    }
    std::vector<Seen> run(const gui::Event& event, std::vector<Answer> answers) {
        Answerer answerer(std::move(answers));
        RunLoop({event});
        return answerer.finish();
    }

    // The file opened through the real dialog; the boxes it showed.
    std::vector<Seen> openFile(const std::wstring& name) {
        return run(IDC_REC_OPEN_BUTTON, {typeName(OpenTitle, folder.path() + name)});
    }

    TestFolder folder;
};

// ---- Opening ----------------------------------------------------------------

TEST_F(ScriptFiles, OpenDecodesEveryEncodingAndSetsTheSavePoint) {
    // 8-bit text long enough to reach the editor in several pieces.
    std::string pieces;
    while (pieces.size() < 300000) pieces += "Gr\xFC\xDF \x80 \x93x\x94\r\n";
    const struct {
        const char* what;
        std::string bytes;
        std::string text; // as UTF-8 in the editor
    } cases[] = {
        {"UTF-8 with mark", Bom + "a\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80\r\nb",
         "a\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80\r\nb"},
        {"UTF-16 LE with mark",
         std::string("\xFF\xFE"
                     "a\0\xE4\0\xAC\x20\x3D\xD8\x00\xDE",
                     12),
         "a\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"UTF-16 BE with mark", std::string("\xFE\xFF\0a\0\xE4\x20\xAC", 8), "a\xC3\xA4\xE2\x82\xAC"},
        {"UTF-32 LE with mark", std::string("\xFF\xFE\0\0a\0\0\0\x00\xF6\x01\0", 12), "a\xF0\x9F\x98\x80"},
        {"UTF-32 BE with mark", std::string("\0\0\xFE\xFF\0\0\0a\0\0\0\xE4", 12), "a\xC3\xA4"},
        // Without a mark: 8-bit text in code page 1252, so UTF-8 arrives byte by byte.
        {"UTF-8 without mark", "\xC3\xA4", "\xC3\x83\xC2\xA4"},
        {"quotes and dashes", "\x93q\x94 \x96 \x97", "\xE2\x80\x9Cq\xE2\x80\x9D \xE2\x80\x93 \xE2\x80\x94"},
        {"only a mark", Bom, ""},
        {"8-bit text of many pieces", pieces, ToUtf8(FromCodePage(1252, pieces.data(), pieces.size()))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        typeText("before");
        folder.write(L"case.txt", c.bytes);
        const auto seen = openFile(L"case.txt");
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].title, OpenTitle);
        EXPECT_EQ(seen[0].firstFilter, L"Script file (*.ps1)");
        EXPECT_EQ(editorText(), c.text);
        EXPECT_FALSE(modified());
        // The undo history stays: the text before the open comes back.
        editor(SCI_UNDO);
        EXPECT_EQ(editorText(), "before");
    }
}

TEST_F(ScriptFiles, OpenReadsFilesWithoutMarkInTheConfiguredCodePage) {
    CurrentSettings.CodePage = 1251;
    folder.write(L"cyrillic.vbs", "\xC4\xE0");
    language(IDC_LANG_VBSCRIPT_BUTTON);
    const auto seen = openFile(L"cyrillic.vbs");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].firstFilter, L"Script file (*.vbs)");
    EXPECT_EQ(editorText(), "\xD0\x94\xD0\xB0");
}

TEST_F(ScriptFiles, OpenFailuresKeepTheEditorsText) {
    typeText("keep me");
    // Cancelled: nothing at all.
    auto seen = run(IDC_REC_OPEN_BUTTON, {cancelDialog(OpenTitle), box(L"")});
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(editorText(), "keep me");

    // What the dialog itself never returns: a folder, a missing file, blanks.
    ScriptDialogs.open = answerWithPath;
    for (const std::wstring& path : {folder.makeFolder(L"sub"), folder.path() + L"missing.ps1"}) {
        answeredPath = path;
        seen = run(IDC_REC_OPEN_BUTTON, {box(Hint)});
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].text, L"Can not open file");
        EXPECT_EQ(editorText(), "keep me");
        EXPECT_TRUE(modified());
    }
    answeredPath = L"   ";
    seen = run(IDC_REC_OPEN_BUTTON, {box(L"")});
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(editorText(), "keep me");
}

// A file that would not arrive whole (the text ends at a zero character), or an
// editor that cannot take it (read-only while a playback runs): "Can not open
// file", and the unsaved text stays, still modified, with no undo step added.
TEST_F(ScriptFiles, OpenThatCannotArriveWholeKeepsTheUnsavedText) {
    const struct {
        const char* what;
        std::string bytes;
        bool readOnly;
    } cases[] = {
        {"zero byte in 8-bit text", std::string("ab\0cd", 5), false},
        {"zero character in UTF-16",
         std::string("\xFF\xFE"
                     "a\0\0\0b\0",
                     8),
         false},
        {"zero byte after a UTF-8 mark", Bom + std::string("x\0y", 3), false},
        {"zero byte at the end", std::string("whole text\0", 11), false},
        {"read-only editor", Bom + "from the file", true},
    };
    ScriptDialogs.open = answerWithPath;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        typeText("unsaved");
        editor(SCI_SETREADONLY, c.readOnly ? 1 : 0);
        answeredPath = folder.write(L"case.ps1", c.bytes);
        const auto seen = run(IDC_REC_OPEN_BUTTON, {box(Hint)});
        editor(SCI_SETREADONLY, 0);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].text, L"Can not open file");
        EXPECT_EQ(editorText(), "unsaved");
        EXPECT_TRUE(modified());
        editor(SCI_UNDO);
        EXPECT_EQ(editorText(), "");
    }
    EXPECT_EQ(folder.read(L"case.ps1"), cases[std::size(cases) - 1].bytes);
}

TEST_F(ScriptFiles, OpenOfALockedFileSaysSo) {
    typeText("keep me");
    const std::wstring locked = folder.write(L"locked.ps1", "locked");
    HANDLE lock = CreateFileW(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    const auto seen = run(IDC_REC_OPEN_BUTTON, {typeName(OpenTitle, locked), box(Hint)});
    CloseHandle(lock);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].text, L"Can not open file");
    EXPECT_EQ(editorText(), "keep me");
}

// ---- Saving -----------------------------------------------------------------

TEST_F(ScriptFiles, SaveAppliesTheExtensionRule) {
    const struct {
        int toggle;
        const wchar_t* typed;
        int filter;
        const wchar_t* saved;
        const wchar_t* firstFilter;
    } cases[] = {
        {IDC_LANG_POWERSHELL_BUTTON, L"plain", 0, L"plain.ps1", L"Script file (*.ps1)"},
        {IDC_LANG_POWERSHELL_BUTTON, L"upper.PS1", 0, L"upper.PS1", L"Script file (*.ps1)"},
        {IDC_LANG_POWERSHELL_BUTTON, L"notes.txt", 0, L"notes.txt.ps1", L"Script file (*.ps1)"},
        {IDC_LANG_POWERSHELL_BUTTON, L"all", 1, L"all.ps1", L"Script file (*.ps1)"},
        {IDC_LANG_POWERSHELL_BUTTON, L"all.txt", 1, L"all.txt.ps1", L"Script file (*.ps1)"},
        {IDC_LANG_JSHELL_BUTTON, L"java.JSH", 0, L"java.JSH", L"Script file (*.jsh)"},
        {IDC_LANG_JSHELL_BUTTON, L"java2", 0, L"java2.jsh", L"Script file (*.jsh)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(Utf8(c.typed)));
        language(c.toggle);
        typeText("x = \xC3\xA4");
        const auto seen = run(IDC_REC_SAVE_BUTTON, {typeName(SaveTitle, folder.path() + c.typed, c.filter)});
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].firstFilter, c.firstFilter);
        EXPECT_EQ(folder.read(c.saved), Bom + "x = \xC3\xA4");
        EXPECT_FALSE(modified());
        // Exactly the one file, no leftovers of the safe write.
        WIN32_FIND_DATAW found{};
        HANDLE search = FindFirstFileW((folder.path() + L"*.tmp").c_str(), &found);
        EXPECT_EQ(search, INVALID_HANDLE_VALUE);
        if (search != INVALID_HANDLE_VALUE) FindClose(search);
        if (std::wstring(c.saved) != c.typed) {
            EXPECT_FALSE(folder.exists(c.typed));
        }
    }
}

TEST_F(ScriptFiles, SaveAsksBeforeReplacingAFile) {
    folder.write(L"same.ps1", "old same");
    folder.write(L"grown.ps1", "old grown");
    typeText("new");
    // The name as typed exists: the dialog asks; No leaves the dialog open.
    auto seen = run(IDC_REC_SAVE_BUTTON,
                    {typeName(SaveTitle, folder.path() + L"same.ps1"), box(L"", IDNO), cancelDialog(SaveTitle)});
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_FALSE(seen[1].text.empty());
    EXPECT_EQ(folder.read(L"same.ps1"), "old same");
    EXPECT_TRUE(modified());

    // The name only exists once the extension is added: asked here; No goes back to the dialog.
    seen = run(IDC_REC_SAVE_BUTTON,
               {typeName(SaveTitle, folder.path() + L"grown"), box(SaveTitle, IDNO), cancelDialog(SaveTitle)});
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_NE(seen[1].text.find(L"grown.ps1"), std::wstring::npos);
    EXPECT_EQ(folder.read(L"grown.ps1"), "old grown");
    EXPECT_TRUE(modified());

    // Yes replaces it.
    seen = run(IDC_REC_SAVE_BUTTON, {typeName(SaveTitle, folder.path() + L"grown"), box(SaveTitle, IDYES)});
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(folder.read(L"grown.ps1"), Bom + "new");
    EXPECT_FALSE(modified());
}

TEST_F(ScriptFiles, VbScriptIsSavedInTheConfiguredCodePage) {
    language(IDC_LANG_VBSCRIPT_BUTTON);
    const struct {
        std::string text;
        std::string bytes;
    } cases[] = {
        {"a = \"\xC3\xA4\"", "a = \"\xE4\""},
        {"b = \"\xE4\xB8\xAD\"", "b = \"?\""}, // U+4E2D is not in 1252: its default character
        {"\xE2\x82\xAC\r\n", "\x80\r\n"},
    };
    for (const auto& c : cases) {
        typeText(c.text);
        const auto seen = run(IDC_REC_SAVE_BUTTON, {typeName(SaveTitle, folder.path() + L"vb")});
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].firstFilter, L"Script file (*.vbs)");
        EXPECT_EQ(folder.read(L"vb.vbs"), c.bytes);
        DeleteFileW((folder.path() + L"vb.vbs").c_str());
    }
}

TEST_F(ScriptFiles, SaveWithStandardCodeFramesTheText) {
    typeText("Write-Host 1");
    gui::SetState(IDC_ADD_STANDARD_CODE_CHECK, 0); // plays no part in saving
    const std::string header = ToUtf8(BuildScriptHeader()), footer = ToUtf8(BuildScriptFooter());
    ASSERT_FALSE(header.empty());
    auto seen = run(IDC_REC_SAVE_STANDARD_BUTTON, {typeName(SaveTitle, folder.path() + L"framed")});
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(folder.read(L"framed.ps1"), Bom + header + "Write-Host 1" + footer);
    EXPECT_FALSE(modified());
    // The editor keeps the bare text.
    EXPECT_EQ(editorText(), "Write-Host 1");
}

TEST_F(ScriptFiles, FailedSavesAreReportedAndLoseNothing) {
    const std::wstring readOnly = folder.write(L"readonly.ps1", "read only");
    SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_READONLY);
    const std::wstring locked = folder.write(L"locked.ps1", "locked");
    typeText("text");
    HANDLE lock = CreateFileW(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    for (const wchar_t* name : {L"readonly.ps1", L"locked.ps1"}) {
        SCOPED_TRACE(std::string(Utf8(name)));
        const auto seen =
            run(IDC_REC_SAVE_BUTTON, {typeName(SaveTitle, folder.path() + name), box(L"", IDYES), box(Hint)});
        ASSERT_EQ(seen.size(), 3u);
        EXPECT_EQ(seen[2].text, L"Can not create file");
        EXPECT_TRUE(modified());
    }
    CloseHandle(lock);
    EXPECT_EQ(folder.read(L"locked.ps1"), "locked");
    SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(folder.read(L"readonly.ps1"), "read only");

    // A folder where the file would go, through what the dialog never returns.
    ScriptDialogs.save = answerWithPath;
    answeredPath = folder.makeFolder(L"taken.ps1");
    const auto seen = run(IDC_REC_SAVE_BUTTON, {box(Hint)});
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].text, L"Can not create file");
    EXPECT_TRUE(modified());
}

// ---- Clearing ---------------------------------------------------------------

TEST_F(ScriptFiles, ClearOffersToSaveOnlyAModifiedText) {
    // Not modified: no dialog, cleared.
    folder.write(L"opened.ps1", Bom + "opened");
    openFile(L"opened.ps1");
    ASSERT_EQ(editorText(), "opened");
    auto seen = run(IDC_REC_CLEAR_BUTTON, {Answer{true, L"", [](HWND d) { press(d, IDCANCEL); }}});
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(editorText(), "");
    // The cleared text counts as modified: the next clear asks again, and Cancel clears all the same.
    EXPECT_TRUE(modified());
    seen = run(IDC_REC_CLEAR_BUTTON, {cancelDialog(SaveTitle)});
    EXPECT_EQ(seen.size(), 1u);

    typeText("typed");
    seen = run(IDC_REC_CLEAR_BUTTON, {cancelDialog(SaveTitle)});
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(editorText(), "");

    // Saved, then cleared.
    typeText("kept in a file");
    seen = run(IDC_REC_CLEAR_BUTTON, {typeName(SaveTitle, folder.path() + L"cleared")});
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(folder.read(L"cleared.ps1"), Bom + "kept in a file");
    EXPECT_EQ(editorText(), "");
}

TEST_F(ScriptFiles, ClearKeepsTheTextWhenItsSaveFailed) {
    const std::wstring readOnly = folder.write(L"readonly.ps1", "read only");
    SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_READONLY);
    typeText("precious");
    const auto seen = run(IDC_REC_CLEAR_BUTTON, {typeName(SaveTitle, readOnly), box(L"", IDYES), box(Hint)});
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[2].text, L"Can not create file");
    EXPECT_EQ(editorText(), "precious");
    EXPECT_TRUE(modified());
    SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(folder.read(L"readonly.ps1"), "read only");
}

// ---- External editor --------------------------------------------------------

class ExternalEditor : public ScriptFiles {
protected:
    void SetUp() override {
        ScriptFiles::SetUp();
        program = folder.path() + L"Editor Program\\ed.exe";
        folder.makeFolder(L"Editor Program");
        ASSERT_TRUE(CopyFileW(windowsPath(RECORDER_STANDIN_EXE).c_str(), program.c_str(), FALSE));
        temp = folder.makeFolder(L"temp files");
        gui::SetText(IDC_TEMP_PATH_FIELD, L" " + temp + L" ");
        CurrentSettings.EditorExternalPS1 = CurrentSettings.EditorExternalWSH = CurrentSettings.EditorExternalJSH =
            program;
        gui::SetState(IDC_ADD_STANDARD_CODE_CHECK, 0);
    }

    // The stand-in's log once it has ended, then removed for the next run.
    std::string editorLog() {
        const std::wstring log = L"Editor Program\\ed.log";
        std::string text;
        EXPECT_TRUE(pumpUntil([&] {
            text = test_support::StandInLog(folder, log);
            return text.find("\r\nend\r\n") != std::string::npos;
        })) << text;
        EXPECT_TRUE(DeleteFileW((folder.path() + log).c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND);
        return text;
    }

    std::string editFile(const std::wstring& extension) {
        return folder.read(L"temp files\\Velquin_EditScript." + extension);
    }

    std::wstring program, temp;
};

TEST_F(ExternalEditor, RoundTripThroughTheEditorProgram) {
    typeText("Write-Host \xC3\xA4");
    auto seen = run(IDC_REC_EXTERNAL_EDIT_BUTTON, {box(L"")});
    EXPECT_TRUE(seen.empty());
    // The field got its final backslash, trimmed.
    EXPECT_EQ(gui::GetText(IDC_TEMP_PATH_FIELD), temp + L"\\");
    const std::wstring file = temp + L"\\Velquin_EditScript.ps1";
    EXPECT_EQ(editFile(L"ps1"), Bom + "Write-Host \xC3\xA4");
    // Command line: the program and the file, each quoted; working folder: the program's.
    const std::string log = editorLog();
    EXPECT_NE(log.find("args:\"" + Utf8(file) + "\"\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("cwd:" + Utf8(folder.path() + L"Editor Program") + "\r\n"), std::string::npos) << log;
    EXPECT_TRUE(modified()); // the hand-over is no save

    // The user edits and saves in the editor, then reloads.
    folder.write(L"temp files\\Velquin_EditScript.ps1", Bom + "edited \xE2\x82\xAC");
    seen = run(IDC_REC_RELOAD_BUTTON, {box(L"")});
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(editorText(), "edited \xE2\x82\xAC");
    EXPECT_FALSE(modified());
    // Reloaded means not modified: clear asks nothing.
    seen = run(IDC_REC_CLEAR_BUTTON, {Answer{true, L"", [](HWND d) { press(d, IDCANCEL); }}});
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(editorText(), "");
}

// During a playback the editor is read-only: the reload says so and the unsaved
// text stays modified, so a later clear still offers to save it.
TEST_F(ExternalEditor, ReloadThatCannotArriveWholeKeepsTheUnsavedText) {
    const struct {
        const char* what;
        std::string bytes;
        bool readOnly;
    } cases[] = {
        {"read-only editor", Bom + "edited", true},
        {"zero character", Bom + std::string("ed\0ited", 7), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        folder.write(L"temp files\\Velquin_EditScript.ps1", c.bytes);
        typeText("unsaved");
        editor(SCI_SETREADONLY, c.readOnly ? 1 : 0);
        auto seen = run(IDC_REC_RELOAD_BUTTON, {box(Hint)});
        editor(SCI_SETREADONLY, 0);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].text, L"Can not open file");
        EXPECT_EQ(editorText(), "unsaved");
        EXPECT_TRUE(modified());
        seen = run(IDC_REC_CLEAR_BUTTON, {cancelDialog(SaveTitle)});
        EXPECT_EQ(seen.size(), 1u);
    }
}

TEST_F(ExternalEditor, EditorFileEncodingPerLanguage) {
    const struct {
        int toggle;
        const wchar_t* extension;
        std::string bytes;
    } cases[] = {
        {IDC_LANG_VBSCRIPT_BUTTON, L"vbs", systemCodePage(L"x = \"\u00E4\"")},
        {IDC_LANG_JSHELL_BUTTON, L"jsh", systemCodePage(L"x = \"\u00E4\"")},
        {IDC_LANG_JSCRIPT_BUTTON, L"js", Bom + "x = \"\xC3\xA4\""},
        {IDC_LANG_POWERSHELL_BUTTON, L"ps1", Bom + "x = \"\xC3\xA4\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(Utf8(c.extension)));
        language(c.toggle);
        typeText("x = \"\xC3\xA4\"");
        run(IDC_REC_EXTERNAL_EDIT_BUTTON, {});
        EXPECT_EQ(editFile(c.extension), c.bytes);
        EXPECT_NE(editorLog().find("Velquin_EditScript." + Utf8(c.extension)), std::string::npos);
        // Back in: files without a mark are read in the configured code page (1252, as the system's here).
        editor(SCI_SETTEXT, 0, reinterpret_cast<LPARAM>("other"));
        run(IDC_REC_RELOAD_BUTTON, {});
        EXPECT_EQ(editorText(), "x = \"\xC3\xA4\"");
    }
}

TEST_F(ExternalEditor, ShiftClickAndTheCheckWrapOnce) {
    const std::string header = ToUtf8(BuildScriptHeader()), footer = ToUtf8(BuildScriptFooter());
    const std::string firstLine = "# Begin";
    ASSERT_NE(header.find(firstLine), std::string::npos);
    typeText("body");
    gui::SetState(IDC_ADD_STANDARD_CODE_CHECK, 1);
    gui::SetState(IDC_PANEL, 1); // the Recorder page, for the real click
    Pump();

    const struct {
        WORD shift;
        int check;
        bool framed;
    } cases[] = {
        // (The right Shift key is not here: Wine reports an injected right Shift as the left one too.)
        {VK_LSHIFT, 1, true},
        {VK_LSHIFT, 0, true},
        {0, 1, true},
        {0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.shift) + " " + std::to_string(c.check));
        gui::SetState(IDC_ADD_STANDARD_CODE_CHECK, c.check);
        RECT r{};
        GetWindowRect(gui::ControlHandle(IDC_REC_EXTERNAL_EDIT_BUTTON), &r);
        // Shift goes down only once the pointer is on the button and the window
        // ready: nothing lets it go before the click.
        ASSERT_EQ(test_support::ReadyForInput(gui::WindowHandle(WIN_MAIN),
                                              POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}),
                  "");
        if (c.shift) test_support::sendKey(c.shift, false);
        test_support::pressButton();
        gui::Event e;
        // Other events (the temporary folder field's change) are not this test's.
        ASSERT_TRUE(pumpUntil([&] { return gui::PollEvent(e) && e.number == IDC_REC_EXTERNAL_EDIT_BUTTON; }));
        run(e, {});
        if (c.shift) test_support::sendKey(c.shift, true);
        pumpUntil([&] { return GetKeyState(c.shift ? c.shift : VK_SHIFT) >= 0; });
        const std::string bytes = editFile(L"ps1");
        EXPECT_EQ(bytes, Bom + (c.framed ? header + "body" + footer : "body"));
        EXPECT_EQ(occurrences(bytes, firstLine), c.framed ? 1 : 0);
        editorLog();
    }
}

TEST_F(ExternalEditor, EditorProgramByNameStartsInTheCurrentFolder) {
    wchar_t before[MAX_PATH] = L"";
    GetCurrentDirectoryW(MAX_PATH, before);
    ASSERT_TRUE(SetCurrentDirectoryW((folder.path() + L"Editor Program").c_str()));
    CurrentSettings.EditorExternalPS1 = L"ed.exe";
    typeText("named");
    const auto seen = run(IDC_REC_EXTERNAL_EDIT_BUTTON, {box(L"")});
    const std::string log = editorLog();
    SetCurrentDirectoryW(before);
    EXPECT_TRUE(seen.empty());
    EXPECT_NE(log.find("args:\"" + Utf8(temp) + "\\Velquin_EditScript.ps1\"\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("cwd:" + Utf8(folder.path() + L"Editor Program") + "\r\n"), std::string::npos) << log;
}

TEST_F(ExternalEditor, FailuresAreReportedWithTheirTexts) {
    // An empty editor: nothing happens, no file.
    auto seen = run(IDC_REC_EXTERNAL_EDIT_BUTTON, {box(L"")});
    EXPECT_TRUE(seen.empty());
    EXPECT_FALSE(folder.exists(L"temp files\\Velquin_EditScript.ps1"));

    typeText("text");
    // No program, or one that is not there: the file stays written.
    for (const std::wstring& command : {std::wstring(), folder.path() + L"Editor Program\\none.exe"}) {
        CurrentSettings.EditorExternalPS1 = command;
        seen = run(IDC_REC_EXTERNAL_EDIT_BUTTON, {box(Hint)});
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].text, L"Can not open editor");
        EXPECT_EQ(editFile(L"ps1"), Bom + "text");
    }

    // The editor file cannot be made: no program starts.
    CurrentSettings.EditorExternalPS1 = program;
    language(IDC_LANG_PYTHON_BUTTON);
    CurrentSettings.EditorExternalPY = program;
    folder.makeFolder(L"temp files\\Velquin_EditScript.py");
    seen = run(IDC_REC_EXTERNAL_EDIT_BUTTON, {box(Hint)});
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].text, L"Can not create file");
    EXPECT_FALSE(folder.exists(L"Editor Program\\ed.log"));

    // Reload: a folder in place of the file, or another language's file only: "File does not exists".
    seen = run(IDC_REC_RELOAD_BUTTON, {box(Hint)});
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].text, L"File does not exists");
    language(IDC_LANG_AUTOIT_BUTTON);
    seen = run(IDC_REC_RELOAD_BUTTON, {box(Hint)});
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].text, L"File does not exists");
    EXPECT_EQ(editorText(), "text");

    // A file that cannot be read: "Can not open file".
    language(IDC_LANG_POWERSHELL_BUTTON);
    HANDLE lock =
        CreateFileW((temp + L"\\Velquin_EditScript.ps1").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    seen = run(IDC_REC_RELOAD_BUTTON, {box(Hint)});
    CloseHandle(lock);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].text, L"Can not open file");
    EXPECT_EQ(editorText(), "text");

    // A temporary folder that does not exist: the program folder takes the file.
    gui::SetText(IDC_TEMP_PATH_FIELD, folder.path() + L"missing");
    run(IDC_REC_EXTERNAL_EDIT_BUTTON, {});
    EXPECT_EQ(gui::GetText(IDC_TEMP_PATH_FIELD), folder.path() + L"missing");
    EXPECT_EQ(folder.read(L"Velquin_EditScript.ps1"), Bom + "text");
    editorLog();
}

// ---- Bad input --------------------------------------------------------------

TEST_F(ScriptFiles, LargeAndBinaryFilesOpenWhole) {
    ScriptDialogs.open = answerWithPath;
    // 200 MB of script lines without a mark.
    {
        const std::wstring big = folder.path() + L"big.ps1";
        HANDLE f = CreateFileW(big.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(f, INVALID_HANDLE_VALUE);
        std::string block;
        while (block.size() < (1u << 20)) block += "$session.findById(\"wnd[0]\").maximize()  # \xE4\r\n";
        block.resize(1u << 20);
        for (int i = 0; i < 200; ++i) {
            DWORD put = 0;
            WriteFile(f, block.data(), static_cast<DWORD>(block.size()), &put, nullptr);
        }
        CloseHandle(f);
        answeredPath = big;
        typeText("small");
        const auto seen = run(IDC_REC_OPEN_BUTTON, {box(Hint)});
        DeleteFileW(big.c_str());
        if (seen.empty()) {
            // Loaded: every byte, the E4s as two UTF-8 bytes each.
            size_t highs = 0;
            for (char c : block) highs += static_cast<unsigned char>(c) == 0xE4;
            EXPECT_EQ(static_cast<size_t>(editor(SCI_GETLENGTH)), 200 * (block.size() + highs));
            EXPECT_FALSE(modified());
        } else {
            // Too large for this process: said so, and the text stays.
            EXPECT_EQ(seen[0].text, L"Can not open file");
            EXPECT_EQ(editorText(), "small");
        }
        editor(SCI_SETTEXT, 0, reinterpret_cast<LPARAM>(""));
        editor(SCI_EMPTYUNDOBUFFER);
    }
    // A binary file without zero bytes: every byte arrives as a character.
    std::string binary;
    for (int i = 1; i < 256; ++i) binary += static_cast<char>(i);
    answeredPath = folder.write(L"binary.exe", binary);
    const auto seen = run(IDC_REC_OPEN_BUTTON, {box(Hint)});
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(editorText(), ToUtf8(FromCodePage(1252, binary.data(), binary.size())));
    EXPECT_EQ(FromUtf8(editorText()).size(), 255u);
}

} // namespace
