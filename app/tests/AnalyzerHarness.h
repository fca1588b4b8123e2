// Shared pieces of the tests that run against the SAP GUI stand-in: the
// expected records of a fixture, a main window with the "Analyzer" page and
// the program's event loop to serve it.
#pragma once

#include "app/AnalyzerPage.h"
#include "app/Globals.h"
#include "app/Ids.h"
#include "app/SapGuiReport.h"
#include "gui/Gui.h"
#include "sapgui/SapGui.h"
#include "standin/sapgui/StandIn.h"
#include "standin/sapgui/StandInClient.h"
#include "app/tests/EventLoopRun.h"
#include "testsupport/StandInWait.h"
#include "testsupport/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace analyzer_test {

using test_support::BoxWatcher;
using test_support::ComInit;
using test_support::Narrow;
using test_support::WaitForNoObjects;

// A fixture of this folder, as a Windows path.
inline std::wstring OwnFixture(const std::wstring& name) { return std::wstring(ANALYZER_FIXTURES) + L"\\" + name; }

// The records a scan must give for one root entry of a loaded fixture,
// worked out from the model itself rather than through COM.
inline void AppendElement(std::vector<ScriptingObject>& out, const sapgui_standin::Node& n,
                          const ScriptingObject& session, int level, const std::wstring& parentId) {
    // The record starts as a copy of the session record, so the session fields carry into every
    // element. `Num` is the record's 1-based place in `out`: with 3 records already there, this
    // one gets 4. A parent is numbered before its children.
    ScriptingObject r = session;
    r.Num = static_cast<int32_t>(out.size() + 1);
    r.Id = n.Id();
    r.Type = n.type;
    r.TypeAsNumber = n.typeAsNumber;
    r.SubType = n.subType;
    // The text of a GuiShell or of a TextEdit subtype is expected to be empty, whatever the model
    // holds.
    r.Text = (n.type == L"GuiShell" || n.subType == L"TextEdit") ? L"" : n.text;
    r.Name = n.name;
    r.ScreenLeft = n.screenLeft;
    r.ScreenTop = n.screenTop;
    r.Left = n.left;
    r.Top = n.top;
    r.Height = n.height;
    r.Width = n.width;
    r.Handle = n.handle;
    r.Tooltip = n.tooltip;
    r.DefaultTooltip = n.defaultTooltip;
    r.IconName = n.iconName;
    r.Key = n.key;
    // Flags are expected as -1 for true and 0 for false.
    r.Changeable = n.changeable ? -1 : 0;
    r.ContainerType = n.containerType ? -1 : 0;
    // Windows are level 0 with the parent id "root"; each child is one level deeper and takes its
    // parent's Id.
    r.Level = level;
    r.ParentId = parentId;
    out.push_back(r);
    // A removed child is skipped together with its whole subtree, so the numbering stays
    // contiguous.
    for (auto& child : n.children)
        if (!child->removed) AppendElement(out, *child, session, level + 1, r.Id);
}

// Walks the root's engine, then its connections, then their sessions, and adds the records of each
// session's windows in order. Busy sessions, sessions whose info fails and removed sessions add
// nothing.
inline void AppendRoot(std::vector<ScriptingObject>& out, const sapgui_standin::Model& model, size_t rootIndex) {
    const auto& root = model.roots[rootIndex];
    for (auto& connection : root.engine->children)
        for (auto& session : connection->children) {
            if (session->busy || session->infoFails || session->removed) continue;
            ScriptingObject s;
            s.SystemName = session->info.systemName;
            // The session number is expected as decimal text: 2 gives L"2".
            s.SessionNumber = std::to_wstring(session->info.sessionNumber);
            s.Client = session->info.client;
            s.User = session->info.user;
            s.ScreenNumber = session->info.screenNumber;
            s.Program = session->info.program;
            // Only a root named SAPGUISERVER marks its records with IsNwbc 1; every other root
            // gives 0.
            s.IsNwbc = root.name == L"SAPGUISERVER" ? 1 : 0;
            for (auto& window : session->children) AppendElement(out, *window, s, 0, L"root");
        }
}

// A fixture that fails to load is reported as a non-fatal failure carrying the loader's error
// text. The empty result is still returned, so the caller must check it before use.
inline std::shared_ptr<sapgui_standin::Model> LoadModel(const std::wstring& path) {
    sapgui_standin::FixtureError error;
    auto model = sapgui_standin::LoadFixtureFile(path, &error);
    EXPECT_TRUE(model) << Narrow(error.Text());
    return model;
}

