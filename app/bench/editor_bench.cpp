// "Add comment" over every line of a 100,000-line script in the recorder editor,
// against the bare editor calls the command needs (per line: the line's start,
// then one insert inside an undo action of its own), measured in the same run.
// Prints both times per line and their ratio.
#include "app/Globals.h"
#include "app/Ids.h"
#include "app/RecorderPage.h"
#include "app/SourceEditors.h"
#include "gui/Gui.h"

#include <Scintilla.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

const int Lines = 100000;

using Clock = std::chrono::steady_clock;

void load(ScintillaEditor& e, const std::string& text) {
    e.Call(SCI_SETTEXT, 0, reinterpret_cast<intptr_t>(text.c_str()));
    e.Call(SCI_EMPTYUNDOBUFFER);
    e.Call(SCI_SELECTALL);
}

double seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

} // namespace

int wmain() {
    gui::Initialise(GetModuleHandleW(nullptr));
    PresetProcessValues();
    gui::OpenWindow(WIN_MAIN, 10, 10, 680, 760, L"bench");
    gui::PanelControl(IDC_PANEL, 5, 29, 670, 681);
    BuildRecorderPage();
    ScintillaEditor editor(IDC_RECORDER_EDITOR);
    if (!editor.Exists()) {
        std::printf("no recorder editor\n");
        return 1;
    }
    std::string script;
    for (int i = 0; i < Lines; ++i)
        script += "$session.findById(\"wnd[0]/usr/txtRSYST-BNAME" + std::to_string(i) + "\").text = \"user\"\r\n";
    const std::string prefix = "# ";
    const auto data = reinterpret_cast<intptr_t>(prefix.c_str());

    std::vector<double> command, bare;
    for (int round = 0; round < 5; ++round) {
        load(editor, script);
        auto t = Clock::now();
        CommentSelectedLines();
        command.push_back(seconds(t));
        const intptr_t commented = editor.Call(SCI_GETLENGTH);

        load(editor, script);
        t = Clock::now();
        const intptr_t last =
            editor.Call(SCI_LINEFROMPOSITION, static_cast<uintptr_t>(editor.Call(SCI_GETSELECTIONEND)));
        for (intptr_t line = 0; line <= last; ++line) {
            const intptr_t start = editor.Call(SCI_POSITIONFROMLINE, static_cast<uintptr_t>(line));
            editor.Call(SCI_BEGINUNDOACTION);
            editor.Call(SCI_INSERTTEXT, static_cast<uintptr_t>(start), data);
            editor.Call(SCI_ENDUNDOACTION);
        }
        bare.push_back(seconds(t));
        if (editor.Call(SCI_GETLENGTH) != commented) {
            std::printf("the command and the bare calls disagree\n");
            return 1;
        }
    }
    std::sort(command.begin(), command.end());
    std::sort(bare.begin(), bare.end());
    const double c = command[command.size() / 2], b = bare[bare.size() / 2];
    const double lines = Lines + 1.0; // the empty line after the last line break too
    std::printf("add comment, %d lines (median of %zu rounds)\n", Lines, command.size());
    std::printf("command:    %.3f us per line\n", c / lines * 1e6);
    std::printf("bare calls: %.3f us per line\n", b / lines * 1e6);
    std::printf("ratio: %.3f\n", c / b);
    gui::CloseWindow(WIN_MAIN);
    return 0;
}
