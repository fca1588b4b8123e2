// The event loop's own commands: user tools, always on top, help and exit.
#pragma once

#include <string>

// How files are handed to the system. Tests put recorders in their place.
struct DocumentOpeners {
    // The shell's "open" verb, no parameters, no working folder, shown normally, owned by window 0.
    void (*shellOpen)(const std::wstring& file);
    // The HTML Help viewer without owner (WinHelp for a ".hlp" file).
    void (*helpViewer)(const std::wstring& file);
};
extern DocumentOpeners Openers;

void ShellOpenDocument(const std::wstring& file);
void ShowHelpDocument(const std::wstring& file);
