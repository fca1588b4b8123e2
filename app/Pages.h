// The pages of panel 153, one record each, in tab order. Creation, resizing and
// the event loop's dispatch all walk this one list.
#pragma once

#include "gui/Gui.h"

#include <vector>

struct PageRecord {
    // Adds the page's tab to panel 153, creates its controls and closes the control list.
    void (*build)();
    // Every position or size that follows the panel (GW x GH); resizing calls it.
    void (*layout)(int GW, int GH);
    // The page's control events and commands; true when the event was the page's.
    bool (*control)(const gui::Event& event);
    bool (*command)(const gui::Event& event);
    // Whether the page is made (tested once, while the window is built); nullptr: always.
    bool (*wanted)();
    // Made after the others, at its own tab place: what it needs arrives while they are built.
    bool late = false;
};

// A page without a builder is left out, and the later pages move up one tab.
extern std::vector<PageRecord> Pages;

// Makes the wanted pages on panel 153 (none without the panel): first the others
// in order, then `beforeLate` runs (also without the panel), then the late pages,
// each at its tab place.
void BuildPages(bool panel, void (*beforeLate)());
// Lays out the pages that BuildPages made.
void LayoutPages(int GW, int GH);
// Hands the event to the pages' handlers in turn until one takes it (every page,
// made or not: a shortcut's command arrives either way).
bool HandlePageControl(const gui::Event& event);
bool HandlePageCommand(const gui::Event& event);
