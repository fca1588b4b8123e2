// Built into every test program: while its tests run, a thread of its own gives
// up on the dialogs of this process that nobody answers, and the case that was
// running fails naming them. So no box that a test did not expect holds it until
// its limit, wherever the test thread waits: in the program's event loop, in a
// handler it calls directly, or in a dialog another thread stopped answering.
#include "testsupport/UnansweredWindows.h"

#include "common/Text.h"
#include "testsupport/ProcessWindows.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace test_support {
namespace {

class Watch {
public:
    void start() {
        stop_ = false;
        thread_ = std::thread([this] {
            for (; !stop_; Sleep(20)) check();
        });
    }

    // Each round is a few calls that never wait for another thread, so the
    // thread ends within one.
    void stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }

    void answered() {
        std::lock_guard<std::mutex> g(mutex_);
        for (auto& shown : shownSince_) shown.second = GetTickCount();
    }

    // What was closed since the last call.
    std::string takeClosed() {
        std::lock_guard<std::mutex> g(mutex_);
        return std::exchange(closed_, std::string());
    }

private:
    // Closes the windows shown too long; those waiting for a window of their
    // own (disabled) come once that one is gone.
    void check() {
        std::lock_guard<std::mutex> g(mutex_);
        const DWORD now = GetTickCount();
        std::vector<std::pair<HWND, DWORD>> shown;
        for (HWND w : DialogsOf(GetCurrentProcessId())) {
            if (!IsWindowVisible(w)) continue;
            DWORD since = now;
            for (const auto& [h, t] : shownSince_)
                if (h == w) since = t;
            shown.emplace_back(w, since);
            if (now - since < GiveUpAfterMs || !IsWindowEnabled(w)) continue;
            closed_ += "\n  " + DescribeWindow(w);
            int button = IDCANCEL;
            for (int b : {IDCANCEL, IDNO, IDOK})
                if (GetDlgItem(w, b)) {
                    button = b;
                    break;
                }
            PostMessageW(w, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
            shown.back().second = now; // pressed again only after another while
        }
        shownSince_ = std::move(shown);
    }

    std::mutex mutex_;
    std::vector<std::pair<HWND, DWORD>> shownSince_;
    std::string closed_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Left to the end of the process: a test that ends the program early must not
// meet a watch that is destroyed while it runs.
Watch& watch() {
    static Watch* w = new Watch;
    return *w;
}

class WatchListener : public ::testing::EmptyTestEventListener {
    void OnTestProgramStart(const ::testing::UnitTest&) override { watch().start(); }
    void OnTestProgramEnd(const ::testing::UnitTest&) override { watch().stop(); }
    // Before the printer's end of the case: the case is still the running one.
    void OnTestEnd(const ::testing::TestInfo&) override {
        const std::string closed = watch().takeClosed();
        if (!closed.empty())
            ADD_FAILURE() << "nobody answered these windows within " << GiveUpAfterMs / 1000
                          << " s, so they were closed:" << closed;
    }
};

// Registered before the tests start, as gtest's own main has no place for it.
[[maybe_unused]] const bool registered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new WatchListener);
    return true;
}();

} // namespace

void NoteAnswered() { watch().answered(); }

std::string DescribeWindow(HWND w) {
    const std::wstring text = TitleOf(GetDlgItem(w, 0xFFFF));
    return "\"" + ToUtf8(TitleOf(w)) + "\"" + (text.empty() ? "" : ": \"" + ToUtf8(text) + "\"");
}

} // namespace test_support
