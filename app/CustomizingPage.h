// The "Customizing" page: the options read by script generation and playback,
// the folder for temporary script files, the buttons that open the settings and
// snippets files, and a read-only view of the SAP GUI Scripting user settings
// and of the Windows Script Host state. No option is stored.
#pragma once

#include "gui/Gui.h"

#include <string>

// Adds the tab "Customizing" to panel 153 and creates the page's controls.
void BuildCustomizingPage();
// The scrollable width of area 256 is GW-40 when the page is built and GW-36 after a resize.
constexpr int ScrollAreaInnerMarginAtBuild = 40;
constexpr int ScrollAreaInnerMarginOnResize = 36;
// Places the controls whose layout follows the panel's size (creation and resize):
// area 256 with its scrollable size first, then what lies inside it.
void LayoutCustomizingPage(int GW, int GH, int innerMargin);
// The layout on resize.
inline void LayoutCustomizingPage(int GW, int GH) { LayoutCustomizingPage(GW, GH, ScrollAreaInnerMarginOnResize); }

// Control events 221 (folder chooser) and 255 (antimalware toggle of the
// "Recorder" page). True when the event was one of them.
bool HandleCustomizingControl(const gui::Event& event);

// The folder dialog titled "Choose a path"; "" when cancelled. Replaceable for tests.
extern std::wstring (*ChooseFolderDialog)();
std::wstring BrowseForFolder();
// Button 221: the chosen folder becomes the text of 220; a cancel keeps it.
void ChooseTempFolder();
// Toggle 255 shows image 253 while pressed, 254 while released.
void ShowAmsiScanImage();
