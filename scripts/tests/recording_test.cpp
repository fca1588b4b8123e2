// Recording with the stand-in recorder program: the parameter string it is
// given, the recorded text it sends to a real window with a Scintilla editor,
// the worker's end and stop; the external editor started the same way.
#include "scripts/Recording.h"
#include "scripts/ScriptEditor.h"
#include "scripts/ScriptFiles.h"
#include "common/Wait.h"

#include "testsupport/StandInLogs.h"
#include "testsupport/TestFolder.h"

#include <Scintilla.h>
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

std::wstring windowsPath(const char* unixPath) {
    std::wstring w = L"Z:";
    for (const char* p = unixPath; *p; ++p) w += *p == '/' ? L'\\' : static_cast<wchar_t>(*p);
    return w;
}

const std::wstring standIn = windowsPath(RECORDER_STANDIN_EXE);

bool waitFor(const std::function<bool()>& condition, DWORD ms = 20000) {
    for (DWORD waited = 0; waited < ms; waited += 20) {
        if (condition()) return true;
        Sleep(20);
    }
    return condition();
}

// The line of a stand-in log that starts with `key`, without the key; "?" when none.
std::string logValue(const std::string& log, const std::string& key) {
    for (std::size_t start = 0; start < log.size();) {
        std::size_t end = log.find("\r\n", start);
        std::string line = log.substr(start, end == std::string::npos ? end : end - start);
        if (line.compare(0, key.size(), key) == 0) return line.substr(key.size());
        start = end == std::string::npos ? log.size() : end + 2;
    }
    return "?";
}

int countLines(const std::string& log, const std::string& line) {
    int n = 0;
    for (std::size_t at = log.find(line + "\r\n"); at != std::string::npos; at = log.find(line + "\r\n", at + 1)) ++n;
    return n;
}

// A top-level window with a Scintilla editor that takes recorded text as the
// main window does.
class RecordingWindow {
public:
    RecordingWindow() {
        HINSTANCE instance = GetModuleHandleW(nullptr);
        static bool registered = [&] {
            Scintilla_RegisterClasses(instance);
            WNDCLASSW wc{};
            wc.lpfnWndProc = Proc;
            wc.hInstance = instance;
            wc.lpszClassName = L"VelquinRecordingTest";
            return RegisterClassW(&wc) != 0;
        }();
        EXPECT_TRUE(registered);
        window = CreateWindowExW(0, L"VelquinRecordingTest", L"Recording test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                 600, 400, nullptr, nullptr, instance, nullptr);
        editor = CreateWindowExW(0, L"Scintilla", L"", WS_CHILD | WS_VISIBLE, 0, 0, 580, 360, window, nullptr, instance,
                                 nullptr);
        SendMessageW(editor, SCI_SETCODEPAGE, SC_CP_UTF8, 0);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(editor));
    }
    ~RecordingWindow() { DestroyWindow(window); }

    std::string text() const { return ReadEditorText(editor); }
    void setText(const std::string& utf8) {
        SendMessageW(editor, SCI_SETTEXT, 0, reinterpret_cast<LPARAM>(utf8.c_str()));
        SendMessageW(editor, SCI_EMPTYUNDOBUFFER, 0, 0);
    }
    LRESULT sci(UINT message, WPARAM w = 0, LPARAM l = 0) const { return SendMessageW(editor, message, w, l); }

    HWND window = nullptr;
    HWND editor = nullptr;
    // Text inserted into the editor, and how much of it while the editor could draw.
    static inline int inserts = 0, insertsWhileDrawn = 0;

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_NOTIFY) {
            const auto* n = reinterpret_cast<const SCNotification*>(lParam);
            if (n->nmhdr.code == SCN_MODIFIED && (n->modificationType & SC_MOD_INSERTTEXT)) {
                ++inserts;
                if (IsWindowVisible(static_cast<HWND>(n->nmhdr.hwndFrom))) ++insertsWhileDrawn;
            }
        }
        if (message == WM_COPYDATA) {
            std::optional<std::string> text = RecordedTextOf(reinterpret_cast<const COPYDATASTRUCT*>(lParam));
            if (text) {
                AppendRecordedText(reinterpret_cast<HWND>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)), *text);
                return TRUE;
            }
        }
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
};

class FakeShell : public RecorderShell {
public:
    std::wstring session = L"/app/con[1]/ses[0]/wnd[0] = ABC(1)";
    std::optional<ScriptLanguage> language = ScriptLanguage::PowerShellWindows;
    bool addInfo = false;
    std::wstring connectionIndex = L"1", sessionIndex = L"0";
    HWND window = nullptr;
    std::wstring folder;

