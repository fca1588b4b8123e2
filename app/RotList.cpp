#include "app/RotList.h"

#include "gui/Gui.h"
#include "sapgui/SapGui.h"

std::wstring RotListText() {
    std::wstring text = ListRotEntries();
    return text.empty() ? L"No entries available" : text;
}

void ShowRotList() {
    std::wstring text = RotListText();
    MessageBoxW(gui::WindowHandle(0), text.c_str(), L"ROT - List of DisplayNames", MB_OK);
}
