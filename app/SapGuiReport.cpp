/*
 * Routes the SAP GUI access layer's reports to the main window: one static MainWindowReport is
 * handed to SetSapGuiReporter, and each override writes to a control only if that control exists.
 */
#include "app/SapGuiReport.h"

#include "app/AnalyzerPage.h"
#include "app/Globals.h"
#include "app/Ids.h"
#include "gui/Gui.h"
#include "sapgui/Reporter.h"

#include <windows.h>

namespace {

class MainWindowReport : public SapGuiReporter {
public:
    void ScanStatus(int field, const std::wstring& text) override {
        if (gui::StatusBarExists(IDC_STATUSBAR)) gui::StatusBarText(IDC_STATUSBAR, field, text);
    }

    // A bar whose page does not exist is skipped.
    void ScanProgress(int value) override {
        for (int bar : {IDC_SCAN_PROGRESS, IDC_RECORDER_PROGRESS, IDC_COMPARE_PROGRESS})
            if (gui::ControlExists(bar)) gui::SetState(bar, value);
    }

    void ServerInstancesHint(const std::wstring& text) override {
        // Shown only while ShowServerInstancesHint is 1; answering No sets it to 0, so later hints
        // stay silent.
        if (ShowServerInstancesHint != 1) return;
        if (MessageBoxW(gui::WindowHandle(WIN_MAIN), text.c_str(), L"Important Hint", MB_YESNO) == IDNO)
            ShowServerInstancesHint = 0;
    }

    bool IdentifyActive() override { return gui::GetState(IDC_IDENTIFY_BUTTON) != 0; }

    void ShowIdentified(const ScriptingObject& record) override { ShowDetailFields(record, DetailSource::Identify); }
};

// Static storage keeps the pointer given to SetSapGuiReporter valid for the program's life.
MainWindowReport report;

} // namespace

void InstallSapGuiReport() { SetSapGuiReporter(&report); }
