// The shell's reading of the controls for the standard code, on a real
// window with the session chooser and the three option checks, against the
// SAP GUI stand-in in its own process.
#include "app/Globals.h"
#include "app/Ids.h"
#include "app/StandardCodeReader.h"
#include "gui/Gui.h"
#include "app/tests/AnalyzerHarness.h"
#include "standin/sapgui/StandInClient.h"

#include <gtest/gtest.h>

#include <string>

using sapgui_standin::StandInClient;

namespace {

using analyzer_test::ComInit;
using analyzer_test::WaitForNoObjects;

// Looks for the line with a CRLF on both sides, so only whole lines match; a line at the very
// start or end of the text, without a CRLF on that side, is never found.
bool Has(const std::wstring& text, const std::wstring& line) {
    return text.find(L"\r\n" + line + L"\r\n") != std::wstring::npos;
}

class StandardCodeReader : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(standIn.Start(L"standardcode.xml"))
            << std::string(standIn.LastError().begin(), standIn.LastError().end());
        gui::Initialise(GetModuleHandleW(nullptr));
        ASSERT_TRUE(gui::OpenWindow(0, 0, 0, 600, 300, L"Standard code"));
        combo = gui::ComboBoxControl(IDC_SESSION_COMBO, 10, 10, 350, 200);
        python = gui::CheckBoxControl(IDC_PYTHON_NO_EXIT_CHECK, 10, 50, 300, 24,
                                      L"Python session does not exit after running");
        jshell = gui::CheckBoxControl(IDC_JSHELL_NO_EXIT_CHECK, 10, 80, 300, 24,
                                      L"JShell session does not exit after running");
        lambdas = gui::CheckBoxControl(IDC_CSHARP_LAMBDA_CHECK, 10, 110, 300, 24,
                                       L"Use lambda expressions instead of methods");
        // The first item is empty. Item 1 names connection 0, session 0; item 2 names connection
        // 0, session 2; item 3 names connection 1, session 0. The tests pick items by these
        // indices.
        for (const wchar_t* item : {L"", L"/app/con[0]/ses[0]/wnd[0] = NPL(1)", L"/app/con[0]/ses[2]/wnd[0] = NPL(3)",
                                    L"/app/con[1]/ses[0]/wnd[0] = QAS(1)"})
            SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    }
    void TearDown() override { gui::CloseWindow(0); }
    // CB_SETCURSEL sends no selection-change notification. The reader sees the choice only when a
    // header is built.
    void Choose(int item) { SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(item), 0); }
    // BM_SETCHECK changes the state without a click, so the reader sees it on the next build.
    void Check(HWND box, bool on) { SendMessageW(box, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0); }

    ComInit com;
    StandInClient standIn;
    HWND combo = nullptr, python = nullptr, jshell = nullptr, lambdas = nullptr;
};

TEST_F(StandardCodeReader, SessionChoiceGivesTheIndices) {
    // Item 2 gives connection 0 and session 2, and the header names both.
    Choose(2);
    std::wstring header = BuildScriptHeaderFor(ScriptLanguage::VbScript);
    EXPECT_TRUE(Has(header, L"  Set connection = app.Children(0)"));
    EXPECT_TRUE(Has(header, L"  Set session = connection.Children(2)"));
    Choose(3);
    header = BuildScriptHeaderFor(ScriptLanguage::PowerShellCore);
    EXPECT_TRUE(
        Has(header,
            L"  $connection = Get-Property -object $application -propertyName \"Children\" -propertyParameter @(1)"));
    EXPECT_TRUE(Has(
        header, L"  $session = Get-Property -object $connection -propertyName \"Children\" -propertyParameter @(0)"));
    // The empty first item asks SAP GUI nothing.
    Choose(0);
    // The log is cleared just before the Python build, so the empty-log check covers only that
    // build.
    ASSERT_TRUE(standIn.ClearCallLog());
    header = BuildScriptHeaderFor(ScriptLanguage::Python);
    EXPECT_TRUE(Has(header, L"    connection = application.Children(0)"));
    EXPECT_TRUE(Has(header, L"    session = connection.Children(0)"));
    EXPECT_TRUE(standIn.CallLog().empty());

    // With no language, the header is empty and the footer is just two line breaks.
    EXPECT_EQ(L"", BuildScriptHeaderFor(std::nullopt));
    EXPECT_EQ(L"\r\n\r\n", BuildScriptFooterFor(std::nullopt));
    const StandInClient::Stats s = WaitForNoObjects(standIn);
    EXPECT_EQ(0, s.liveObjects);
    EXPECT_EQ(0, s.outstandingRefs);
}

TEST_F(StandardCodeReader, OptionChecks) {
    // The checks start cleared. Python then lacks the key prompt, JShell ends with /exit, and C#
    // uses no lambdas; setting each check reverses its line.
    Choose(1);
    const std::wstring exitLine = L"/exit";
    const std::wstring keyLine = L"input(\"Press key to exit...\")";
    const std::wstring lambdaLine = L"    Action <object> FreeObject = (object obj) => {";
    EXPECT_FALSE(Has(BuildScriptFooterFor(ScriptLanguage::Python), keyLine));
    EXPECT_TRUE(Has(BuildScriptFooterFor(ScriptLanguage::JShell), exitLine));
    EXPECT_FALSE(Has(BuildScriptHeaderFor(ScriptLanguage::CSharp), lambdaLine));
    EXPECT_FALSE(Has(BuildScriptHeaderFor(ScriptLanguage::CSharpFramework), lambdaLine));
    Check(python, true);
    Check(jshell, true);
    Check(lambdas, true);
    EXPECT_TRUE(Has(BuildScriptFooterFor(ScriptLanguage::Python), keyLine));
    EXPECT_FALSE(Has(BuildScriptFooterFor(ScriptLanguage::JShell), exitLine));
    EXPECT_TRUE(Has(BuildScriptHeaderFor(ScriptLanguage::CSharp), lambdaLine));
    EXPECT_TRUE(Has(BuildScriptHeaderFor(ScriptLanguage::CSharpFramework), lambdaLine));
}

// The JShell class path names the short form of the program folder.
TEST_F(StandardCodeReader, JShellClassPath) {
    // The class path is the short folder followed directly by "jacob\\jacob.jar", so the folder is
    // expected to end in a backslash.
    const std::wstring folder = GetShortPath(ProgramFolder());
    ASSERT_FALSE(folder.empty());
    EXPECT_TRUE(
        Has(BuildScriptHeaderFor(ScriptLanguage::JShell), L"/env --class-path " + folder + L"jacob\\jacob.jar"));
}

} // namespace
