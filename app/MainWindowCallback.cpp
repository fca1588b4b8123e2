#include "app/MainWindowCallback.h"

// Re-layout on resize, recorded text from the recorder program and the clean-up of the
// system close command (with SaveWindowPosition) are handled here once their pages and
// workers are part of the program; until then every message goes on unchanged.
bool MainWindowCallback(HWND, UINT, WPARAM, LPARAM, LRESULT&) {
    return false;
}
