// SapGuiStandIn.exe: serves a fixture's root objects in the running object
// table as "SAPGUI" and/or "SAPGUISERVER" until told to stop.
//
//   SapGuiStandIn.exe --fixture <file.xml> [--roots SAPGUI,SAPGUISERVER]
//                     [--pipe \\.\pipe\<name>] [--parent <pid>]
//   SapGuiStandIn.exe --register | --unregister
//   SapGuiStandIn.exe --control \\.\pipe\<name> <command...>
#include "standin/sapgui/Pipe.h"
#include "standin/sapgui/StandIn.h"

#include <objbase.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

using namespace sapgui_standin;

namespace {

// WM_APP + 1 is in the range kept for an application's own messages, so no system message reaches
// ControlProc with this value.
const UINT kControlMessage = WM_APP + 1;

struct Request {
    std::wstring command, answer;
};

// Shared by the main thread, the pipe thread and the parent thread; window and pipeName are set
// before either thread starts.
struct Server {
    std::shared_ptr<Model> model;
    // Same order as the entries in wmain; counted to pick moniker instances and joined for the
    // "roots" command.
    std::vector<std::wstring> registered; // names of the entries in the table
    HWND window = nullptr;
    std::wstring pipeName;
    DWORD parentPid = 0;
} g;

// Runs on the main thread, because a message sent to a window is handled by the window's thread.
// lp points at the pipe thread's Request, which the sender keeps while it waits.
LRESULT CALLBACK ControlProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == kControlMessage) {
        auto* r = reinterpret_cast<Request*>(lp);
        if (r->command == L"stop") {
            r->answer = L"ok";
            // GetMessageW then returns 0 and wmain leaves its loop and goes to cleanup.
            PostQuitMessage(0);
        } else if (r->command == L"roots") {
            // Joins the names with newlines, e.g. "SAPGUI\nSAPGUISERVER"; the answer is empty when
            // nothing is registered.
            for (size_t i = 0; i < g.registered.size(); ++i) r->answer += (i ? L"\n" : L"") + g.registered[i];
        } else {
            r->answer = ExecuteControlCommand(*g.model, r->command);
        }
        return 1;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

// Control channel: requests are carried over to the main thread, which owns
// the model and the objects.
DWORD WINAPI PipeThread(void*) {
    // Each pass creates one pipe instance and serves one client until it disconnects or a write
    // fails, so clients are served one after another.
    for (;;) {
        HANDLE h =
            CreateNamedPipeW(g.pipeName.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT,
                             PIPE_UNLIMITED_INSTANCES, 1 << 16, 1 << 16, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            fwprintf(stderr, L"SapGuiStandIn: cannot create the pipe %ls (error %lu)\n", g.pipeName.c_str(),
                     GetLastError());
            return 1;
        }
        // ERROR_PIPE_CONNECTED means the client connected between create and connect, which still
        // counts as a connection.
        if (ConnectNamedPipe(h, nullptr) || GetLastError() == ERROR_PIPE_CONNECTED) {
            Request r;
            while (pipe::ReadMessage(h, &r.command)) {
                r.answer.clear();
                DWORD_PTR done = 0;
                // After 30 seconds without an answer from the main thread, the client gets this
                // error text instead of waiting forever.
                if (!SendMessageTimeoutW(g.window, kControlMessage, 0, reinterpret_cast<LPARAM>(&r), SMTO_NORMAL, 30000,
                                         &done))
                    r.answer = L"error: the server does not answer";
                if (!pipe::WriteMessage(h, r.answer)) break;
            }
            // Lets the client read the last answer before the disconnect discards unread data.
            FlushFileBuffers(h);
            DisconnectNamedPipe(h);
        }
        CloseHandle(h);
    }
}

// Ends the server when the process that started it is gone, so that no
// stand-in outlives an aborted test run.
DWORD WINAPI ParentThread(void*) {
    HANDLE p = OpenProcess(SYNCHRONIZE, FALSE, g.parentPid);
    // If the process cannot be opened, the thread ends and the server keeps running until it is
    // stopped.
    if (!p) return 0;
    WaitForSingleObject(p, INFINITE);
    CloseHandle(p);
    // Posted, so it lands in the main loop, which breaks on it and runs the same cleanup as
    // "stop".
    PostMessageW(g.window, WM_CLOSE, 0, 0);
    return 0;
}

// Exit codes: 2 for usage or no selected root, 3 for fixture, 4 for registry or table, 5 for COM,
// 6 for control.
int Usage() {
    fwprintf(stderr, L"usage: SapGuiStandIn.exe --fixture <file.xml> [--roots SAPGUI,SAPGUISERVER] [--pipe <name>] "
                     L"[--parent <pid>]\n"
                     L"       SapGuiStandIn.exe --register | --unregister\n"
                     L"       SapGuiStandIn.exe --control <pipe> <command...>\n");
    return 2;
}

// The table finds an object by moniker, so equal monikers would all bind the
// first entry. Later entries of the same name get monikers of other kinds that
// show the same display name: an item moniker, then composites of two items.
HRESULT MakeMoniker(const std::wstring& name, int instance, IMoniker** out) {
    // For "SAPGUI", instance 0 gets a file moniker and 1 an item moniker. Instance 2 composes
    // "S"+"APGUI" and instance 3 "SA"+"PGUI", so each split differs. From instance 6 on, it uses a
    // single item moniker again.
    if (instance == 0) return CreateFileMoniker(name.c_str(), out);
    if (instance == 1 || (size_t)instance >= name.size()) return CreateItemMoniker(L"", name.c_str(), out);
    IMoniker *left = nullptr, *right = nullptr;
    HRESULT hr = CreateItemMoniker(L"", name.substr(0, instance - 1).c_str(), &left);
    if (SUCCEEDED(hr)) hr = CreateItemMoniker(L"", name.substr(instance - 1).c_str(), &right);
    if (SUCCEEDED(hr)) hr = CreateGenericComposite(left, right, out);
    if (left) left->Release();
    if (right) right->Release();
    return hr;
}

bool Selected(const std::wstring& roots, const std::wstring& name) {
    // Without --roots every root is served.
    if (roots.empty()) return true;
    // Wrapping in commas matches whole names only: ",SAPGUI,SAPGUISERVER," contains ",SAPGUI," but
    // not ",SAP,". Spaces are not trimmed.
    std::wstring list = L"," + roots + L",";
    return list.find(L"," + name + L",") != std::wstring::npos;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    std::wstring fixture, roots;
    bool doRegister = false, doUnregister = false;
    g.pipeName = L"\\\\.\\pipe\\SapGuiStandIn." + std::to_wstring(GetCurrentProcessId());
    // Needs a pipe name and at least one command word; the words from argv[3] on are joined with
    // single spaces.
    if (argc >= 4 && std::wstring(argv[1]) == L"--control") {
        // Sends one control command to a running stand-in and prints the answer.
        std::wstring command;
        for (int i = 3; i < argc; ++i) command += (i > 3 ? L" " : L"") + std::wstring(argv[i]);
        HANDLE h = CreateFileW(argv[2], GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        std::wstring answer;
        bool ok = h != INVALID_HANDLE_VALUE && pipe::WriteMessage(h, command) && pipe::ReadMessage(h, &answer);
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
        if (!ok) {
            fwprintf(stderr, L"SapGuiStandIn: no stand-in answers on %ls\n", argv[2]);
            return 6;
        }
        wprintf(L"%ls\n", answer.c_str());
        // Exit 1 when the answer starts with "error:", otherwise 0.
        return answer.compare(0, 6, L"error:") == 0 ? 1 : 0;
    }
    for (int i = 1; i < argc; ++i) {
        std::wstring a = argv[i];
        bool more = i + 1 < argc;
        // An option that needs a value matches only when one follows; otherwise it falls through
        // to Usage.
        if (a == L"--fixture" && more)
            fixture = argv[++i];
        else if (a == L"--roots" && more)
            roots = argv[++i];
        else if (a == L"--pipe" && more)
            g.pipeName = argv[++i];
        else if (a == L"--parent" && more)
            g.parentPid = wcstoul(argv[++i], nullptr, 10);
        else if (a == L"--register")
            doRegister = true;
        else if (a == L"--unregister")
            doUnregister = true;
        else
            return Usage();
    }
    if (doRegister || doUnregister) {
        // Runs without a fixture. When both flags are given, removal wins.
        HRESULT hr = RegisterProgIds(doUnregister);
        if (FAILED(hr)) fwprintf(stderr, L"SapGuiStandIn: registry update failed (0x%08lX)\n", (unsigned long)hr);
        return FAILED(hr) ? 4 : 0;
    }
    if (fixture.empty()) return Usage();

    FixtureError error;
    g.model = LoadFixtureFile(fixture, &error);
    if (!g.model) {
        fwprintf(stderr, L"SapGuiStandIn: %ls\n", error.Text().c_str());
        return 3;
    }

    // Objects registered from this apartment get their calls through this thread's message loop,
    // which is why wmain pumps messages.
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 5;
    WNDCLASSW wc = {};
    wc.lpfnWndProc = ControlProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"SapGuiStandInControl";
    RegisterClassW(&wc);
    // A message-only window: never shown, it only receives the control messages.
    g.window = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);

    int status = 0;
    IRunningObjectTable* rot = nullptr;
    std::vector<std::pair<IDispatch*, DWORD>> entries;
    if (FAILED(GetRunningObjectTable(0, &rot))) {
        fwprintf(stderr, L"SapGuiStandIn: no running object table\n");
        status = 4;
    }
    // Stops at the first failure; entries already registered are still revoked in the cleanup
    // below.
    for (size_t i = 0; rot && status == 0 && i < g.model->roots.size(); ++i) {
        const std::wstring& name = g.model->roots[i].name;
        if (!Selected(roots, name)) continue;
        IDispatch* root = nullptr;
        IMoniker* moniker = nullptr;
        DWORD cookie = 0;
        HRESULT hr = CreateRootObject(g.model, i, &root);
        // Earlier entries of the same name set the instance, e.g. a third "SAPGUI" gets 2.
        int instance = (int)std::count(g.registered.begin(), g.registered.end(), name);
        if (SUCCEEDED(hr)) hr = MakeMoniker(name, instance, &moniker);
        // With this flag the table keeps its own reference on the root.
        if (SUCCEEDED(hr)) hr = rot->Register(ROTFLAGS_REGISTRATIONKEEPSALIVE, root, moniker, &cookie);
        if (moniker) moniker->Release();
        if (FAILED(hr)) {
            fwprintf(stderr, L"SapGuiStandIn: cannot register %ls (0x%08lX)\n", name.c_str(), (unsigned long)hr);
            if (root) root->Release();
            status = 4;
            break;
        }
        // The reference from CreateRootObject is kept here until cleanup.
        entries.push_back({root, cookie});
        g.registered.push_back(name);
    }
    if (status == 0 && entries.empty()) {
        fwprintf(stderr, L"SapGuiStandIn: the fixture has no root among \"%ls\"\n", roots.c_str());
        status = 2;
    }

    if (status == 0) {
        // Started only after the window and the entries exist, since both threads use g.window.
        // The handles are closed at once and the threads run until the process ends.
        CloseHandle(CreateThread(nullptr, 0, PipeThread, nullptr, 0, nullptr));
        if (g.parentPid) CloseHandle(CreateThread(nullptr, 0, ParentThread, nullptr, 0, nullptr));
        wprintf(L"SapGuiStandIn: serving %u entries, control pipe %ls\n", (unsigned)entries.size(), g.pipeName.c_str());
        // Flushed so a parent reading stdout through a pipe sees the line at once.
        fflush(stdout);
        MSG msg;
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
            // Caught before dispatch, so DefWindowProc never destroys the window before cleanup.
            if (msg.hwnd == g.window && msg.message == WM_CLOSE) break;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }

    // Runs for every status, after the loop or after a failed registration.
    for (auto& e : entries) {
        rot->Revoke(e.second);
        // Clients that still hold proxies get an error instead of keeping the objects alive.
        CoDisconnectObject(e.first, 0);
        e.first->Release();
    }
    if (rot) rot->Release();
    DestroyWindow(g.window);
    // Frees the model, which holds the type library and type information, before COM is
    // uninitialized.
    g.model.reset();
    CoUninitialize();
    return status;
}
