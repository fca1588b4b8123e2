// A thread a case starts and waits for within a bound: where it runs a call of
// the program under test, a hang of that call fails the case by the name of the
// wait instead of holding the test program until its limit.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace test_support {

// Far above what one call of the program needs on a busy machine, emulated
// 32-bit runs included, and well inside a test's limit.
constexpr DWORD ThreadEndsWithinMs = 60000;

// Runs `body` on a thread of its own. A thread that has not ended by the
// deadline is left running, and so is one never waited for: the case goes on
// or returns meanwhile, so what the body uses must be its own (captured by
// value, or held by a shared_ptr it co-owns). Nothing ends it from outside.
class BoundedThread {
public:
    explicit BoundedThread(std::function<void()> body) {
        auto* own = new std::function<void()>(std::move(body));
        handle_ = CreateThread(nullptr, 0, &BoundedThread::Run, own, 0, nullptr);
        if (!handle_) {
            delete own;
            ADD_FAILURE() << "no thread could be started: " << GetLastError();
        }
    }
    ~BoundedThread() {
        if (handle_) CloseHandle(handle_);
    }
    BoundedThread(BoundedThread&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    BoundedThread(const BoundedThread&) = delete;
    BoundedThread& operator=(const BoundedThread&) = delete;
    BoundedThread& operator=(BoundedThread&&) = delete;

    // Waits up to `ms` for the thread's end, serving no messages (as a join
    // does); true when it ended. Otherwise the running case fails at the
    // caller's line with "<what> did not end within N s".
    bool Joined(const std::string& what, DWORD ms = ThreadEndsWithinMs, const char* file = __builtin_FILE(),
                int line = __builtin_LINE()) {
        if (handle_ && WaitForSingleObject(handle_, ms) == WAIT_OBJECT_0) return true;
        ADD_FAILURE_AT(file, line) << what << " did not end within " << ms / 1000 << " s";
        return false;
    }

private:
    static DWORD WINAPI Run(void* param) {
        std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(param));
        (*body)();
        return 0;
    }
    HANDLE handle_ = nullptr;
};

} // namespace test_support
