// The one shape of a worker thread: a plain thread with a stop event. A stop is
// cooperative: the body looks at StopRequested() or waits on StopEvent() beside
// whatever it waits for, and leaves by itself; nothing ends a thread from
// outside, so none leaves a lock or a half-written file behind. The owner joins
// it on close, answering meanwhile what the worker sends to the owner's windows.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>

class Worker {
public:
    using Body = std::function<void()>;

    // Runs `body` on a new thread; nullptr when the thread or its event cannot be made.
    // The thread holds the worker until the body has returned.
    static std::shared_ptr<Worker> Start(Body body);
    // The same in two steps, for a body that needs its worker before it runs:
    // Create makes the stop event (nullptr when it cannot), Run starts the
    // thread once (false when it cannot).
    static std::shared_ptr<Worker> Create();
    bool Run(Body body);
    ~Worker();
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    bool Alive() const;
    DWORD ThreadId() const { return threadId_; }
    HANDLE ThreadHandle() const { return thread_; }

    // From any thread: asks the body to stop; returns at once.
    void RequestStop();
    bool StopRequested() const { return stop_.load(); }
    // The flag behind StopRequested, for code that takes a plain stop flag.
    const std::atomic<bool>* StopFlag() const { return &stop_; }
    HANDLE StopEvent() const { return stopEvent_; }
    // Waits until the thread has ended (or `milliseconds` passed), answering
    // messages sent to the calling thread's windows. True when it has ended;
    // false at once on the worker's own thread.
    bool Join(DWORD milliseconds = INFINITE) const;

    // On the worker's thread: waits without time-out for `handle` or a stop;
    // true when `handle` was signalled.
    bool WaitFor(HANDLE handle) const;

private:
    Worker() = default;
    static DWORD WINAPI ThreadMain(void* self);
    std::weak_ptr<Worker> self_;

    Body body_;
    HANDLE thread_ = nullptr;
    DWORD threadId_ = 0;
    HANDLE stopEvent_ = nullptr;
    std::atomic<bool> stop_{false};
};
