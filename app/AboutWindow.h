// The About window (window 1) and the roll-up of window 0 to its title bar.
#pragma once

#include "gui/Gui.h"

// Commands 56 and 152: opens window 1 unless it is open already.
void ShowAboutWindow();
// Control 2 of window 1, and any close of window 1: closes it and activates window 0.
void CloseAboutWindow();
// Command 117 (Alt+R): rolls window 0 up to its caption, or back down to RollUpHeight.
void ToggleWindowRollUp();

// Window 1's events and the commands 56, 152 and 117; true when the event was one of them.
bool HandleAboutEvent(const gui::Event& event);

// The outer height of window 0 that a start should restore: RollUpHeight while
// it is rolled up, else `outerHeight` itself.
int UnrolledOuterHeight(int outerHeight);
