// The "Comparator" page (compares two screens, or an id list file and a
// screen) and the "DumpState" page (dumps the state of one object).
#pragma once

#include "gui/Gui.h"

// Each adds its own tab to panel 153, creates its controls at their creation
// layout (from the panel's width and height) and closes the control list.
void BuildComparatorPage();
void BuildDumpStatePage();
// The resize layouts of the controls that follow panel 153.
void LayoutComparatorPage(int GW, int GH);
void LayoutDumpStatePage(int GW, int GH);

// Control clicks of the pages; true when the event was the page's.
// Comparator: 189 (compare), 191 (choose an id list file).
bool HandleComparatorControl(const gui::Event& event);
// DumpState: 206 (dump), 215 (paste id).
bool HandleDumpStateControl(const gui::Event& event);

void CompareButtonClicked();
void ChooseIdsFile();
void DumpButtonClicked();
void PasteIdClicked();
