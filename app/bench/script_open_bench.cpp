// Opening scripts into the recorder editor until the editor has painted them,
// against reading a file of the same size with ordinary lines and handing its
// bytes to the editor bare (SCI_SETTEXT), painted the same way, measured in the
// same run. Files: 20 MB UTF-8 with mark, 20 MB and 200 MB of 8-bit text in the
// configured code page, and 32 MB without a single line break (a minified or
// binary file opened by mistake: the editor wraps it as one line).
// Prints the median times of the rounds and their ratio for each file.
#include "app/Globals.h"
#include "app/Ids.h"
#include "app/RecorderPage.h"
#include "app/ScriptFileCommands.h"
#include "gui/Gui.h"
#include "scripts/ScriptFiles.h"

#include <Scintilla.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
double seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

std::wstring benchFile;
std::wstring answerOpen(const std::wstring&) { return benchFile; }

std::wstring tempFile(const wchar_t* name) {
    wchar_t base[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, base);
    return std::wstring(base) + name;
}

bool writeFile(const std::wstring& path, const std::string& bytes) {
    return WriteFileSafely(path, bytes) == FileResult::Ok;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void empty(HWND editor) {
    SendMessageW(editor, SCI_SETTEXT, 0, reinterpret_cast<LPARAM>(""));
    SendMessageW(editor, SCI_EMPTYUNDOBUFFER, 0, 0);
    UpdateWindow(editor);
}

// The open of `path` against the bare load of `ordinary` (a file of the same
// size with ordinary lines), each until the editor has painted.
void measure(const char* what, const std::wstring& path, const std::wstring& ordinary, HWND editor, int rounds) {
    benchFile = path;
    std::vector<double> open, bare;
    for (int round = 0; round < rounds; ++round) {
        empty(editor);
        auto t = Clock::now();
        OpenScript();
        UpdateWindow(editor);
        open.push_back(seconds(t));
        const auto opened = SendMessageW(editor, SCI_GETLENGTH, 0, 0);

        empty(editor);
        t = Clock::now();
        {
            std::string bytes;
            ReadWholeFile(ordinary, bytes);
            SendMessageW(editor, SCI_SETTEXT, 0, reinterpret_cast<LPARAM>(bytes.c_str()));
        }
        UpdateWindow(editor);
        bare.push_back(seconds(t));
        if (opened <= 0) std::printf("%s: nothing opened\n", what);
    }
    empty(editor);
    const double o = median(open), b = median(bare);
    std::printf("%s: open %.1f ms, read + SCI_SETTEXT %.1f ms, ratio %.2f\n", what, o * 1e3, b * 1e3, o / b);
    std::fflush(stdout);
}

std::string repeated(const std::string& line, std::size_t size) {
    std::string text;
    text.reserve(size + line.size());
    while (text.size() < size) text += line;
    return text;
}

} // namespace

int wmain() {
    gui::Initialise(GetModuleHandleW(nullptr));
    PresetProcessValues();
    HWND window = gui::OpenWindow(WIN_MAIN, 10, 10, 680, 760, L"bench");
    gui::PanelControl(IDC_PANEL, 5, 29, 670, 681);
    BuildRecorderPage();
    ShowWindow(window, SW_SHOWNOACTIVATE);
    HWND editor = gui::ControlHandle(IDC_RECORDER_EDITOR);
    if (!editor) {
        std::printf("no recorder editor\n");
        return 1;
    }
    ScriptDialogs.open = answerOpen;
    const std::string utf8Line =
        "$session.findById(\"wnd[0]/usr/txtRSYST-BNAME\").text = \"Gr\xC3\xBC\xC3\x9F\xE2\x82\xAC\"\r\n";
    const std::string cpLine = "$session.findById(\"wnd[0]/usr/txtRSYST-BNAME\").text = \"Gr\xFC\xDF\x80\"\r\n";
    const struct {
        const char* what;
        const wchar_t* name;
        std::function<std::string()> text; // the file, made when its turn comes
        bool ordinary;                     // its own lines are ordinary: the bare load reads the file itself
        int rounds;
    } files[] = {
        {"20 MB UTF-8 with mark", L"velquin_bench_utf8.ps1",
         [&] { return "\xEF\xBB\xBF" + repeated(utf8Line, 20u << 20); }, true, 9},
        {"20 MB code page 1252", L"velquin_bench_cp.ps1", [&] { return repeated(cpLine, 20u << 20); }, true, 9},
        {"200 MB code page 1252", L"velquin_bench_cp200.ps1", [&] { return repeated(cpLine, 200u << 20); }, true, 3},
        {"32 MB without line breaks", L"velquin_bench_oneline.ps1", [] { return std::string(32u << 20, 'x'); },
         false, 3},
    };
    for (const auto& f : files) {
        const std::wstring path = tempFile(f.name), ordinary = tempFile(L"velquin_bench_ordinary.ps1");
        bool written = false;
        {
            const std::string text = f.text();
            written = writeFile(path, text) && (f.ordinary || writeFile(ordinary, repeated(cpLine, text.size())));
        }
        if (!written) {
            std::printf("cannot write the files\n");
            return 1;
        }
        measure(f.what, path, f.ordinary ? path : ordinary, editor, f.rounds);
        DeleteFileW(path.c_str());
        DeleteFileW(ordinary.c_str());
    }
    return 0;
}
