// The "Scripting API" page: the API list by class (tree 202) and by member
// (tree 204), its double click and right click actions, and the CSV export.
#pragma once

#include "gui/Gui.h"

#include <optional>
#include <string>

// Adds the page to panel 153 when ApiList is not empty and fills both trees;
// in both cases new controls use the system's message font afterwards.
void FillApiTrees();
// Sizes the page's controls for a panel of GW x GH (at creation and on resize).
void LayoutApiPage(int GW, int GH);

// Control events of 202 and 204; true when the event was the page's.
bool HandleApiPageControl(const gui::Event& event);
// Command 261; true when the event was it.
bool HandleApiPageCommand(const gui::Event& event);

// Double click on 202: the selected line, as a comment of the active language, to the clipboard.
void CopyApiLineWithComment();
// Right click on 202: SAP GUI Scripting help.
void ShowApiHelp();
// Double click on 204: the class of the selected level-1 item, found in 202.
void ShowClassInApiTree();
// Command 261: ApiList as "SAPGUIScriptingAPI.csv".
void ExportApiToCsv();

// The export's save dialog, so tests can answer it. Returns the chosen path, "" when cancelled.
extern std::wstring (*ApiExportDialog)();
std::wstring RunApiExportDialog();
