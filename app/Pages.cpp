/*
 * Keeps the table of pages, each with a builder, resize layout, control and command handlers, an
 * optional wanted test and an optional late flag. BuildPages builds the wanted pages in table
 * order and records which were made. LayoutPages lays out only those. A late page has its tab
 * position reserved during the first pass and is built only after the beforeLate callback.
 */
#include "app/Pages.h"

#include "app/AnalyzerPage.h"
#include "app/ApiList.h"
#include "app/ApiPage.h"
#include "app/ComparatorPages.h"
#include "app/ComposerPages.h"
#include "app/CustomizingPage.h"
#include "app/Globals.h"
#include "app/Ids.h"
#include "app/MainWindow.h"
#include "app/ObjectPopup.h"
#include "app/PlaybackCommands.h"
#include "app/RecorderPage.h"

namespace {

void buildAnalyzerTab() {
    // Gives the Analyzer builder its own tab and closes its control list afterwards.
    gui::AddPanelPage(IDC_PANEL, L"Analyzer");
    BuildAnalyzerPage();
    gui::CloseControlList();
}

// The pages BuildPages made, by position in Pages.
std::vector<bool> made;

} // namespace

// Analyzer commands also serve the object popup. Recorder needs Recorder.exe in the program
// folder. The API page is late and needs a filled ApiList.
std::vector<PageRecord> Pages = {
    {buildAnalyzerTab, LayoutAnalyzerPage, HandleAnalyzerControl,
     [](const gui::Event& e) { return HandleAnalyzerCommand(e) || HandleObjectPopupCommand(e); }, nullptr},
    {BuildRecorderPage, LayoutRecorderPage,
     [](const gui::Event& e) { return HandleRecorderControl(e) || HandleRunControl(e); },
     [](const gui::Event& e) { return HandleRecorderCommand(e) || HandleRunCommand(e); },
     [] { return FileExists(ProgramFolder() + L"Recorder.exe"); }},
    {FillApiTrees, LayoutApiPage, HandleApiPageControl, HandleApiPageCommand, [] { return !ApiList.empty(); },
     true},
    {BuildComposerPage, LayoutComposerPage, HandleComposerControl, nullptr, nullptr},
    {BuildComparatorPage, LayoutComparatorPage, HandleComparatorControl, nullptr, nullptr},
    {BuildDumpStatePage, LayoutDumpStatePage, HandleDumpStateControl, nullptr, nullptr},
    {BuildCustomizingPage, LayoutCustomizingPage, HandleCustomizingControl, nullptr, nullptr},
    {BuildNotesPage, LayoutNotesPage, HandleNotesControl, nullptr, nullptr},
};

void BuildPages(bool panel, void (*beforeLate)()) {
    // Without a panel nothing is built and every entry stays false, yet beforeLate still runs.
    made.assign(Pages.size(), false);
    std::vector<int> places(Pages.size(), -1);
    auto build = [](size_t i) {
        const PageRecord& page = Pages[i];
        // The wanted test runs at build time, so the late API page sees the list that beforeLate
        // finished.
        if (!page.build || (page.wanted && !page.wanted())) return;
        page.build();
        made[i] = true;
    };
    for (size_t i = 0; panel && i < Pages.size(); ++i) {
        if (Pages[i].late)
            places[i] = gui::CountPanelPages(IDC_PANEL);
        else
            build(i);
    }
    if (beforeLate) beforeLate();
    // Later places first, so an earlier late page does not shift them.
    for (size_t i = Pages.size(); panel && i-- > 0;) {
        if (places[i] < 0) continue;
        gui::PlaceNextPanelPage(IDC_PANEL, places[i]);
        build(i);
        // Resets placement to -1 so that later pages are appended again.
        gui::PlaceNextPanelPage(IDC_PANEL, -1);
    }
}

void LayoutPages(int GW, int GH) {
    // Before BuildPages runs, made is empty and nothing is laid out.
    for (size_t i = 0; i < Pages.size() && i < made.size(); ++i)
        if (made[i] && Pages[i].layout) Pages[i].layout(GW, GH);
}

bool HandlePageControl(const gui::Event& event) {
    // Pages are tried in table order, made or not, and the first handler returning true stops the
    // search.
    for (const PageRecord& page : Pages)
        if (page.control && page.control(event)) return true;
    return false;
}

bool HandlePageCommand(const gui::Event& event) {
    for (const PageRecord& page : Pages)
        if (page.command && page.command(event)) return true;
    return false;
}