    std::vector<std::wstring> lookups;
    HANDLE held = nullptr;
    std::atomic<int> ended{0};

    ~FakeShell() override {
        if (held) CloseHandle(held);
    }
    std::wstring SessionText() override { return session; }
    std::optional<ScriptLanguage> Language() override { return language; }
    bool AdditionalInformation() override { return addInfo; }
    std::wstring ConnectionIndex(const std::wstring& path, bool nwbc) override {
        lookups.push_back(L"connection " + path + (nwbc ? L" NWBC" : L""));
        return connectionIndex;
    }
    std::wstring SessionIndex(const std::wstring& path, bool nwbc) override {
        lookups.push_back(L"session " + path + (nwbc ? L" NWBC" : L""));
        return sessionIndex;
    }
    HWND MainWindow() override { return window; }
    std::wstring ProgramFolder() override { return folder; }
    void HoldRecorderProgram(HANDLE process) override { held = process; }
    void RecordingEnded() override { ++ended; }
};

// A program folder with the stand-in as "Recorder.exe" and its steps.
struct RecorderFolder {
    TestFolder folder;
    explicit RecorderFolder(const std::string& steps) {
        EXPECT_TRUE(CopyFileW(standIn.c_str(), (folder.path() + L"Recorder.exe").c_str(), FALSE));
        folder.write(L"Recorder.steps", steps);
    }
    std::string log() const { return test_support::StandInLog(folder, L"Recorder.log"); }
};

std::string narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }

// ---- Window-free parts ------------------------------------------------------------

TEST(RecorderCommandLine, SixPairsInOrder) {
    using L = ScriptLanguage;
    const struct {
        intptr_t handle;
        const wchar_t* connection;
        const wchar_t* session;
        L language;
        bool addInfo, nwbc;
        const wchar_t* expected;
    } cases[] = {
        {5000, L"1", L"0", L::PowerShellWindows, false, false,
         L"hWin:5000 ConnID:1 SessID:0 FileType:PS1 AddInfo:0 NWBC:0"},
        {5000, L"0", L"2", L::JShell, true, true, L"hWin:5000 ConnID:0 SessID:2 FileType:JAVA AddInfo:1 NWBC:1"},
        {5000, L"", L"", L::VbScript, false, false, L"hWin:5000 ConnID: SessID: FileType:VBS AddInfo:0 NWBC:0"},
        {5000, L"3", L"", L::CSharp, false, false, L"hWin:5000 ConnID:3 SessID: FileType:CS AddInfo:0 NWBC:0"},
        // A handle above 0x7FFFFFFF is negative, as 32-bit programs see it.
        {static_cast<intptr_t>(static_cast<int32_t>(0x80001234u)), L"0", L"0", L::AutoIt, false, false,
         L"hWin:-2147478988 ConnID:0 SessID:0 FileType:AU3 AddInfo:0 NWBC:0"},
        {static_cast<intptr_t>(0x7FFFFFFF), L"0", L"0", L::Python, false, false,
         L"hWin:2147483647 ConnID:0 SessID:0 FileType:PY AddInfo:0 NWBC:0"},
    };
    for (const auto& c : cases) {
        RecorderParameters p;
        p.mainWindow = reinterpret_cast<HWND>(c.handle);
        p.connectionIndex = c.connection;
        p.sessionIndex = c.session;
        p.language = c.language;
        p.additionalInformation = c.addInfo;
        p.nwbc = c.nwbc;
        EXPECT_EQ(RecorderCommandLine(p), c.expected);
    }
}

TEST(RecorderCommandLine, FileTypePerLanguage) {
    const wchar_t* expected[] = {L"PS1", L"PS1", L"CS", L"CS", L"VB", L"VBS", L"JS", L"AU3", L"PY", L"JAVA"};
    for (std::size_t i = 0; i < ScriptLanguageCount; ++i) {
        RecorderParameters p;
        p.language = static_cast<ScriptLanguage>(i);
        std::wstring line = RecorderCommandLine(p);
        EXPECT_NE(line.find(std::wstring(L" FileType:") + expected[i] + L" AddInfo:"), std::wstring::npos) << i;
    }
}

