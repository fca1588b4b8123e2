/*
 * Turns the running object table's display names into a message box text, falling back to a fixed
 * line when the list is empty.
 */
#include "app/RotList.h"

#include "app/Ids.h"
#include "gui/Gui.h"
#include "sapgui/SapGui.h"

std::wstring RotListText(const std::wstring& entries) { return entries.empty() ? L"No entries available" : entries; }

std::wstring RotListText() { return RotListText(ListRotEntries()); }

void ShowRotList() {
    std::wstring text = RotListText();
    MessageBoxW(gui::WindowHandle(WIN_MAIN), text.c_str(), L"ROT - List of DisplayNames", MB_OK);
}
