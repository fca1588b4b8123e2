// Command 147, "Running Object Table (ROT)...".
#pragma once

#include <string>

// The box text: the table's display names, or "No entries available".
std::wstring RotListText();
// Shows the display names of the running object table in a message box.
void ShowRotList();
