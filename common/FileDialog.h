// The system's open and save file dialogs, asked in one place.
#pragma once

#include <windows.h>

#include <string>

struct FileDialogRequest {
    bool save = false; // save: asks before replacing a file; open: the file must exist
    HWND owner = nullptr;
    std::wstring title;
    const wchar_t* filter = nullptr; // pairs of description and pattern, double-NUL terminated
    std::wstring defaultName;
};

// The chosen path; "" when the dialog was cancelled or failed.
std::wstring RunFileDialog(const FileDialogRequest& request);
