// The hook that sees every message of window 0 before its ordinary handling:
// the resize layout of the pages, the recorded text that the recorder program
// sends, the recording's end that its worker reports, and the clean-up of the
// system close command.
#pragma once

#include <windows.h>

#include <string>

// Never swallows a message: returns false so the ordinary handling goes on.
bool MainWindowCallback(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

// Panel 153 to the window's inner size, then every page that exists after it,
// then one redraw of window 0 with all its children.
void LayoutMainWindow();

// A copy-data message of recorded text, while the controls show a recording: its
// text appended at the end of editor 132 as an undo step of its own, the caret on
// the last line in view. Other copy-data messages, any message while the controls
// do not show a recording, and any message without editor 132 change nothing.
void AppendRecordedText(const COPYDATASTRUCT* data);

// The system close command's clean-up: stops the workers and the recorder program,
// deletes the temporary script files (program folder, and with check 222 the folder
// of field 220) and, when WindowPosSave is set, writes the window position.
void CloseCleanup();
// Deletes "Velquin_RunScript.*", then "Velquin_EditScript.*" in `folder`; entries
// that cannot be deleted (open files, folders) are skipped.
void DeleteTemporaryFiles(std::wstring folder);
