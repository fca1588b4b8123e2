/*
 * Runs one body on a new thread. Create makes the stop event and a weak reference to the worker
 * itself. Run hands the thread a heap-held strong reference, so the worker lives until the body
 * returns even if every owner drops it. ThreadMain releases that reference when the body ends.
 */
#include "common/Worker.h"

#include "common/Wait.h"

std::shared_ptr<Worker> Worker::Create() {
    std::shared_ptr<Worker> worker(new Worker());
    worker->stopEvent_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!worker->stopEvent_) return nullptr;
    // Weak, so the worker does not keep itself alive. Run locks it to make the thread's reference.
    worker->self_ = worker;
    return worker;
}

bool Worker::Run(Body body) {
    std::shared_ptr<Worker> self = self_.lock();
    // A set thread handle makes Run start only once.
    if (thread_ || !self) return false;
    body_ = std::move(body);
    auto* keep = new std::shared_ptr<Worker>(std::move(self));
    thread_ = CreateThread(nullptr, 0, &Worker::ThreadMain, keep, 0, &threadId_);
    if (!thread_) {
        // The thread never got the reference, so it is released here.
        delete keep;
        body_ = nullptr;
        return false;
    }
    return true;
}

std::shared_ptr<Worker> Worker::Start(Body body) {
    std::shared_ptr<Worker> worker = Create();
    if (!worker || !worker->Run(std::move(body))) return nullptr;
    return worker;
}

Worker::~Worker() {
    if (thread_) CloseHandle(thread_);
    if (stopEvent_) CloseHandle(stopEvent_);
}

DWORD WINAPI Worker::ThreadMain(void* param) {
    std::unique_ptr<std::shared_ptr<Worker>> keep(static_cast<std::shared_ptr<Worker>*>(param));
    Worker& self = **keep;
    self.body_();
    self.body_ = nullptr; // what the body captured goes with the thread
    return 0;
}

bool Worker::Alive() const { return thread_ && WaitForSingleObject(thread_, 0) == WAIT_TIMEOUT; }

void Worker::RequestStop() {
    // The flag is set before the event, so a body woken by the event already sees StopRequested()
    // true.
    stop_.store(true);
    SetEvent(stopEvent_);
}

bool Worker::Join(DWORD milliseconds) const {
    // Waiting on its own thread handle from the worker's thread would never end.
    if (!thread_ || GetCurrentThreadId() == threadId_) return false;
    return WaitPumping(thread_, milliseconds) == WAIT_OBJECT_0;
}

bool Worker::WaitFor(HANDLE handle) const {
    if (StopRequested()) return false;
    HANDLE handles[2] = {stopEvent_, handle};
    // The stop event is first in the array, so when both handles are signalled the stop wins and
    // the result is false.
    return WaitForMultipleObjects(2, handles, FALSE, INFINITE) == WAIT_OBJECT_0 + 1;
}
