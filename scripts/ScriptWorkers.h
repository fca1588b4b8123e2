// The playback and recording workers, the recorder program they share with
// Stop, and the stop itself.
//
// A worker is ended cooperatively: Stop sets its stop event and closes the
// message box it shows; the worker waits on that event beside whatever it
// waits for, and then leaves without touching the controls again. A thread is
// never ended from outside, so it never leaves a lock or a half-written file.
#pragma once

#include "common/Worker.h"

#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class ScriptWorker {
public:
    using Body = std::function<void(ScriptWorker&)>;

    // Runs `body` on a new thread (a Worker); nullptr when the thread cannot be made.
    static std::shared_ptr<ScriptWorker> Start(Body body);
    ScriptWorker(const ScriptWorker&) = delete;
    ScriptWorker& operator=(const ScriptWorker&) = delete;

    bool Alive() const { return thread_->Alive(); }
    DWORD ThreadId() const { return thread_->ThreadId(); }
    HANDLE ThreadHandle() const { return thread_->ThreadHandle(); }

    // ---- From any thread ----
    // Asks the worker to stop and closes the box it shows; returns at once.
    void RequestStop();
    // RequestStop, then waits until the worker has left, answering what other
    // threads send to this thread's windows meanwhile (a worker may be setting a
    // control). Gives up waiting after `milliseconds`; the worker still leaves
    // at its next check. True when the worker has ended.
    bool Stop(DWORD milliseconds = DefaultStopWait);
    static constexpr DWORD DefaultStopWait = 10000;

    // ---- On the worker's own thread ----
    bool StopRequested() const { return thread_->StopRequested(); }
    // A message box (no owner window) that a stop closes. Returns the button
    // chosen, or 0 when the stop closed it or came before it.
    int ShowBox(const std::wstring& text, const std::wstring& title, UINT flags);
    // Waits without time-out for `handle` or a stop: true when `handle` was signalled.
    bool WaitFor(HANDLE handle) { return thread_->WaitFor(handle); }

private:
    ScriptWorker() = default;
    static LRESULT CALLBACK BoxHook(int code, WPARAM wParam, LPARAM lParam);
    void CloseBox(HWND box);

    std::shared_ptr<Worker> thread_;
    std::atomic<HWND> box_{nullptr};
    std::atomic<WPARAM> boxStopButton_{IDCANCEL};
};

// The recorder program last started, held open until Stop releases it. The
// recording worker hands over a copy of its own process handle, so Stop closing
// this one never pulls the handle the worker waits on from under it; a new
// program replaces (and closes) the one held before.
class RecorderProgramHolder {
public:
    ~RecorderProgramHolder();
    // Keeps a duplicate of `process`; the caller keeps its own handle.
    bool Hold(HANDLE process);
    // Takes over `process` itself (the caller must not close it).
    void Adopt(HANDLE process);
    bool Held() const;
    // Terminates the held process (whether or not it still runs) and releases it.
    // False when none was held.
    bool TerminateAndRelease();

private:
    mutable std::mutex lock_;
    HANDLE process_ = nullptr;
};

// The playback worker last started, the recording worker last started and the
// recorder program. Written on the main thread when a worker starts (and the
// program by the recording worker), read by Stop.
std::shared_ptr<ScriptWorker> RunThread();
std::shared_ptr<ScriptWorker> RecorderThread();
void SetRunThread(std::shared_ptr<ScriptWorker> worker);
void SetRecorderThread(std::shared_ptr<ScriptWorker> worker);
extern RecorderProgramHolder RecorderProgram;

// True while a playback or recording worker is alive: no second one may start then.
bool ScriptWorkerAlive();

// Ends the playback worker, terminates and releases the recorder program, and
// ends the recording worker, in this order. A script host started by playback
// runs on to its own end.
void StopScriptProcess();
