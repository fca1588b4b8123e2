// The dialogs and message boxes of a test program that nobody answers, or that
// a case leaves behind. Every test program watches its own from a thread of its
// own (UnansweredWindows.cpp, built into each one): a window shown for
// GiveUpAfterMs, counted from its appearance or from the last answer given,
// whichever came later, is closed, so whatever waits in it gets out, and the
// running case fails naming it. A window still shown when a case ends fails
// that case and is closed then; one still shown after the last case fails the
// test program.
#pragma once

#include <windows.h>

#include <string>

namespace test_support {

// Far above what a dialog needs to get ready on a busy machine, and well inside
// a test's limit.
constexpr DWORD GiveUpAfterMs = 30000;

// How long a window left open by a case may take to go once it is closed: its
// thread only has to take one posted command.
constexpr DWORD LeftOpenClosesWithinMs = 10000;

// An answer was given (by a test's answering thread): every window shown gets
// the whole while again.
void NoteAnswered();

// Its title and, for a message box, its text; read without a message, as the
// thread that owns the window may be busy.
std::string DescribeWindow(HWND w);

// A window of any process as a failure names it: its description, class and
// process ("no window" for none).
std::string NameOf(HWND w);

} // namespace test_support
