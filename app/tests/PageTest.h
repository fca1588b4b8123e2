// What the tests of the pages share: events as the runtime makes them, the
// program's own event loop over a few of them, and controls read back.
#pragma once

#include "app/Ids.h"
#include "app/MainProgram.h"
#include "app/tests/EventLoopRun.h"
#include "gui/Gui.h"
#include "testsupport/WindowTest.h"

#include <gtest/gtest.h>

#include <Scintilla.h>

#include <initializer_list>
#include <string>

namespace page_test {

inline gui::Event Control(int number, int type = gui::TypeClick) {
    return gui::Event{gui::EventControl, number, type, WIN_MAIN};
}
inline gui::Event Command(int number) { return gui::Event{gui::EventMenu, number, 0, WIN_MAIN}; }

// Runs the real event loop over these events, then ends it with the exit command.
inline void RunLoop(std::initializer_list<gui::Event> events) {
    for (const auto& e : events) gui::PostEvent(e);
    test_support::DispatchQueuedEvents();
}

// Serves the queued messages and drops the events they made.
inline void Drain() {
    test_support::Pump();
    gui::Event e;
    while (gui::PollEvent(e)) {
    }
}

inline LRESULT Editor(int editor, UINT message, WPARAM wp = 0, LPARAM lp = 0) {
    return SendMessageW(gui::ControlHandle(editor), message, wp, lp);
}

inline std::string EditorText(int editor) {
    const auto n = Editor(editor, SCI_GETLENGTH);
    std::string s(static_cast<size_t>(n) + 1, '\0');
    Editor(editor, SCI_GETTEXT, static_cast<WPARAM>(n + 1), reinterpret_cast<LPARAM>(s.data()));
    s.resize(static_cast<size_t>(n));
    return s;
}

inline std::wstring ToolTipOf(int control) { return test_support::ToolTipOf(gui::ControlHandle(control)); }
inline HICON ButtonIcon(int control) { return test_support::ButtonIcon(gui::ControlHandle(control)); }

// Brings the page whose tab reads `title` to front.
inline void ShowPage(const std::wstring& title) {
    for (int i = 0; i < gui::CountPanelPages(IDC_PANEL); ++i)
        if (gui::PanelPageTitle(IDC_PANEL, i) == title) gui::SetState(IDC_PANEL, i);
    test_support::Pump();
}

} // namespace page_test