TEST(RecorderSession, PathsAndNwbcFromTheSessionText) {
    const struct {
        const wchar_t* text;
        const wchar_t* connection;
        const wchar_t* session;
        bool nwbc;
    } cases[] = {
        {L"/app/con[1]/ses[0]/wnd[0] = ABC(1)", L"/app/con[1]", L"/app/con[1]/ses[0]", false},
        {L"/app/con[1]/ses[0]/wnd[0] = ABC(1) (NWBC)", L"/app/con[1]", L"/app/con[1]/ses[0]", true},
        {L"/app/con[0]/ses[3]/wnd[1] = Q7X(4)", L"/app/con[0]", L"/app/con[0]/ses[3]", false},
        {L"(NWBC)", L"//", L"///", false},
        {L"/app/con[2]", L"/app/con[2]", L"/app/con[2]/", false},
    };
    for (const auto& c : cases) {
        std::optional<RecorderSession> s = RecorderSessionOf(c.text);
        ASSERT_TRUE(s) << c.text;
        EXPECT_EQ(s->connectionPath, c.connection) << c.text;
        EXPECT_EQ(s->sessionPath, c.session) << c.text;
        EXPECT_EQ(s->nwbc, c.nwbc) << c.text;
    }
    EXPECT_FALSE(RecorderSessionOf(L""));
    EXPECT_FALSE(RecorderSessionOf(L"    "));
}

TEST(RecordedText, DecodingOfTheCopyDataRecord) {
    // Windows-1252 umlauts when that is the system code page (as on the test prefix).
    std::string umlauts;
    ASSERT_TRUE(Utf8FromCodePage("\xE4\xF6", 2, SystemCodePage, umlauts));
    if (GetACP() == 1252) {
        EXPECT_EQ(umlauts, "\xC3\xA4\xC3\xB6");
    }

    char text[] = "Line 1\r\n\xE4\xF6\0tail";
    const struct {
        const char* name;
        ULONG_PTR tag;
        DWORD cbData;
        void* data;
        std::optional<std::string> expected;
    } cases[] = {
        {"whole text", RecordedTextTag, 8, text, std::string("Line 1\r\n")},
        {"umlauts", RecordedTextTag, 10, text, "Line 1\r\n" + umlauts},
        {"zero byte ends it", RecordedTextTag, sizeof text - 1, text, "Line 1\r\n" + umlauts},
        {"cbData shorter", RecordedTextTag, 4, text, std::string("Line")},
        {"cbData 0", RecordedTextTag, 0, text, std::string()},
        {"no data", RecordedTextTag, 5, nullptr, std::string()},
        {"another tag", 0x200C0, 8, text, std::nullopt},
        {"tag 0", 0, 8, text, std::nullopt},
    };
    for (const auto& c : cases) {
        COPYDATASTRUCT cds{c.tag, c.cbData, c.data};
        EXPECT_EQ(RecordedTextOf(&cds), c.expected) << c.name;
    }
    EXPECT_EQ(RecordedTextOf(nullptr), std::nullopt);
}

