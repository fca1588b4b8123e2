#pragma once

// Start-up, event loop and end of the program; returns the exit code (always 0).
int MainProgram();

// Builds window 0 with everything in it: 1 when it exists, 0 when no window can be opened.
int BuildMainWindow();
// Runs until the loop's end flag is set; returns 0.
int RunEventLoop();
// Closes window 0; returns 0.
int CloseMainWindow();
