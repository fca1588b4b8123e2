// The type library is described in a child process: a damaged "sapfewse.ocx"
// can bring down the platform's loader, and it must not take the program
// with it. The child is this program started with an internal switch; it
// writes the description to its standard output and ends.
#pragma once

#include <string>

// The internal switch; followed by exactly one argument, the library's path.
extern const wchar_t TypeLibraryChildSwitch[];

// The program started as the child. The program's entry sets it to itself;
// empty (a test program that did not name one) describes nothing, so a test
// never starts itself as the child.
extern std::wstring TypeLibraryChildProgram;

// This process's program file.
std::wstring OwnProgramPath();

// One argument for a command line, read back unchanged by the usual rules
// (CommandLineToArgvW and the C runtime): quoted, inner quotes and the
// backslashes before them escaped.
std::wstring QuoteCommandLineArgument(const std::wstring& argument);

// The description of the library at `path`, made by the child within
// `timeLimitMs`; "" when the child cannot start, fails, crashes or runs out
// of time (it is then ended). Where the platform allows, the child also ends
// when this process does, however it ends.
std::wstring DescribeTypeLibraryInChild(const std::wstring& path, unsigned long timeLimitMs = 30000);

// The child's side, called first thing by the program's entry: when the
// command line is the switch and a path, describes that library onto
// standard output and returns true with the exit code to end with; false
// for any other command line.
bool RunAsTypeLibraryChild(int& exitCode);