// Text that ends right before a page nobody may read: only cbData bytes are touched.
TEST(RecordedText, NeverReadsPastCbData) {
    SYSTEM_INFO si;
    GetSystemInfo(&si);
    auto* base = static_cast<char*>(VirtualAlloc(nullptr, 2 * si.dwPageSize, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    ASSERT_NE(base, nullptr);
    DWORD old;
    ASSERT_TRUE(VirtualProtect(base + si.dwPageSize, si.dwPageSize, PAGE_NOACCESS, &old));
    char* text = base + si.dwPageSize - 3;
    memcpy(text, "abc", 3);
    COPYDATASTRUCT cds{RecordedTextTag, 3, text};
    EXPECT_EQ(RecordedTextOf(&cds), std::string("abc"));
    VirtualFree(base, 0, MEM_RELEASE);
}

// ---- The editor ----------------------------------------------------------------------

TEST(RecordedText, AppendsAsUndoStepsOfTheirOwnWithTheCaretOnTheLastLine) {
    RecordingWindow w;
    w.setText("");
    SendMessageW(w.editor, WM_CHAR, 'x', 0);
    AppendRecordedText(w.editor, "A\r\n");
    AppendRecordedText(w.editor, "B\r\nC");
    AppendRecordedText(w.editor, "");
    w.sci(SCI_DOCUMENTEND);
    SendMessageW(w.editor, WM_CHAR, 'y', 0);
    EXPECT_EQ(w.text(), "xA\r\nB\r\nCy");

    w.sci(SCI_UNDO);
    EXPECT_EQ(w.text(), "xA\r\nB\r\nC");
    w.sci(SCI_UNDO);
    EXPECT_EQ(w.text(), "xA\r\n");
    w.sci(SCI_UNDO);
    EXPECT_EQ(w.text(), "x");

    AppendRecordedText(w.editor, "1\r\n2\r\n3");
    LRESULT caretLine = w.sci(SCI_LINEFROMPOSITION, static_cast<WPARAM>(w.sci(SCI_GETCURRENTPOS)));
    EXPECT_EQ(caretLine, w.sci(SCI_GETLINECOUNT) - 1);
    AppendRecordedText(nullptr, "no editor");
}

TEST(ScriptEditor, LoadedTextReplacesTheOldKeepingUndoAndSettingTheSavePoint) {
    RecordingWindow w;
    w.setText("old");
    SendMessageW(w.editor, WM_CHAR, 'z', 0);
    EXPECT_TRUE(w.sci(SCI_GETMODIFY));
    ReplaceEditorText(w.editor, "new \xC3\xA4\r\ntext");
    EXPECT_EQ(w.text(), "new \xC3\xA4\r\ntext");
    EXPECT_FALSE(w.sci(SCI_GETMODIFY));
    ASSERT_TRUE(w.sci(SCI_CANUNDO));
    w.sci(SCI_UNDO);
    EXPECT_TRUE(w.sci(SCI_GETMODIFY));
    ReplaceEditorText(w.editor, "");
    EXPECT_EQ(w.text(), "");
    EXPECT_FALSE(w.sci(SCI_GETMODIFY));
    EXPECT_EQ(ReadEditorText(nullptr), "");
}

// A read-only editor (during a playback) ignores the clear and the append without
// any error status: the load must not pass for done.
TEST(ScriptEditor, ReadOnlyEditorRefusesALoadedText) {
    RecordingWindow w;
    w.setText("old");
    SendMessageW(w.editor, WM_CHAR, 'z', 0);
    const std::string before = w.text();
    w.sci(SCI_SETREADONLY, 1);
    EXPECT_FALSE(ReplaceEditorText(w.editor, "new"));
    EXPECT_FALSE(PutEditorText(w.editor, "new"));
    w.sci(SCI_SETREADONLY, 0);
    EXPECT_EQ(w.text(), before);
    EXPECT_TRUE(w.sci(SCI_GETMODIFY));
    w.sci(SCI_UNDO); // the typed character, not a load
    EXPECT_EQ(w.text(), "old");
    // Writable: taken, the save point only with ReplaceEditorText.
    SendMessageW(w.editor, WM_CHAR, 'z', 0);
    EXPECT_TRUE(PutEditorText(w.editor, "put"));
    EXPECT_EQ(w.text(), "put");
    EXPECT_TRUE(w.sci(SCI_GETMODIFY));
}

// The editor as it behaves when memory runs out part way through a long text:
// from the second append on, nothing is added and the status says so; and, where
// asked, its undo does nothing either.
WNDPROC scintillaProc = nullptr;
int appendsLeft = 0;
bool undoFails = false;
LRESULT CALLBACK runsOutOfMemory(HWND h, UINT message, WPARAM w, LPARAM l) {
    if (message == SCI_APPENDTEXT && appendsLeft-- <= 0) {
        CallWindowProcW(scintillaProc, h, SCI_SETSTATUS, SC_STATUS_BADALLOC, 0);
        return 0;
    }
    if (message == SCI_UNDO && undoFails) return 0;
    return CallWindowProcW(scintillaProc, h, message, w, l);
}

// A load that stops part way leaves the old text and whether it was modified;
// its undo history too, where the editor's undo still works.
TEST(ScriptEditor, LoadThatRunsOutOfMemoryKeepsTheOldText) {
    const struct {
        bool typed, undoFails;
    } cases[] = {{true, false}, {false, false}, {true, true}, {false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.typed ? "modified" : "saved") + (c.undoFails ? ", undo fails" : ""));
        RecordingWindow w;
        w.setText("old");
        w.sci(SCI_SETSAVEPOINT);
        if (c.typed) SendMessageW(w.editor, WM_CHAR, 'z', 0);
        const std::string before = w.text();
        scintillaProc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(w.editor, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(runsOutOfMemory)));
        appendsLeft = 1;
        undoFails = c.undoFails;
        // Code page 1252 text comes in pieces: the first arrives, the second fails.
        const std::string bytes(300000, '\xE4');
        ScriptTextReader reader;
        ASSERT_TRUE(reader.Start(bytes, 1252));
        EXPECT_FALSE(ReplaceEditorText(w.editor, reader));
        SetWindowLongPtrW(w.editor, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(scintillaProc));
        EXPECT_EQ(w.text(), before);
        EXPECT_EQ(w.sci(SCI_GETMODIFY) != 0, c.typed);
        EXPECT_EQ(w.sci(SCI_GETSTATUS), SC_STATUS_OK);
        if (c.typed && !c.undoFails) {
            w.sci(SCI_UNDO); // the typed character
            EXPECT_EQ(w.text(), "old");
        }
    }
}

