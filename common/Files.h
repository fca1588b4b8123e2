// Where the program lies and whether a file is there.
#pragma once

#include <string>

// An existing file of any size (a folder does not count).
bool FileExists(const std::wstring& path);
// A file this process may open for reading now: not denied to it, not held
// by another without read sharing.
bool FileOpensForReading(const std::wstring& path);

// The folder of the program file, with a trailing backslash.
std::wstring ProgramFolder();
// Makes ProgramFolder() answer `folder` (a trailing backslash is added), so tests
// can put fixture files beside a program of their choosing; "" restores the real one.
void SetProgramFolder(const std::wstring& folder);
