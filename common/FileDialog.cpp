/*
 * Runs the system's save or open dialog for a request and returns the chosen path, or "" on cancel
 * or failure.
 */
#include "common/FileDialog.h"

#include <commdlg.h>

#include <algorithm>
#include <vector>

std::wstring RunFileDialog(const FileDialogRequest& request) {
    // The zero fill makes sure the copied default name ends in a NUL. A name longer than 32767
    // characters is cut.
    std::vector<wchar_t> path(32768, L'\0');
    request.defaultName.copy(path.data(), std::min(request.defaultName.size(), path.size() - 1));
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof(ofn);
    ofn.hwndOwner = request.owner;
    ofn.lpstrFilter = request.filter;
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = path.data();
    ofn.nMaxFile = static_cast<DWORD>(path.size());
    ofn.lpstrTitle = request.title.c_str();
    // OFN_NOCHANGEDIR keeps the dialog from changing the process's current directory.
    ofn.Flags = OFN_EXPLORER | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY |
                (request.save ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST);
    BOOL ok = request.save ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn);
    return ok ? std::wstring(path.data()) : std::wstring();
}
