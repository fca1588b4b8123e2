// The "Analyzer" page: the object tree of the last scan with the selected
// object's details, identify mode, find, find next and copy id, and the
// refresh of the session and screen choosers of the other pages.
#pragma once

#include "gui/Gui.h"

#include <string>

// Creates every control of the page on the current control list (the page
// just added to panel 153 with gui::AddPanelPage); GW and GH are taken from
// panel 153. Leaves the control list open.
void BuildAnalyzerPage();
// The resize layout of the page's controls that follow panel 153. Bar 3 is a
// fixed 485 wide at creation and follows the panel (up to 485) from here on.
void LayoutAnalyzerPage(int GW, int GH);

// Event loop entry points; true when the event was the page's.
// Controls 61 (tree), 54 (identify toggle), 182 (find), 183 (find next), 74 (copy id).
bool HandleAnalyzerControl(const gui::Event& event);
// Commands 53 and 145 (scan) and 188 (Alt+Q).
bool HandleAnalyzerCommand(const gui::Event& event);

// Scan command: version, identify mode off (waits for the worker while
// serving the window), scan, tree and choosers rebuilt.
void RefreshHierarchyView();
// Any event of tree 61; a right click (gui::TypeRightClick) opens the window
// popup menu or flashes the object.
void ShowObjectDetails(int eventType);
// Click on toggle 54, after it changed its state.
void StartIdentifyMode();
void FindObject();
void FindNextObject();
void CopyObjectId();
// Releases toggle 54; with wait, returns once the identify worker has ended
// (serving the window's sent messages meanwhile).
void EndIdentifyMode(bool wait);
bool IdentifyWorkerRunning();

// The record the page's commands act on (0-based ObjectList position, -1 none).
int CurrentRecordIndex();
void SetCurrentRecordIndex(int index);
// The lower-cased search text of Find / Find next.
const std::wstring& SearchText();

// Shows a modal input box on window 0; "" when cancelled.
std::wstring InputBox(const std::wstring& title, const std::wstring& prompt, const std::wstring& defaultText);
