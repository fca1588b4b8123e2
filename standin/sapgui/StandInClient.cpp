#include "standin/sapgui/StandInClient.h"

#include "common/Text.h"
#include "standin/sapgui/Pipe.h"

#include <objbase.h>

#include <algorithm>
#include <atomic>
#include <cwctype>
#include <map>

namespace sapgui_standin {

namespace {

// Turns every forward slash into a backslash, so the paths returned come out as Windows paths.
std::wstring Backslashes(std::wstring p) {
    std::replace(p.begin(), p.end(), L'/', L'\\');
    return p;
}

// Folder of the running executable with its trailing separator, e.g. C:\bin\app.exe gives C:\bin\;
// an empty string when the name holds no separator.
std::wstring ProgramFolder() {
    wchar_t buf[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, buf, MAX_PATH);
    std::wstring p(buf, n);
    size_t slash = p.find_last_of(L"\\/");
    return slash == std::wstring::npos ? L"" : p.substr(0, slash + 1);
}

bool IsFile(const std::wstring& p) {
    DWORD a = GetFileAttributesW(p.c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// An empty reply, which is also what a failed command gives, yields no lines at all, so Start
// keeps waiting instead of taking it as a root list.
std::vector<std::wstring> Lines(const std::wstring& s) {
    if (s.empty()) return {};
    return SplitText(s, L'\n');
}

std::wstring Upper(std::wstring s) {
    for (auto& c : s) c = (wchar_t)towupper(c);
    return s;
}

// Reads the decimal number after the first occurrence of key; wcstol stops at the first non-digit,
// so refs=5 followed by other text gives 5. A missing key gives -1, the same as an unset Stats
// field.
long Field(const std::wstring& s, const wchar_t* key) {
    size_t p = s.find(key);
    return p == std::wstring::npos ? -1 : wcstol(s.c_str() + p + wcslen(key), nullptr, 10);
}

std::wstring Quote(const std::wstring& s) { return L"\"" + s + L"\""; }

} // namespace

StandInClient::~StandInClient() {
    if (process_) {
        Stop();
        if (process_) CloseHandle(process_);
    }
}

std::wstring StandInClient::FixtureDir() { return Backslashes(SAPGUI_STANDIN_FIXTURES); }

std::wstring StandInClient::FixturePath(const std::wstring& name) { return FixtureDir() + L"\\" + name; }

std::wstring StandInClient::ServerPath() {
    std::wstring beside = ProgramFolder() + L"SapGuiStandIn.exe";
    if (IsFile(beside)) return beside;
    return Backslashes(SAPGUI_STANDIN_EXE);
}

// True only while a handle is held and the process has not ended; the zero wait never blocks.
bool StandInClient::Running() const { return process_ && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT; }

bool StandInClient::Start(const std::wstring& fixture, const std::wstring& roots, DWORD timeoutMs) {
    if (Running()) {
        error_ = L"already running";
        return false;
    }
    // A handle left from a server that already ended is closed before being replaced.
    if (process_) {
        CloseHandle(process_);
        process_ = nullptr;
    }
    std::wstring path = fixture;
    // A bare name such as main.xml is looked up in FixtureDir(); anything containing a slash or
    // backslash is used as given.
    if (path.find_first_of(L"\\/") == std::wstring::npos) path = FixturePath(fixture);
    // The counter is shared by all instances in this process, so each start gets its own pipe,
    // e.g. process 1234 starting twice uses SapGuiStandIn.1234.1 and then SapGuiStandIn.1234.2.
    static std::atomic<int> serial{0};
    pipe_ = L"\\\\.\\pipe\\SapGuiStandIn." + std::to_wstring(GetCurrentProcessId()) + L"." + std::to_wstring(++serial);
    std::wstring exe = ServerPath();
    std::wstring cmd = Quote(exe) + L" --fixture " + Quote(path) + L" --pipe " + Quote(pipe_) + L" --parent " +
                       std::to_wstring(GetCurrentProcessId());
    if (!roots.empty()) cmd += L" --roots " + Quote(roots);
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    // CreateProcessW may write into its command line, so it gets a writable, zero-terminated copy
    // rather than cmd's own buffer.
    std::vector<wchar_t> line(cmd.begin(), cmd.end());
    line.push_back(0);
    if (!CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        error_ = L"cannot start " + exe + L" (error " + std::to_wstring(GetLastError()) + L")";
        return false;
    }
    // Only the process handle is kept; the thread handle is not needed afterwards.
    CloseHandle(pi.hThread);
    process_ = pi.hProcess;
    pid_ = pi.dwProcessId;
    exitCode_ = STILL_ACTIVE;

    // Ready once the control channel answers and every registered entry shows
    // in the table (which under Wine can lag, or fail to enumerate while empty).
    DWORD start = GetTickCount();
    std::vector<std::wstring> names;
    for (;;) {
        if (WaitForSingleObject(process_, 0) == WAIT_OBJECT_0) {
            GetExitCodeProcess(process_, &exitCode_);
            error_ = L"the stand-in ended at start with exit code " + std::to_wstring(exitCode_);
            return false;
        }
        // The root list is asked for until the control channel answers, then kept for the rest of
        // the wait.
        if (names.empty()) names = Lines(Command(L"roots"));
        if (!names.empty()) {
            std::map<std::wstring, int> wanted;
            // Names are counted, so a list naming SAPGUI twice waits for two table entries under
            // that name. CountRotEntries gives -1 when the table cannot be read, which is below
            // any wanted count and keeps the loop waiting.
            for (const auto& n : names) ++wanted[n];
            bool all = true;
            for (const auto& w : wanted)
                if (CountRotEntries(w.first) < w.second) all = false;
            if (all) {
                error_.clear();
                return true;
            }
        }
        // Unsigned DWORD subtraction keeps the elapsed time right even when the tick count wraps
        // around.
        if (GetTickCount() - start > timeoutMs) {
            error_ = names.empty() ? L"the stand-in's control channel did not answer in time"
                                   : L"the stand-in's entries did not appear in the running object table in time";
            // A server that never became ready is stopped, by force if it does not end within 5
            // seconds, before failure is reported.
            Stop(5000);
            return false;
        }
        Sleep(50);
    }
}

bool StandInClient::Stop(DWORD timeoutMs) {
    if (!process_) return true;
    // The stop request goes only to a live process; an ended one just has its exit code read.
    if (Running()) Command(L"stop");
    bool clean = WaitForSingleObject(process_, timeoutMs) == WAIT_OBJECT_0;
    // After a forced end the exit code read below is the 1 passed here, unless the process ended
    // on its own first.
    if (!clean) {
        TerminateProcess(process_, 1);
        WaitForSingleObject(process_, 5000);
    }
    GetExitCodeProcess(process_, &exitCode_);
    CloseHandle(process_);
    process_ = nullptr;
    return clean;
}

std::wstring StandInClient::Command(const std::wstring& command) {
    if (pipe_.empty()) return L"";
    HANDLE h = INVALID_HANDLE_VALUE;
    // Between two clients the server makes a new pipe instance: retry briefly.
    for (int i = 0; i < 100 && h == INVALID_HANDLE_VALUE; ++i) {
        h = CreateFileW(pipe_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            // Gives up at once when no server was started or it has ended, instead of retrying for
            // a pipe that cannot appear. If every attempt fails the loop waits at most about 100 ×
            // 100 ms.
            if (!process_ || WaitForSingleObject(process_, 0) == WAIT_OBJECT_0) return L"";
            if (GetLastError() == ERROR_PIPE_BUSY)
                WaitNamedPipeW(pipe_.c_str(), 100);
            else
                Sleep(20);
        }
    }
    if (h == INVALID_HANDLE_VALUE) return L"";
    std::wstring answer;
    // Each command is one message out and one message back on its own connection; a failed write
    // or read gives the same empty string as an unreachable server.
    if (!pipe::WriteMessage(h, command) || !pipe::ReadMessage(h, &answer)) answer.clear();
    CloseHandle(h);
    return answer;
}

StandInClient::Stats StandInClient::GetStats() {
    std::wstring s = Command(L"stats");
    Stats st;
    // Replies that do not start with objects=, including the empty reply of a failed channel,
    // leave every field at -1.
    if (s.compare(0, 8, L"objects=") != 0) return st;
    st.liveObjects = Field(s, L"objects=");
    st.outstandingRefs = Field(s, L"refs=");
    st.rootObjects = Field(s, L"roots=");
    st.calls = Field(s, L"calls=");
    return st;
}

std::vector<std::wstring> StandInClient::CallLog() { return Lines(Command(L"log")); }
// These commands report success only on the exact reply ok; any other reply, such as the error:
// texts the server gives for an unknown session or root, makes them return false.
bool StandInClient::ClearCallLog() { return Command(L"clearlog") == L"ok"; }
std::vector<std::wstring> StandInClient::Highlighted() { return Lines(Command(L"highlight")); }

// Sends close-session <root> <id>, e.g. root 0 and /app/con[0]/ses[0] give close-session 0
// /app/con[0]/ses[0].
bool StandInClient::CloseSession(const std::wstring& sessionId, size_t root) {
    return Command(L"close-session " + std::to_wstring(root) + L" " + sessionId) == L"ok";
}
// The flag travels as 1 or 0 between the root index and the session id, e.g. busy 0 1
// /app/con[0]/ses[0].
bool StandInClient::SetBusy(const std::wstring& sessionId, bool busy, size_t root) {
    return Command(L"busy " + std::to_wstring(root) + (busy ? L" 1 " : L" 0 ") + sessionId) == L"ok";
}
bool StandInClient::RemoveElement(const std::wstring& id, size_t root) {
    return Command(L"remove " + std::to_wstring(root) + L" " + id) == L"ok";
}

int StandInClient::CountRotEntries(const std::wstring& name) {
    // Initialises COM for this call so it can run on a thread not yet set up; only a successful
    // init, including S_FALSE for an already initialised thread, is balanced by CoUninitialize.
    HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    int count = -1;
    IRunningObjectTable* rot = nullptr;
    IEnumMoniker* e = nullptr;
    if (SUCCEEDED(GetRunningObjectTable(0, &rot)) && SUCCEEDED(rot->EnumRunning(&e))) {
        // From here on the table was readable, so no match gives 0 rather than -1.
        count = 0;
        e->Reset();
        IMoniker* m = nullptr;
        std::wstring wanted = Upper(name);
        while (e->Next(1, &m, nullptr) == S_OK) {
            IBindCtx* ctx = nullptr;
            if (SUCCEEDED(CreateBindCtx(0, &ctx))) {
                LPOLESTR dn = nullptr;
                if (SUCCEEDED(m->GetDisplayName(ctx, nullptr, &dn)) && dn) {
                    // Both sides are uppercased, so the name SAPGUI matches a display name written
                    // sapgui.
                    if (Upper(dn) == wanted) ++count;
                    CoTaskMemFree(dn);
                }
                ctx->Release();
            }
            m->Release();
        }
    }
    if (e) e->Release();
    if (rot) rot->Release();
    if (SUCCEEDED(init)) CoUninitialize();
    return count;
}

// Blocks until the program ends or the timeout passes; a program still running at the timeout is
// killed and reported as -1, like one that could not be started.
long StandInClient::RunServer(const std::wstring& arguments, DWORD timeoutMs) {
    std::wstring exe = ServerPath();
    std::wstring cmd = Quote(exe) + L" " + arguments;
    std::vector<wchar_t> line(cmd.begin(), cmd.end());
    line.push_back(0);
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return -1;
    CloseHandle(pi.hThread);
    long code = -1;
    if (WaitForSingleObject(pi.hProcess, timeoutMs) == WAIT_OBJECT_0) {
        DWORD c = 0;
        GetExitCodeProcess(pi.hProcess, &c);
        code = (long)c;
    } else {
        TerminateProcess(pi.hProcess, 1);
    }
    CloseHandle(pi.hProcess);
    return code;
}

} // namespace sapgui_standin