// Texts larger than the slices the editor takes them in arrive byte for byte,
// characters cut at a slice's edge and bytes that are no UTF-8 included, and
// one undo still takes the whole load back.
TEST(ScriptEditor, LargeTextsArriveWholeInOneUndoStep) {
    std::string euros;
    while (euros.size() < 700000) euros += "\xE2\x82\xAC\r\n";
    const std::string strays(600000, '\x80'); // no character edge to cut at
    const std::string& eurosText = euros;
    for (const std::string* text : {&eurosText, &strays}) {
        RecordingWindow w;
        w.setText("old");
        ASSERT_TRUE(ReplaceEditorText(w.editor, *text));
        EXPECT_TRUE(w.text() == *text);
        EXPECT_EQ(w.sci(SCI_GETMODIFY), 0);
        w.sci(SCI_UNDO);
        EXPECT_EQ(w.text(), "old");
    }
}

// A load turns the editor's drawing off while its slices arrive (the system
// then counts the editor as not visible), and leaves the editor as shown or
// hidden as it found it (a page's editor behind another tab stays hidden),
// drawing again where it is shown, also when the load is refused or stops.
TEST(ScriptEditor, LoadKeepsTheEditorShownOrHidden) {
    const std::string large(600000, 'x'); // a single line, in slices
    const struct {
        const char* what;
        bool shown, readOnly;
        const std::string* text;
    } cases[] = {{"shown", true, false, &large},   {"hidden", false, false, &large},
                 {"shown, small", true, false, nullptr}, {"hidden, small", false, false, nullptr},
                 {"shown, refused", true, true, &large}, {"hidden, refused", false, true, &large}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingWindow w;
        w.setText("old");
        if (!c.shown) ShowWindow(w.editor, SW_HIDE);
        w.sci(SCI_SETREADONLY, c.readOnly);
        const std::string text = c.text ? *c.text : std::string("small");
        RecordingWindow::inserts = RecordingWindow::insertsWhileDrawn = 0;
        EXPECT_EQ(ReplaceEditorText(w.editor, text), !c.readOnly);
        EXPECT_EQ(RecordingWindow::inserts, c.readOnly ? 0 : c.text ? 3 : 1); // slices of 256 KiB
        EXPECT_EQ(RecordingWindow::insertsWhileDrawn, 0);
        EXPECT_EQ(IsWindowVisible(w.editor) != 0, c.shown);
        EXPECT_EQ((GetWindowLongPtrW(w.editor, GWL_STYLE) & WS_VISIBLE) != 0, c.shown);
        EXPECT_EQ(w.text().size(), c.readOnly ? 3u : text.size());
        if (c.shown && !c.readOnly) {
            // Drawing is on again: the editor has its new text still to paint.
            RECT update{};
            EXPECT_TRUE(GetUpdateRect(w.editor, &update, FALSE));
            UpdateWindow(w.editor);
            EXPECT_FALSE(GetUpdateRect(w.editor, &update, FALSE));
        }
    }
}

// The reader's lines are the editor's: LF, CR LF and a lone CR each end a
// line, and the longest line (with its line end) is as long in the editor's
// bytes, in every form a file comes in.
TEST(ScriptEditor, ReaderMeasuresTheLinesTheEditorMakes) {
    const std::string texts[] = {"",          "a",           "a\n", "a\r\n", "a\r", "\r\r\n\n\r", "x\n\rb\r\n\r\r",
                                 "\xE4\r\n\xE4", "ab\r\xE4\xE4\xE4", "\x80\x80\r\r\nabcd"};
    auto utf16 = [](const std::string& bytes) {
        std::string file = "\xFF\xFE";
        for (char c : bytes) file += std::string{c, '\0'};
        return file;
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(testing::PrintToString(text));
        const std::pair<std::string, unsigned> files[] = {
            {text, 1252u}, {"\xEF\xBB\xBF" + text, 1252u}, {utf16(text), 1252u}, {text, 37u}};
        for (const auto& file : files) {
            SCOPED_TRACE(file.second);
            RecordingWindow w;
            ScriptTextReader reader;
            ASSERT_TRUE(reader.Start(file.first, file.second));
            const TextLines measured = reader.Lines();
            ASSERT_TRUE(ReplaceEditorText(w.editor, reader));
            const auto lines = static_cast<std::size_t>(w.sci(SCI_GETLINECOUNT));
            std::size_t longest = 0;
            for (std::size_t line = 0; line < lines; ++line)
                longest = std::max(longest, static_cast<std::size_t>(w.sci(SCI_POSITIONFROMLINE, line + 1) -
                                                                     w.sci(SCI_POSITIONFROMLINE, line)));
            EXPECT_EQ(measured.ends, lines - 1);
            EXPECT_EQ(measured.longest, longest);
        }
    }
}

