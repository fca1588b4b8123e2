// The shell's side of SAP GUI access: status fields, progress bars, the server
// hint and the identify worker's view, on the main window's controls.
#pragma once

// Makes SAP GUI access report to the main window; called once before the first scan.
void InstallSapGuiReport();