// SCOPED_TRACE tags every failing field with the record's Id, so a mismatch names its record. The
// do/while(0) makes the macro one statement, so it works after the unbraced `for` in ExpectList.
#define EXPECT_SAME_RECORD(e, a)                                                                                       \
    do {                                                                                                               \
        SCOPED_TRACE(Narrow((e).Id));                                                                                  \
        EXPECT_EQ((e).Num, (a).Num);                                                                                   \
        EXPECT_EQ((e).SystemName, (a).SystemName);                                                                     \
        EXPECT_EQ((e).SessionNumber, (a).SessionNumber);                                                               \
        EXPECT_EQ((e).Client, (a).Client);                                                                             \
        EXPECT_EQ((e).User, (a).User);                                                                                 \
        EXPECT_EQ((e).Id, (a).Id);                                                                                     \
        EXPECT_EQ((e).Text, (a).Text);                                                                                 \
        EXPECT_EQ((e).Type, (a).Type);                                                                                 \
        EXPECT_EQ((e).TypeAsNumber, (a).TypeAsNumber);                                                                 \
        EXPECT_EQ((e).SubType, (a).SubType);                                                                           \
        EXPECT_EQ((e).Name, (a).Name);                                                                                 \
        EXPECT_EQ((e).ScreenLeft, (a).ScreenLeft);                                                                     \
        EXPECT_EQ((e).ScreenTop, (a).ScreenTop);                                                                       \
        EXPECT_EQ((e).Left, (a).Left);                                                                                 \
        EXPECT_EQ((e).Top, (a).Top);                                                                                   \
        EXPECT_EQ((e).Height, (a).Height);                                                                             \
        EXPECT_EQ((e).Width, (a).Width);                                                                               \
        EXPECT_EQ((e).Handle, (a).Handle);                                                                             \
        EXPECT_EQ((e).Tooltip, (a).Tooltip);                                                                           \
        EXPECT_EQ((e).DefaultTooltip, (a).DefaultTooltip);                                                             \
        EXPECT_EQ((e).IconName, (a).IconName);                                                                         \
        EXPECT_EQ((e).Key, (a).Key);                                                                                   \
        EXPECT_EQ((e).Changeable, (a).Changeable);                                                                     \
        EXPECT_EQ((e).ContainerType, (a).ContainerType);                                                               \
        EXPECT_EQ((e).IsNwbc, (a).IsNwbc);                                                                             \
        EXPECT_EQ((e).Level, (a).Level);                                                                               \
        EXPECT_EQ((e).ParentId, (a).ParentId);                                                                         \
        EXPECT_EQ((e).ScreenNumber, (a).ScreenNumber);                                                                 \
        EXPECT_EQ((e).Program, (a).Program);                                                                           \
    } while (0)

// ASSERT_EQ returns on a size mismatch, so the loop never indexes past the end of either list. The
// field checks are non-fatal and report every difference.
inline void ExpectList(const std::vector<ScriptingObject>& expected, const std::vector<ScriptingObject>& actual) {
    ASSERT_EQ(expected.size(), actual.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_SAME_RECORD(expected[i], actual[i]);
}

// The main window of this size with the status bar, the tab panel and the
// "Analyzer" page; nullptr when the window cannot be opened.
inline HWND OpenAnalyzerWindow(int width, int height) {
    // The static flag means gui::Initialise runs once per process, however many test cases open a
    // window.
    static bool initialised = false;
    if (!initialised) {
        gui::Initialise(GetModuleHandleW(nullptr));
        initialised = true;
    }
    // InstallSapGuiReport runs on every call, before the window opens.
    InstallSapGuiReport();
    HWND w = gui::OpenWindow(WIN_MAIN, 0, 0, width, height, L"Scripting Velquin");
    // When the window fails to open, the status bar, panel and page are never built.
    if (!w) return nullptr;
    gui::CreateStatusBar(IDC_STATUSBAR, WIN_MAIN);
    for (int field : {75, 150, 100, 150, -1}) gui::AddStatusBarField(field);
    // For an inner size of W by H, the panel spans from x 5 to W-5 and from y 29 to H-50; with W =
    // 650, that is a width of 640.
    gui::PanelControl(IDC_PANEL, 5, 29, gui::WindowInnerWidth(WIN_MAIN) - 10, gui::WindowInnerHeight(WIN_MAIN) - 79);
    gui::AddPanelPage(IDC_PANEL, L"Analyzer");
    BuildAnalyzerPage();
    // The Analyzer page is added, built and its list closed in that order, before BuildTestWindow
    // adds the next page.
    gui::CloseControlList();
    return w;
}

// The main window with the tab panel and the "Analyzer" page, the status bar
// and the choosers of the other pages that the refresh fills.
inline void BuildTestWindow(bool withRecorderChooser = true) {
    // ASSERT_TRUE returns from this function on failure. The calling test goes on unless it checks
    // for a fatal failure.
    HWND w = OpenAnalyzerWindow(660, 720);
    ASSERT_TRUE(w);
    gui::AddPanelPage(IDC_PANEL, L"Others");
    gui::ComboBoxControl(IDC_DUMP_SESSION_COMBO, 5, 5, 300, 200);
    gui::ComboBoxControl(IDC_COMPARE_SOURCE_COMBO, 5, 40, 300, 200);
    gui::ComboBoxControl(IDC_COMPARE_TARGET_COMBO, 5, 80, 300, 200);
    // Passing false leaves out the recorder's chooser, so a refresh finds no IDC_SESSION_COMBO.
    if (withRecorderChooser) gui::ComboBoxControl(IDC_SESSION_COMBO, 5, 120, 300, 200);
    gui::CloseControlList();
    gui::SetState(IDC_PANEL, 0);
    // Showing and painting come last, so the first paint shows every page and the panel state
    // already set.
    ShowWindow(w, SW_SHOWNORMAL);
    UpdateWindow(w);
}

// Serves the window through the program's event loop until `done` holds or
// the time is up; true when `done` held. Without a condition it runs for `ms`.
inline bool Pump(DWORD ms, const std::function<bool()>& done = nullptr) {
    // A missing condition becomes one that never holds, so the loop runs until `ms` pass and the
    // result is false. A loop that ends by itself also gives false, since only LoopEnd::Held
    // counts.
    return test_support::RunEventLoopUntil(
        done ? done : [] { return false; }, ms);
}

} // namespace analyzer_test
