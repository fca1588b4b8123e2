#include "scripts/ScriptWorkers.h"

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

std::shared_ptr<ScriptWorker> ScriptWorker::Start(Body body) {
    std::shared_ptr<ScriptWorker> worker(new ScriptWorker());
    worker->thread_ = Worker::Create();
    if (!worker->thread_) return nullptr;
    // The thread keeps the script worker until the body has returned.
    if (!worker->thread_->Run([worker, body = std::move(body)] { body(*worker); })) return nullptr;
    return worker;
}

void ScriptWorker::RequestStop() {
    thread_->RequestStop();
    if (HWND box = box_.load()) CloseBox(box);
}

bool ScriptWorker::Stop(DWORD milliseconds) {
    RequestStop();
    return thread_->Join(milliseconds);
}

void ScriptWorker::CloseBox(HWND box) {
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(boxStopButton_.load(), BN_CLICKED), 0);
}

LRESULT CALLBACK ScriptWorker::BoxHook(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_ACTIVATE && BoxOwner && !BoxOwner->box_.load()) {
        HWND box = reinterpret_cast<HWND>(wParam);
        BoxOwner->box_.store(box);
        // A stop that came before the box existed has found nothing to close.
        if (BoxOwner->StopRequested()) BoxOwner->CloseBox(box);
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
