// Helpers that tests of every folder share: COM per thread, narrow text for
// messages, waits for a condition while the thread's windows are served, and a
// watcher that answers message boxes.
#pragma once

#include "testsupport/ProcessWindows.h"
#include "testsupport/UnansweredWindows.h"

#include <windows.h>
#include <objbase.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace test_support {

// COM in a single-threaded apartment for the life of the object.
struct ComInit {
    ComInit() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
    ~ComInit() { CoUninitialize(); }
    ComInit(const ComInit&) = delete;
    ComInit& operator=(const ComInit&) = delete;
};

// ASCII for test messages; other characters become "?".
inline std::string Narrow(const std::wstring& w) {
    std::string s;
    for (wchar_t c : w) s += c < 128 ? static_cast<char>(c) : '?';
    return s;
}

// Serves this thread's messages until `done` holds or `ms` have passed; true when it held.
inline bool WaitFor(const std::function<bool()>& done, DWORD ms = 5000) {
    const DWORD start = GetTickCount();
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (done()) return true;
        if (GetTickCount() - start >= ms) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

// Waits up to `ms` for a process to end; true when it did. Otherwise it is
// terminated here, so no case leaves it running.
inline bool EndedWithin(HANDLE process, DWORD ms) {
    if (WaitForSingleObject(process, ms) == WAIT_OBJECT_0) return true;
    TerminateProcess(process, 99);
    WaitForSingleObject(process, INFINITE); // terminated: it ends
    return false;
}

// Watches for dialog boxes of a title from its own thread, notes each box's
// text and closes it with the given button. Only boxes of one process count,
// this one unless told another: tests run side by side, and each one's boxes
// are its own. Boxes of other titles are left to the test program's watch
// (UnansweredWindows.h).
class BoxWatcher {
public:
    explicit BoxWatcher(const std::wstring& title, int button = IDOK) : title_(title), button_(button) {
        thread_ = std::thread([this] { Run(); });
    }
    // Boxes of this process from now on (a child's, say) instead.
    void WatchProcess(DWORD process) { process_ = process; }
    ~BoxWatcher() {
        stop_ = true;
        thread_.join();
    }
    BoxWatcher(const BoxWatcher&) = delete;
    BoxWatcher& operator=(const BoxWatcher&) = delete;
    std::vector<std::wstring> Texts() {
        std::lock_guard<std::mutex> g(mutex_);
        return texts_;
    }
    // The window that owned each box.
    std::vector<HWND> Owners() {
        std::lock_guard<std::mutex> g(mutex_);
        return owners_;
    }
    // Called with the box before it is closed (e.g. to type into it).
    std::function<void(HWND)> beforeClose;

private:
    void Run() {
        while (!stop_) {
            for (HWND box : DialogsOf(process_, title_.c_str())) {
                if (!IsWindowVisible(box)) continue;
                wchar_t text[4096] = L"";
                GetDlgItemTextW(box, 0xFFFF, text, 4096);
                {
                    std::lock_guard<std::mutex> g(mutex_);
                    texts_.push_back(text);
                    owners_.push_back(GetWindow(box, GW_OWNER));
                }
                if (beforeClose) beforeClose(box);
                PostMessageW(box, WM_COMMAND, MAKEWPARAM(button_, BN_CLICKED), 0);
                NoteAnswered();
                for (int i = 0; i < 200 && IsWindow(box); ++i) Sleep(10);
                break; // the list is taken again
            }
            Sleep(20);
        }
    }
    std::wstring title_;
    int button_;
    std::atomic<DWORD> process_{GetCurrentProcessId()};
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<std::wstring> texts_;
    std::vector<HWND> owners_;
    std::thread thread_;
};

} // namespace test_support