HWND rescuedEditor = nullptr;
std::string rescuedEditorText() { return ReadEditorText(rescuedEditor); }
DWORD WINAPI rescueOnThisThread(void* folder) {
    PanicSave(*static_cast<std::wstring*>(folder));
    return 0;
}

// A fault on a worker thread rescues the editor of the main thread.
TEST(ScriptEditor, RescueFromAWorkerThreadReadsTheEditor) {
    RecordingWindow w;
    w.setText("rescue me");
    TestFolder folder;
    rescuedEditor = w.editor;
    SetPanicTextProvider(rescuedEditorText);
    // The worker's own copy: a rescue that does not end must not read a freed one.
    auto path = std::make_unique<std::wstring>(folder.path());
    // Served its queue just now, as the program's event loop does: a thread
    // that has served none for seconds (the tests before this one, under
    // emulation) counts as hung, and the rescue does not wait for it.
    MSG served;
    PeekMessageW(&served, nullptr, 0, 0, PM_NOREMOVE);
    HANDLE worker = CreateThread(nullptr, 0, rescueOnThisThread, path.get(), 0, nullptr);
    ASSERT_NE(worker, nullptr);
    // The rescue asks this thread for the editor's text: answered while waiting.
    const bool ended = WaitPumping(worker, 30000) == WAIT_OBJECT_0;
    CloseHandle(worker);
    if (!ended) static_cast<void>(path.release()); // still the worker's
    ASSERT_TRUE(ended) << "the rescue did not end";
    SetPanicTextProvider(nullptr);
    EXPECT_EQ(folder.read(L"Panic.sav"), "\r\nrescue me");
}

// ---- With the stand-in recorder program ------------------------------------------------

TEST(RecordingWorker, RecordedTextArrivesInOrderAndTheControlsAreRestored) {
    // ab CR LF, umlauts, a zero-padded text, a short cbData, another tag, an empty one, and "end".
    RecorderFolder r("send 61620D0A\r\nsend E4F6FC0D0A\r\npad 64 78797A\r\nshort 2 717273\r\n"
                     "sendtag 200C0 6E6F\r\nempty\r\nsend 656E64\r\n");
    RecordingWindow w;
    w.setText("");
    FakeShell shell;
    shell.window = w.window;
    shell.folder = r.folder.path();
    RecordingWorker worker;
    ASSERT_TRUE(worker.Start(shell));
    worker.Join();

    std::string umlauts;
    ASSERT_TRUE(Utf8FromCodePage("\xE4\xF6\xFC", 3, SystemCodePage, umlauts));
    EXPECT_EQ(w.text(), "ab\r\n" + umlauts + "\r\nxyzqrend");
    EXPECT_EQ(shell.ended, 1);
    ASSERT_NE(shell.held, nullptr);
    EXPECT_EQ(WaitForSingleObject(shell.held, 0), WAIT_OBJECT_0);
    std::string log = r.log();
    EXPECT_EQ(logValue(log, "args:"),
              "hWin:" + std::to_string(HandleToLong(w.window)) + " ConnID:1 SessID:0 FileType:PS1 AddInfo:0 NWBC:0");
    EXPECT_EQ(countLines(log, "sent 1"), 6); // the other tag is left to the default handling
    EXPECT_EQ(countLines(log, "sent 0"), 1);
    EXPECT_EQ(shell.lookups, (std::vector<std::wstring>{L"connection /app/con[1]", L"session /app/con[1]/ses[0]"}));

    w.sci(SCI_UNDO);
    EXPECT_EQ(w.text(), "ab\r\n" + umlauts + "\r\nxyzqr");
}

