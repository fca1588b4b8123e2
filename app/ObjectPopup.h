// The commands of the window popup menus of the object tree:
// window in foreground, session information and the export of a window's ids
// to the clipboard or to an id list file.
#pragma once

#include "gui/Gui.h"

#include <cstdint>
#include <string>

// The popup menu's commands; true when the event was one of them. They act on
// the current record of the "Analyzer" page, and only when it is a main window.
bool HandleObjectPopupCommand(const gui::Event& event);

// Empties the clipboard and puts `text` on it, owned by the main window; false when that fails.
bool PutClipboardText(const std::wstring& text);
// The clipboard's text, and emptying it, on behalf of the main window.
std::wstring GetClipboardText();
void EmptyClipboardText();
// Shows the box "Information about SAP GUI session" and puts the same text on
// the clipboard; nothing at all when the session cannot be read.
void ShowSessionInformation(const std::wstring& id, uint8_t isNwbc);

// Restores the window record's SAP GUI window when minimised and brings it to the top.
void RaiseSessionWindow();
// The same for a SAP GUI window given by its handle (0 or a closed window: nothing).
void RaiseWindowOfHandle(int32_t handle);
// Exports the ids of the window record's objects (userArea: those below its
// user area only) to the clipboard or, through a save dialog, to an id list file.
void ExportIds(bool userArea, bool toFile);

// The default name the save dialog proposes: the screen key + ".txt", with
// characters that no file name may hold (a namespace program's "/") made "_".
std::wstring IdsFileProposal(const std::wstring& screenKey);

// The file dialogs of the id export and of the Comparator page, so tests can
// answer them. Each returns the chosen path, or "" when cancelled.
struct IdsFileDialogs {
    std::wstring (*save)(const std::wstring& defaultName); // "Save IDs", asks before replacing a file
    std::wstring (*open)();                                // "Open file with IDs"
};
extern IdsFileDialogs IdsDialogs;
// The program's open and save dialogs, owned by window 0. `filter` is "name|pattern|..."
// (first pattern selected); a save dialog asks before replacing a file and adds no extension.
std::wstring RunFileDialog(bool save, const std::wstring& title, const std::wstring& defaultName,
                           const std::wstring& filter);
std::wstring SaveIdsDialog(const std::wstring& defaultName);
std::wstring OpenIdsDialog();
