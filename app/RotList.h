// The command "Running Object Table (ROT)...".
#pragma once

#include <string>

// The box text for the given list of display names: the list, or "No entries available".
std::wstring RotListText(const std::wstring& entries);
// The box text for the table as it is now.
std::wstring RotListText();
// Shows the display names of the running object table in a message box.
void ShowRotList();