TEST(RecordingWorker, ParameterStringAsTheRecorderReadsIt) {
    using L = ScriptLanguage;
    const struct {
        const char* name;
        const wchar_t* session;
        L language;
        bool addInfo;
        const wchar_t* connection;
        const wchar_t* sessionIndex;
        const char* tail; // after "hWin:<handle> "
        const wchar_t* sessionLookup;
    } cases[] = {
        {"plain session", L"/app/con[1]/ses[0]/wnd[0] = ABC(1)", L::PowerShellWindows, false, L"1", L"0",
         "ConnID:1 SessID:0 FileType:PS1 AddInfo:0 NWBC:0", L"session /app/con[1]/ses[0]"},
        {"NWBC session", L"/app/con[0]/ses[1]/wnd[0] = ABC(2) (NWBC)", L::PowerShellCore, false, L"0", L"1",
         "ConnID:0 SessID:1 FileType:PS1 AddInfo:0 NWBC:1", L"session /app/con[0]/ses[1] NWBC"},
        {"JShell", L"/app/con[0]/ses[0]/wnd[0] = ABC(1)", L::JShell, false, L"0", L"0",
         "ConnID:0 SessID:0 FileType:JAVA AddInfo:0 NWBC:0", L"session /app/con[0]/ses[0]"},
        {"additional information", L"/app/con[0]/ses[0]/wnd[0] = ABC(1)", L::VbScript, true, L"0", L"0",
         "ConnID:0 SessID:0 FileType:VBS AddInfo:1 NWBC:0", L"session /app/con[0]/ses[0]"},
        {"session closed since the scan", L"/app/con[3]/ses[2]/wnd[0] = ABC(3)", L::Python, false, L"", L"",
         "ConnID: SessID: FileType:PY AddInfo:0 NWBC:0", L"session /app/con[3]/ses[2]"},
    };
    RecordingWindow w;
    for (const auto& c : cases) {
        RecorderFolder r("exit\r\n");
        FakeShell shell;
        shell.window = w.window;
        shell.folder = r.folder.path();
        shell.session = c.session;
        shell.language = c.language;
        shell.addInfo = c.addInfo;
        shell.connectionIndex = c.connection;
        shell.sessionIndex = c.sessionIndex;
        RecordingWorker worker;
        ASSERT_TRUE(worker.Start(shell)) << c.name;
        worker.Join();
        EXPECT_EQ(logValue(r.log(), "args:"), "hWin:" + std::to_string(HandleToLong(w.window)) + " " + c.tail)
            << c.name;
        ASSERT_EQ(shell.lookups.size(), 2u) << c.name;
        EXPECT_EQ(shell.lookups[1], c.sessionLookup) << c.name;
        EXPECT_EQ(shell.ended, 1) << c.name;
    }
}

// The recorder is started by its full path: a "Recorder.exe" in the current
// folder is never the one run, and the recorder keeps the current folder.
TEST(RecordingWorker, StartsTheRecorderOfTheProgramFolder) {
    RecorderFolder r("exit\r\n");
    RecorderFolder decoy("exit\r\n");
    wchar_t previous[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, previous);
    ASSERT_TRUE(SetCurrentDirectoryW(decoy.folder.path().c_str()));
    FakeShell shell;
    shell.folder = r.folder.path();
    RecordingWorker worker;
    ASSERT_TRUE(worker.Start(shell));
    worker.Join();
    SetCurrentDirectoryW(previous);

    EXPECT_FALSE(decoy.folder.exists(L"Recorder.log"));
    std::wstring cwd = decoy.folder.path();
    cwd.pop_back();
    EXPECT_EQ(logValue(r.log(), "cwd:"), narrow(cwd));
    EXPECT_EQ(shell.ended, 1);
}

TEST(RecordingWorker, StopTerminatesTheRecorderAndNoSecondWorkerRuns) {
    RecorderFolder r("send 61\r\nhold\r\n");
    RecordingWindow w;
    w.setText("");
    FakeShell shell;
    shell.window = w.window;
    shell.folder = r.folder.path();
    RecordingWorker worker;
    ASSERT_TRUE(worker.Start(shell));
    EXPECT_FALSE(worker.Start(shell));
    // The stand-in's text arrives through this thread's message handling.
    ASSERT_TRUE(waitFor([&] {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        return r.log().find("holding") != std::string::npos;
    }));
    EXPECT_TRUE(worker.Running());
    EXPECT_FALSE(worker.Start(shell));
    worker.Stop();
    EXPECT_FALSE(worker.Running());
    ASSERT_NE(shell.held, nullptr);
    EXPECT_EQ(WaitForSingleObject(shell.held, 10000), WAIT_OBJECT_0);
    EXPECT_EQ(shell.ended, 0); // Stop restores the controls itself
    EXPECT_EQ(w.text(), "a");

    // A new recording can start once the worker is gone.
    r.folder.write(L"Recorder.steps", "exit\r\n");
    FakeShell again;
    again.folder = r.folder.path();
    ASSERT_TRUE(worker.Start(again));
    worker.Join();
    EXPECT_EQ(again.ended, 1);
}

