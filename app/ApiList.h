// The scripting API list: SAP GUI's type library description cut into entries.
#pragma once

#include "app/Globals.h"

#include <string>
#include <vector>

// One entry per member line and per ProgID, and one for each group without members.
std::vector<ApiEntry> SplitTypeLibraryText(const std::wstring& text);

// Start-up: describes "sapfewse.ocx" of the SAP GUI folder into ApiList when it is there.
void BuildApiList();
