// What SAP GUI access tells the user or asks, handed to the shell.
//
// SAP GUI access knows no window: the scan's status and progress, the server
// hint and the identify worker's view of the tree go through this interface,
// which the shell implements on its controls. Without one, nothing is shown.
#pragma once

#include "sapgui/ScriptingObject.h"

#include <string>

class SapGuiReporter {
public:
    virtual ~SapGuiReporter() = default;
    // A status bar field of the scan: 2 the "SAPGUI" entries, 3 the "SAPGUISERVER" entries.
    virtual void ScanStatus(int field, const std::wstring& text) = 0;
    // The scan's progress counter, 0..250.
    virtual void ScanProgress(int value) = 0;
    // More than one "SAPGUISERVER" entry: the hint with its question, shown when
    // the user still wants it; a "No" keeps it from being shown again.
    virtual void ServerInstancesHint(const std::wstring& text) = 0;
    // The identify worker's questions and answers, asked on its own thread.
    virtual bool IdentifyActive() = 0;
    virtual void ShowIdentified(const ScriptingObject& record) = 0;
};

// The reporter in use; null restores the silent one.
void SetSapGuiReporter(SapGuiReporter* reporter);
SapGuiReporter& Reporter();
