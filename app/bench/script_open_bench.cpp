// Opening a 20 MB script into the recorder editor (UTF-8 with mark, and 8-bit
// text in the configured code page), against reading the same file and handing
// its bytes to the editor bare (SCI_SETTEXT), measured in the same run.
// Prints the median times of nine rounds and their ratio for each file.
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

void measure(const char* what, const std::wstring& path, HWND editor) {
    benchFile = path;
    std::vector<double> open, bare;
    for (int round = 0; round < 9; ++round) {
        SendMessageW(editor, SCI_SETTEXT, 0, reinterpret_cast<LPARAM>(""));
        SendMessageW(editor, SCI_EMPTYUNDOBUFFER, 0, 0);
        auto t = Clock::now();
        OpenScript();
        open.push_back(seconds(t));
        const auto opened = SendMessageW(editor, SCI_GETLENGTH, 0, 0);

        SendMessageW(editor, SCI_SETTEXT, 0, reinterpret_cast<LPARAM>(""));
        SendMessageW(editor, SCI_EMPTYUNDOBUFFER, 0, 0);
        t = Clock::now();
        std::string bytes;
        ReadWholeFile(path, bytes);
        SendMessageW(editor, SCI_SETTEXT, 0, reinterpret_cast<LPARAM>(bytes.c_str()));
        bare.push_back(seconds(t));
        if (opened <= 0) std::printf("%s: nothing opened\n", what);
    }
    const double o = median(open), b = median(bare);
    std::printf("%s: open %.1f ms, read + SCI_SETTEXT %.1f ms, ratio %.2f\n", what, o * 1e3, b * 1e3, o / b);
}

} // namespace

int wmain() {
    gui::Initialise(GetModuleHandleW(nullptr));
    PresetProcessValues();
    gui::OpenWindow(WIN_MAIN, 10, 10, 680, 760, L"bench");
    gui::PanelControl(IDC_PANEL, 5, 29, 670, 681);
    BuildRecorderPage();
    HWND editor = gui::ControlHandle(IDC_RECORDER_EDITOR);
    if (!editor) {
        std::printf("no recorder editor\n");
        return 1;
    }
    ScriptDialogs.open = answerOpen;
    const std::size_t size = 20u << 20;
    std::string utf8 = "\xEF\xBB\xBF", cp;
    while (utf8.size() < size)
        utf8 += "$session.findById(\"wnd[0]/usr/txtRSYST-BNAME\").text = \"Gr\xC3\xBC\xC3\x9F\xE2\x82\xAC\"\r\n";
    while (cp.size() < size) cp += "$session.findById(\"wnd[0]/usr/txtRSYST-BNAME\").text = \"Gr\xFC\xDF\x80\"\r\n";
    const std::wstring utf8File = tempFile(L"velquin_bench_utf8.ps1"), cpFile = tempFile(L"velquin_bench_cp.ps1");
    if (!writeFile(utf8File, utf8) || !writeFile(cpFile, cp)) {
        std::printf("cannot write the files\n");
        return 1;
    }
    measure("20 MB UTF-8 with mark", utf8File, editor);
    measure("20 MB code page 1252", cpFile, editor);
    DeleteFileW(utf8File.c_str());
    DeleteFileW(cpFile.c_str());
    return 0;
}
