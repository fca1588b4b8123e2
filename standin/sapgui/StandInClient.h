// Test-side helper for the SAP GUI stand-in: starts SapGuiStandIn.exe with a
// fixture, waits until its entries are in the running object table, reads
// what it observed, changes its model while it runs, and stops it.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace sapgui_standin {

class StandInClient {
public:
    struct Stats {
        long liveObjects = -1;     // scripting objects alive in the server (roots not counted)
        long outstandingRefs = -1; // references held on them
        long rootObjects = -1;     // root objects alive (one per registered entry)
        long calls = -1;           // calls received since start or the last ClearCallLog
    };

    StandInClient() = default;
    ~StandInClient(); // stops a server that still runs
    StandInClient(const StandInClient&) = delete;
    StandInClient& operator=(const StandInClient&) = delete;

    // Folder of the built fixtures (holds sapfewse.ocx and Velquin.ini too) and
    // a file in it, as Windows paths.
    static std::wstring FixtureDir();
    static std::wstring FixturePath(const std::wstring& name);
    // SapGuiStandIn.exe beside the running program, else the one of the build.
    static std::wstring ServerPath();

    // Starts the server with a fixture (a path, or a name in FixtureDir()) and
    // the roots to register ("" for all of the fixture, or "SAPGUI",
    // "SAPGUISERVER", "SAPGUI,SAPGUISERVER"), and waits until every entry it
    // registered is visible in the running object table.
    bool Start(const std::wstring& fixture, const std::wstring& roots = L"", DWORD timeoutMs = 60000);
    // Asks the server to stop and waits for its end; false when it had to be killed.
    bool Stop(DWORD timeoutMs = 20000);
    bool Running() const;
    DWORD ProcessId() const { return pid_; }
    DWORD ExitCode() const { return exitCode_; }
    const std::wstring& LastError() const { return error_; }

    // One control command (see README.md); "" when the channel fails.
    std::wstring Command(const std::wstring& command);

    Stats GetStats();
    std::vector<std::wstring> CallLog(); // "id<TAB>member<TAB>arguments<TAB>ok|0x8..."
    bool ClearCallLog();
    std::vector<std::wstring> Highlighted(); // ids highlighted by Visualize(1) and not yet switched off
    bool CloseSession(const std::wstring& sessionId, size_t root = 0);
    bool SetBusy(const std::wstring& sessionId, bool busy, size_t root = 0);
    bool RemoveElement(const std::wstring& id, size_t root = 0);

    // Entries of the running object table whose display name equals name
    // without regard to case; -1 when the table cannot be read.
    static int CountRotEntries(const std::wstring& name);

    // Runs the server program with other arguments (e.g. L"--register") and
    // waits for it; its exit code, or -1 when it could not be run.
    static long RunServer(const std::wstring& arguments, DWORD timeoutMs = 30000);

private:
    HANDLE process_ = nullptr;
    DWORD pid_ = 0;
    DWORD exitCode_ = STILL_ACTIVE;
    std::wstring pipe_;
    std::wstring error_;
};

} // namespace sapgui_standin
