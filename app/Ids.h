// The numbers of every window, control, command, image and font: the Win32
// ids, which never change (tests read them from outside). Sorted by number
// within each group.
#pragma once

// Controls.
enum : int {
    IDC_SESSION_COMBO = 131,
    IDC_PYTHON_NO_EXIT_CHECK = 239,
    IDC_JSHELL_NO_EXIT_CHECK = 242,
    IDC_CSHARP_LAMBDA_CHECK = 260,
};
