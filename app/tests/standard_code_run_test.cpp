// Generated scripts run by Wine's script host against the SAP GUI stand-in in
// its own process: the VBScript standard code around a one-line script, its
// three refusals, a session that is gone, SAP GUI gone before the build, and
// the JScript text up to its failure path.
#include "app/StandardCodeReader.h"
#include "scripts/StandardCode.h"
#include "app/tests/AnalyzerHarness.h"
#include "standin/sapgui/StandInClient.h"
#include "testsupport/BoundedThread.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using sapgui_standin::StandInClient;

namespace {

using analyzer_test::BoxWatcher;
using analyzer_test::ComInit;
using analyzer_test::Narrow;
using analyzer_test::WaitForNoObjects;

// The one-line script that stands for the recorded statements.
const wchar_t EchoSessionVbs[] = L"  WScript.Echo \"session=\" & session.Id & \" history=\" & app.HistoryEnabled\r\n";

struct ScriptRun {
    DWORD exitCode = 0;
    std::string output;              // standard output and error
    std::vector<std::wstring> hints; // texts of the "Hint" boxes, each confirmed
};

// Writes the script as 8-bit text and runs it with the cscript.exe of this
// prefix (the one matching this program's bitness), answering "Hint" boxes.
ScriptRun RunScript(const std::wstring& script, const wchar_t* extension) {
    ScriptRun run;
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring path = std::wstring(temp) + L"Velquin_StandardCodeTest." + extension;
    {
        HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        EXPECT_NE(INVALID_HANDLE_VALUE, file);
        const std::string bytes = Narrow(script);
        DWORD written = 0;
        WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
        CloseHandle(file);
    }
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    EXPECT_TRUE(CreatePipe(&readEnd, &writeEnd, &inherit, 0));
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = writeEnd;
    si.hStdError = writeEnd;
    wchar_t system[MAX_PATH];
    GetSystemDirectoryW(system, MAX_PATH);
    std::wstring command = L"\"" + std::wstring(system) + L"\\cscript.exe\" //nologo \"" + path + L"\"";
    PROCESS_INFORMATION pi = {};
    BoxWatcher hints(L"Hint");
    const bool started =
        CreateProcessW(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi) != FALSE;
    if (started) hints.WatchProcess(pi.dwProcessId);
    CloseHandle(writeEnd);
    EXPECT_TRUE(started) << "cscript.exe did not start: " << GetLastError();
    // The output and the read end are the reader's own: the pipe stays open while
    // a process the script started holds its write end, and the reader is then
    // left running.
    auto output = std::make_shared<std::string>();
    test_support::BoundedThread reader([output, readEnd] {
        char buffer[4096];
        DWORD got = 0;
        while (ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got) output->append(buffer, got);
        CloseHandle(readEnd);
    });
    if (started) {
        // A script that hangs is a failure, not a wait without end.
        if (!test_support::EndedWithin(pi.hProcess, 120000)) ADD_FAILURE() << "the script did not end";
        GetExitCodeProcess(pi.hProcess, &run.exitCode);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    if (reader.Joined("the reader of the script's output")) run.output = *output;
    run.hints = hints.Texts();
    DeleteFileW(path.c_str());
    return run;
}

std::wstring VbScriptFor(const std::wstring& choice) {
    SapGuiIndexLookup lookup;
    StandardCodeInputs in;
    in.pressed = {ScriptLanguage::VbScript};
    in.session = DeriveSessionInputs(choice, lookup);
    return StandardCode(in, EchoSessionVbs);
}

// Member and arguments of each logged call: "id member args".
std::vector<std::string> Calls(StandInClient& standIn) {
    std::vector<std::string> calls;
    for (const std::wstring& line : standIn.CallLog()) {
        std::wstring call = line.substr(0, line.rfind(L'\t'));
        for (wchar_t& c : call)
            if (c == L'\t') c = L' ';
        calls.push_back(Narrow(call) + (line.substr(line.rfind(L'\t') + 1) == L"ok" ? "" : " FAILED"));
    }
    return calls;
}

class StandardCodeRun : public ::testing::Test {
protected:
    void Start(const wchar_t* fixture) { ASSERT_TRUE(standIn.Start(fixture)) << Narrow(standIn.LastError()); }
    void ExpectNothingHeld() {
        const StandInClient::Stats s = WaitForNoObjects(standIn);
        EXPECT_EQ(0, s.liveObjects);
        EXPECT_EQ(0, s.outstandingRefs);
    }
    ComInit com;
    StandInClient standIn;
};

TEST_F(StandardCodeRun, VbScriptAroundOneLine) {
    Start(L"standardcode.xml");
    // The choice names session 0 of connection 0 in other letters than SAP GUI's ids.
    const std::wstring script = VbScriptFor(L"/APP/CON[0]/SES[0]/WND[0] = NPL(1)");
    EXPECT_NE(std::wstring::npos, script.find(L"app.Children(0)\r\n"));
    ASSERT_TRUE(standIn.ClearCallLog());
    ASSERT_EQ(L"on", standIn.Command(L"history 0"));

    const ScriptRun run = RunScript(script, L"vbs");
    EXPECT_EQ(0u, run.exitCode) << run.output;
    EXPECT_EQ("session=/app/con[0]/ses[0] history=False\r\n", run.output);
    EXPECT_TRUE(run.hints.empty());
    const std::vector<std::string> expected = {
        "SAPGUI GetScriptingEngine ",
        "/app HistoryEnabled False",
        "/app Children 0",
        "/app/con[0] DisabledByServer ",
        "/app/con[0] Children 0",
        "/app/con[0]/ses[0] Busy ",
        "/app/con[0]/ses[0] Info ",
        "/app/con[0]/ses[0] (info) IsLowSpeedConnection ",
        "/app/con[0]/ses[0] Id ",
        "/app HistoryEnabled ",
        "/app HistoryEnabled True",
    };
    EXPECT_EQ(expected, Calls(standIn));
    EXPECT_EQ(L"on", standIn.Command(L"history 0"));
    ExpectNothingHeld();
}

// Each refusal shows its message and leaves before the editor text.
TEST_F(StandardCodeRun, VbScriptRefusals) {
    Start(L"standardcode.xml");
    struct Case {
        const wchar_t* choice;
        const wchar_t* message;
    };
    const Case cases[] = {
        {L"/app/con[1]/ses[0]/wnd[0] = QAS(1)", L"Scripting is disabled by server"},
        {L"/app/con[0]/ses[1]/wnd[0] = NPL(2)", L"Session is busy"},
        {L"/app/con[0]/ses[2]/wnd[0] = NPL(3)", L"Connection is low speed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.message));
        const std::wstring script = VbScriptFor(c.choice);
        const ScriptRun run = RunScript(script, L"vbs");
        EXPECT_EQ(0u, run.exitCode) << run.output;
        EXPECT_EQ("", run.output);
        EXPECT_EQ(std::vector<std::wstring>{c.message}, run.hints);
        // The header switched the history off and left without its footer.
        EXPECT_EQ(L"off", standIn.Command(L"history 0"));
        ExpectNothingHeld();
        ASSERT_EQ(L"on", standIn.Command(L"history 0 on"));
    }
}

// A choice whose session SAP GUI has closed gives an empty session index;
// the script then fails in SAP GUI's hands, and ends.
TEST_F(StandardCodeRun, VbScriptForAClosedSession) {
    Start(L"standardcode.xml");
    ASSERT_TRUE(standIn.CloseSession(L"/app/con[0]/ses[0]"));
    const std::wstring script = VbScriptFor(L"/app/con[0]/ses[0]/wnd[0] = NPL(1)");
    EXPECT_NE(std::wstring::npos, script.find(L"  Set connection = app.Children(0)\r\n"));
    EXPECT_NE(std::wstring::npos, script.find(L"  Set session = connection.Children()\r\n"));
    ExpectNothingHeld();
    ASSERT_TRUE(standIn.ClearCallLog());
    const ScriptRun run = RunScript(script, L"vbs");
    EXPECT_EQ(std::string::npos, run.output.find("session="));
    // Children without an index gives the collection, which has no Busy.
    const std::vector<std::string> calls = Calls(standIn);
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ("/app/con[0] Children ", calls[calls.size() - 2]);
    EXPECT_EQ("(collection) ?Busy  FAILED", calls.back());
    ExpectNothingHeld();
}

// Choices that are no window id are built as they are: the lookups find
// nothing, the text is produced, nothing is held afterwards.
TEST_F(StandardCodeRun, ChoicesThatAreNoWindowId) {
    Start(L"standardcode.xml");
    struct Case {
        const wchar_t* choice;
        const wchar_t* connection;
    };
    const Case cases[] = {
        {L"no window id", L""},
        {L"/app/con[0]", L"0"}, // the connection exists, a session "/app/con[0]/" does not
        {L" (NWBC)", L""},
        {L"/app/con[9]/ses[0]/wnd[0] = X(1)", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.choice));
        SapGuiIndexLookup lookup;
        const SessionInputs in = DeriveSessionInputs(c.choice, lookup);
        EXPECT_EQ(c.connection, in.connectionIndex);
        EXPECT_EQ(L"", in.sessionIndex);
        ExpectNothingHeld();
    }
    // The empty choice asks nothing and means session 0 of connection 0.
    ASSERT_TRUE(standIn.ClearCallLog());
    const ScriptRun run = RunScript(VbScriptFor(L"  "), L"vbs");
    EXPECT_EQ("session=/app/con[0]/ses[0] history=False\r\n", run.output);
    EXPECT_EQ("SAPGUI GetScriptingEngine ", Calls(standIn).at(0));
    ExpectNothingHeld();
}

// SAP GUI gone between the scan and the build: the lookups give "", the text
// is still made, and the script tells it cannot attach.
TEST_F(StandardCodeRun, SapGuiGoneBeforeTheBuild) {
    Start(L"standardcode.xml");
    ASSERT_TRUE(standIn.Stop());
    const std::wstring script = VbScriptFor(L"/app/con[0]/ses[0]/wnd[0] = NPL(1)");
    EXPECT_NE(std::wstring::npos, script.find(L"  Set connection = app.Children()\r\n"));
    const ScriptRun run = RunScript(script, L"vbs");
    EXPECT_EQ(std::vector<std::wstring>{L"Can not get SapGuiAuto"}, run.hints);
}

// An NWBC session: indices looked up below "SAPGUISERVER", and the script
// attaches there.
TEST_F(StandardCodeRun, VbScriptForAnNwbcSession) {
    Start(L"nwbc.xml");
    const std::wstring script = VbScriptFor(L"/app/con[0]/ses[0]/wnd[0] = NPL(1) (NWBC)");
    EXPECT_NE(std::wstring::npos, script.find(L"GetObject(\"SAPGUISERVER\")"));
    ASSERT_TRUE(standIn.ClearCallLog());
    const ScriptRun run = RunScript(script, L"vbs");
    EXPECT_EQ("session=/app/con[0]/ses[0] history=False\r\n", run.output);
    EXPECT_EQ("SAPGUISERVER GetScriptingEngine ", Calls(standIn).at(0));
    EXPECT_EQ(L"on", standIn.Command(L"history 0"));
    ExpectNothingHeld();
}

// Wine's JScript cannot bind "SAPGUI" (its GetObject is a stub): the script
// must still parse and end in the footer's exception report.
TEST_F(StandardCodeRun, JScriptReachesItsFailurePath) {
    SapGuiIndexLookup lookup;
    StandardCodeInputs in;
    in.pressed = {ScriptLanguage::JScript};
    in.session = DeriveSessionInputs(L"", lookup);
    const ScriptRun run = RunScript(StandardCode(in, L"    WScript.Echo(\"session=\" + session.Id);\r\n"), L"js");
    EXPECT_EQ(0u, run.exitCode) << run.output;
    EXPECT_EQ(0u, run.output.find("An exception ")) << run.output;
    EXPECT_NE(std::string::npos, run.output.find(" occurred")) << run.output;
    EXPECT_EQ(std::string::npos, run.output.find("session=")) << run.output;
    EXPECT_TRUE(run.hints.empty());
}

} // namespace
