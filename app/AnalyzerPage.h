// The "Analyzer" page: the object tree of the last scan with the selected
// object's details, identify mode, find, find next and copy id, and the
// refresh of the session and screen choosers of the other pages.
#pragma once

#include "gui/Gui.h"
#include "sapgui/ScriptingObject.h"

#include <string>

// Creates every control of the page on the current control list (the page
// just added to the tab panel with gui::AddPanelPage) and places them with
// LayoutAnalyzerPage for the panel's size. Leaves the control list open.
void BuildAnalyzerPage();
// Places the controls whose position or size follows the panel's width GW and height GH.
void LayoutAnalyzerPage(int GW, int GH);

// Event loop entry points; true when the event was the page's.
// Controls: the tree, the identify toggle, find, find next and copy id.
bool HandleAnalyzerControl(const gui::Event& event);
// Commands: scan (toolbar and menu) and the end of identify mode (Alt+Q).
bool HandleAnalyzerCommand(const gui::Event& event);

// Who shows a record in the detail fields: the tree (with the session values
// and the handle also in hexadecimal) or the identify worker (which selects
// the record's tree item and shows the handle in decimal only).
enum class DetailSource { Tree, Identify };
void ShowDetailFields(const ScriptingObject& record, DetailSource source);

// Scan command: version, identify mode off (waits for the worker while
// serving the window), scan, tree and choosers rebuilt.
void RefreshHierarchyView();
// Any event of the object tree: shows the selected record's details; a right
// click (gui::TypeRightClick) then opens the window popup menu or flashes the object.
void ShowObjectDetails(int eventType);
// Click on the identify toggle, after it changed its state.
void StartIdentifyMode();
void FindObject();
void FindNextObject();
void CopyObjectId();
// Releases the identify toggle; with wait, returns once the identify worker has ended
// (serving the window's sent messages meanwhile).
void EndIdentifyMode(bool wait);
bool IdentifyWorkerRunning();

// The record the page's commands act on (0-based ObjectList position, -1 none).
int CurrentRecordIndex();
void SetCurrentRecordIndex(int index);
// The lower-cased search text of Find / Find next.
const std::wstring& SearchText();

// Shows a modal input box on the main window; "" when cancelled.
std::wstring InputBox(const std::wstring& title, const std::wstring& prompt, const std::wstring& defaultText);
