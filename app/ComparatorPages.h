// The "Comparator" page (compares two screens, or an id list file and a
// screen) and the "DumpState" page (dumps the state of one object).
#pragma once

#include "autocom/AutoCom.h"
#include "gui/Gui.h"

#include <string>
#include <vector>

// Each adds its own tab to the tab panel, creates its controls, places them
// with its layout function for the panel's size and closes the control list.
void BuildComparatorPage();
void BuildDumpStatePage();
// Place the controls whose position or size follows the panel's width GW and height GH.
void LayoutComparatorPage(int GW, int GH);
void LayoutDumpStatePage(int GW, int GH);

// Control clicks of the pages; true when the event was the page's.
// Comparator: compare and the choice of an id list file.
bool HandleComparatorControl(const gui::Event& event);
// DumpState: dump and paste id.
bool HandleDumpStateControl(const gui::Event& event);

void CompareButtonClicked();
void ChooseIdsFile();
void DumpButtonClicked();
void PasteIdClicked();

// Reads the screen choosers and the area checks and appends the comparison's
// lines to the result field. Nothing when screen A is neither a screen nor a readable file.
void CompareScreens();
// The "Dump" button's work: the session chooser's entry as the session, the
// lines appended to the dump result field.
void DumpObjectState(const std::wstring& id, const std::wstring& innerObject);
void DumpStateCollection(AutoComObject* collection);
// Appends lines to a multi-line text field, each as a new line.
void AppendFieldLines(int control, const std::vector<std::wstring>& lines);