TEST(RecordingWorker, NothingToStartRestoresTheControlsWithoutAMessage) {
    const struct {
        const char* name;
        const wchar_t* session;
        bool program; // a recorder program in the folder
        bool programIsFolder;
    } cases[] = {
        {"no session chosen", L"", true, false},
        {"blank session", L"   ", true, false},
        {"no Recorder.exe", L"/app/con[0]/ses[0]/wnd[0] = A(1)", false, false},
        {"a folder named Recorder.exe", L"/app/con[0]/ses[0]/wnd[0] = A(1)", false, true},
    };
    for (const auto& c : cases) {
        TestFolder folder;
        if (c.program) {
            ASSERT_TRUE(CopyFileW(standIn.c_str(), (folder.path() + L"Recorder.exe").c_str(), FALSE));
        }
        if (c.programIsFolder) folder.makeFolder(L"Recorder.exe");
        FakeShell shell;
        shell.folder = folder.path();
        shell.session = c.session;
        RecordingWorker worker;
        ASSERT_TRUE(worker.Start(shell)) << c.name;
        worker.Join();
        EXPECT_EQ(shell.ended, 1) << c.name;
        EXPECT_EQ(shell.held, nullptr) << c.name;
        EXPECT_FALSE(folder.exists(L"Recorder.log")) << c.name;
        EXPECT_EQ(shell.lookups.empty(), c.session[0] == L'\0' || c.session[0] == L' ') << c.name;
    }
}

TEST(RecordingWorker, StopBeforeTheWorkerRunsStartsNothing) {
    RecorderFolder r("hold\r\n");
    FakeShell shell;
    shell.folder = r.folder.path();
    RecordingWorker worker;
    ASSERT_TRUE(worker.Start(shell));
    worker.Stop();
    // Whether or not the program got started before the stop, none is left running.
    if (shell.held) {
        EXPECT_EQ(WaitForSingleObject(shell.held, 10000), WAIT_OBJECT_0);
    }
    EXPECT_EQ(shell.ended, 0);
}

TEST(RecordingWorker, BurstsAndLargeTextsArriveWhole) {
    RecorderFolder r("repeat 10000 61\r\nfill 1048576 42\r\npad 100000 63\r\n");
    RecordingWindow w;
    w.setText("");
    FakeShell shell;
    shell.window = w.window;
    shell.folder = r.folder.path();
    RecordingWorker worker;
    ASSERT_TRUE(worker.Start(shell));
    worker.Join();
    std::string text = w.text();
    ASSERT_EQ(text.size(), 10000u + 1048576u + 1u);
    EXPECT_EQ(text.find_first_not_of('a'), 10000u);
    EXPECT_EQ(text.find_first_not_of('B', 10000), 10000u + 1048576u);
    EXPECT_EQ(text.back(), 'c');
    EXPECT_EQ(shell.ended, 1);
    // Still answering.
    EXPECT_EQ(SendMessageW(w.editor, SCI_GETLENGTH, 0, 0), static_cast<LRESULT>(text.size()));
}

// ---- External editor with the stand-in as the editor program ------------------------

TEST(ExternalEditor, StartedWithTheQuotedFileInTheEditorsFolder) {
    TestFolder folder;
    const std::wstring editorFolder = folder.makeFolder(L"Ed Dir") + L"\\";
    const std::wstring editor = editorFolder + L"My Editor.exe";
    ASSERT_TRUE(CopyFileW(standIn.c_str(), editor.c_str(), FALSE));
    const std::wstring file = EditorFilePath(folder.path() + L"tmp dir", ScriptLanguage::VbScript);
    folder.makeFolder(L"tmp dir");

    std::string bytes;
    ASSERT_TRUE(
        EncodeScriptText("MsgBox \"\xC3\xA4\"", LanguageOf(ScriptLanguage::VbScript).editFileEncoding, 1252, bytes));
    ASSERT_EQ(WriteFileSafely(file, bytes), FileResult::Ok);
    ASSERT_TRUE(StartExternalEditor(editor, file));
    const std::wstring logName = L"Ed Dir\\My Editor.log";
    ASSERT_TRUE(
        waitFor([&] { return test_support::StandInLog(folder, logName).find("end\r\n") != std::string::npos; }));
    std::string log = test_support::StandInLog(folder, logName);
    EXPECT_EQ(logValue(log, "args:"), "\"" + narrow(file) + "\"");
    EXPECT_EQ(logValue(log, "cwd:"), narrow(editorFolder.substr(0, editorFolder.size() - 1)));

    // Back from the editor: read in the system code page that wrote it.
    std::string read, text;
    ASSERT_EQ(ReadWholeFile(file, read), FileResult::Ok);
    ASSERT_TRUE(DecodeScriptFile(read, GetACP(), text));
    EXPECT_EQ(text, "MsgBox \"\xC3\xA4\"");
}

} // namespace
