#include "scripts/ScriptWorkers.h"

#include "gui/Gui.h"

#include <utility>

namespace {

// The worker whose box the hook on this thread reports. A plain pointer: nothing
// to destroy at thread exit.
thread_local ScriptWorker* BoxOwner = nullptr;

std::mutex WorkersLock;
std::shared_ptr<ScriptWorker> LastPlaybackWorker, LastRecordingWorker;

bool IsAlive(const std::shared_ptr<ScriptWorker>& worker) { return worker && worker->Alive(); }

} // namespace

RecorderProgramHolder RecorderProgram;

// ---- ScriptWorker -------------------------------------------------------------

ScriptWorker::ScriptWorker() { stopEvent_ = CreateEventW(nullptr, TRUE, FALSE, nullptr); }

ScriptWorker::~ScriptWorker() {
    if (thread_) CloseHandle(thread_);
    if (stopEvent_) CloseHandle(stopEvent_);
}

std::shared_ptr<ScriptWorker> ScriptWorker::Start(Body body) {
    std::shared_ptr<ScriptWorker> worker(new ScriptWorker());
    if (!worker->stopEvent_) return nullptr;
    worker->body_ = std::move(body);
    // The thread keeps its own reference until it ends.
    auto* keep = new std::shared_ptr<ScriptWorker>(worker);
    worker->thread_ = CreateThread(nullptr, 0, &ScriptWorker::ThreadMain, keep, 0, &worker->threadId_);
    if (!worker->thread_) {
        delete keep;
        return nullptr;
    }
    return worker;
}

DWORD WINAPI ScriptWorker::ThreadMain(void* param) {
    std::unique_ptr<std::shared_ptr<ScriptWorker>> keep(static_cast<std::shared_ptr<ScriptWorker>*>(param));
    ScriptWorker& self = **keep;
    self.body_(self);
    self.body_ = nullptr; // what the body captured goes with the thread
    return 0;
}

bool ScriptWorker::Alive() const { return thread_ && WaitForSingleObject(thread_, 0) == WAIT_TIMEOUT; }

void ScriptWorker::RequestStop() {
    stop_.store(true);
    SetEvent(stopEvent_);
    if (HWND box = box_.load()) CloseBox(box);
}

bool ScriptWorker::Stop(DWORD milliseconds) {
    RequestStop();
    if (!thread_ || GetCurrentThreadId() == threadId_) return false;
    return gui::WaitPumping(thread_, milliseconds) == WAIT_OBJECT_0;
}

void ScriptWorker::CloseBox(HWND box) {
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(boxStopButton_.load(), BN_CLICKED), 0);
}

LRESULT CALLBACK ScriptWorker::BoxHook(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_ACTIVATE && BoxOwner && !BoxOwner->box_.load()) {
        HWND box = reinterpret_cast<HWND>(wParam);
        BoxOwner->box_.store(box);
        // A stop that came before the box existed has found nothing to close.
        if (BoxOwner->stop_.load()) BoxOwner->CloseBox(box);
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

int ScriptWorker::ShowBox(const std::wstring& text, const std::wstring& title, UINT flags) {
    if (StopRequested()) return 0;
    const UINT buttons = flags & MB_TYPEMASK;
    // The button that answers the box when a stop closes it: the refusing one.
    boxStopButton_.store(buttons == MB_YESNO || buttons == MB_YESNOCANCEL ? IDNO : buttons == MB_OK ? IDOK : IDCANCEL);
    BoxOwner = this;
    HHOOK hook = SetWindowsHookExW(WH_CBT, &ScriptWorker::BoxHook, nullptr, GetCurrentThreadId());
    int answer = MessageBoxW(nullptr, text.c_str(), title.c_str(), flags);
    if (hook) UnhookWindowsHookEx(hook);
    box_.store(nullptr);
    BoxOwner = nullptr;
    return StopRequested() ? 0 : answer;
}

bool ScriptWorker::WaitFor(HANDLE handle) {
    if (StopRequested()) return false;
    HANDLE handles[2] = {stopEvent_, handle};
    return WaitForMultipleObjects(2, handles, FALSE, INFINITE) == WAIT_OBJECT_0 + 1;
}

// ---- RecorderProgramHolder --------------------------------------------------------

RecorderProgramHolder::~RecorderProgramHolder() {
    if (process_) CloseHandle(process_);
}

bool RecorderProgramHolder::Hold(HANDLE process) {
    HANDLE copy = nullptr;
    if (!process ||
        !DuplicateHandle(GetCurrentProcess(), process, GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS))
        return false;
    Adopt(copy);
    return true;
}

void RecorderProgramHolder::Adopt(HANDLE process) {
    std::lock_guard<std::mutex> guard(lock_);
    if (process_) CloseHandle(process_);
    process_ = process;
}

bool RecorderProgramHolder::Held() const {
    std::lock_guard<std::mutex> guard(lock_);
    return process_ != nullptr;
}

bool RecorderProgramHolder::TerminateAndRelease() {
    HANDLE process;
    {
        std::lock_guard<std::mutex> guard(lock_);
        process = std::exchange(process_, nullptr);
    }
    if (!process) return false;
    TerminateProcess(process, 0);
    CloseHandle(process);
    return true;
}

// ---- The workers of this process ------------------------------------------------------

std::shared_ptr<ScriptWorker> RunThread() {
    std::lock_guard<std::mutex> guard(WorkersLock);
    return LastPlaybackWorker;
}

std::shared_ptr<ScriptWorker> RecorderThread() {
    std::lock_guard<std::mutex> guard(WorkersLock);
    return LastRecordingWorker;
}

void SetRunThread(std::shared_ptr<ScriptWorker> worker) {
    std::lock_guard<std::mutex> guard(WorkersLock);
    LastPlaybackWorker = std::move(worker);
}

void SetRecorderThread(std::shared_ptr<ScriptWorker> worker) {
    std::lock_guard<std::mutex> guard(WorkersLock);
    LastRecordingWorker = std::move(worker);
}

bool ScriptWorkerAlive() { return IsAlive(RunThread()) || IsAlive(RecorderThread()); }

void StopScriptProcess() {
    if (auto worker = RunThread(); IsAlive(worker)) worker->Stop();
    // The recording worker learns of the stop before its program ends, so the
    // program's end does not run the worker's own end step.
    auto recording = RecorderThread();
    if (IsAlive(recording)) recording->RequestStop();
    RecorderProgram.TerminateAndRelease();
    if (IsAlive(recording)) recording->Stop();
}
