// Rows of a page's resize layout: each control gets the position and size of its
// row, gui::Ignore keeping that coordinate. Controls that do not exist are skipped.
#pragma once

#include "gui/Gui.h"

#include <initializer_list>

struct ControlPlace {
    int control, x, y, w, h;
};

inline void PlaceControls(std::initializer_list<ControlPlace> places) {
    for (const ControlPlace& p : places) gui::ResizeControl(p.control, p.x, p.y, p.w, p.h);
}
