// Built into every test program: while its tests run, a thread of its own gives
// up on the dialogs of this process that nobody answers, and the case that was
// running fails naming them. So no box that a test did not expect holds it until
// its limit, wherever the test thread waits: in the program's event loop, in a
// handler it calls directly, or in a dialog another thread stopped answering.
// And no box a case leaves behind is blamed on another: whatever is still shown
// when a case ends fails that case.
#include "testsupport/UnansweredWindows.h"

#include "common/Text.h"
#include "testsupport/ProcessWindows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace test_support {
namespace {

bool Has(const std::vector<HWND>& list, HWND w) { return std::find(list.begin(), list.end(), w) != list.end(); }

// The visible dialogs of this process.
std::vector<HWND> ShownDialogs() {
    std::vector<HWND> shown;
    for (HWND w : DialogsOf(GetCurrentProcessId()))
        if (IsWindowVisible(w)) shown.push_back(w);
    return shown;
}

// Closes a dialog as its Cancel, No or OK button would, whichever it has.
void PressClose(HWND w) {
    int button = IDCANCEL;
    for (int b : {IDCANCEL, IDNO, IDOK})
        if (GetDlgItem(w, b)) {
            button = b;
            break;
        }
    PostMessageW(w, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
}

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

    // What was given up on since the last call.
    std::string takeClosed() {
        std::lock_guard<std::mutex> g(mutex_);
        return std::exchange(closed_, std::string());
    }

    // On the thread that runs the cases, when one has ended: the dialogs that no
    // failure named yet, those not shown yet among them (a box whose thread is
    // still making it), and those they bring up while they close.
    // Each is closed, and waited for while this thread answers what their threads
    // send it (closing a box activates its owner, which may be this thread's).
    std::string closeLeftOpen() {
        std::string text;
        std::vector<HWND> mine, pressed;
        const DWORD start = GetTickCount();
        for (;;) {
            bool open = false;
            {
                std::lock_guard<std::mutex> g(mutex_);
                forgetGone();
                for (HWND w : DialogsOf(GetCurrentProcessId())) {
                    if (Has(named_, w) && !Has(mine, w)) continue; // another case's, named there
                    open = true;
                    if (!Has(mine, w)) {
                        mine.push_back(w);
                        named_.push_back(w);
                        text += "\n  " + DescribeWindow(w);
                    }
                    // One waiting for a window of its own (disabled) is closed once that one is gone.
                    if (!Has(pressed, w) && IsWindowEnabled(w)) {
                        PressClose(w);
                        pressed.push_back(w);
                    }
                }
            }
            if (!open) return text;
            if (GetTickCount() - start >= LeftOpenClosesWithinMs)
                return text + "\n  (still shown " + std::to_string(LeftOpenClosesWithinMs / 1000) +
                       " s after they were closed)";
            MSG msg;
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_SENDMESSAGE);
            PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        }
    }

private:
    // Closes the windows shown too long; those waiting for a window of their
    // own (disabled) come once that one is gone. Each is named once.
    void check() {
        std::lock_guard<std::mutex> g(mutex_);
        const DWORD now = GetTickCount();
        std::vector<std::pair<HWND, DWORD>> shown;
        for (HWND w : ShownDialogs()) {
            DWORD since = now;
            for (const auto& [h, t] : shownSince_)
                if (h == w) since = t;
            shown.emplace_back(w, since);
            if (now - since < GiveUpAfterMs || !IsWindowEnabled(w)) continue;
            if (!Has(named_, w)) {
                named_.push_back(w);
                closed_ += "\n  " + DescribeWindow(w);
            }
            PressClose(w);
            shown.back().second = now; // pressed again only after another while
        }
        shownSince_ = std::move(shown);
    }

    // Windows gone are forgotten: their handles may come again.
    void forgetGone() {
        named_.erase(std::remove_if(named_.begin(), named_.end(), [](HWND w) { return !IsWindow(w); }), named_.end());
    }

    std::mutex mutex_;
    std::vector<std::pair<HWND, DWORD>> shownSince_;
    std::vector<HWND> named_; // named in a failure already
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

// Fails what runs now (a case, or the test program) for the windows it left.
void ReportWindows(const char* when) {
    // Left open first: a window given up on meanwhile is then taken with the others.
    const std::string left = watch().closeLeftOpen();
    const std::string closed = watch().takeClosed();
    if (!closed.empty())
        ADD_FAILURE() << "nobody answered these windows within " << GiveUpAfterMs / 1000
                      << " s, so they were closed:" << closed;
    if (!left.empty()) ADD_FAILURE() << "these windows were still open " << when << ", so they were closed:" << left;
}

class WatchListener : public ::testing::EmptyTestEventListener {
    void OnTestProgramStart(const ::testing::UnitTest&) override { watch().start(); }
    void OnTestProgramEnd(const ::testing::UnitTest&) override { watch().stop(); }
    // Before the printer's end of the case: the case is still the running one.
    void OnTestEnd(const ::testing::TestInfo&) override { ReportWindows("when the case ended"); }
    // Before the printer's summary, after the environments' tear-down: a failure
    // here fails the test program.
    void OnTestIterationEnd(const ::testing::UnitTest&, int) override { ReportWindows("after the last case"); }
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

std::string NameOf(HWND w) {
    if (!w) return "no window";
    wchar_t cls[64] = L"";
    GetClassNameW(w, cls, 64);
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    return DescribeWindow(w) + " (class " + ToUtf8(cls) + ", process " + std::to_string(pid) + ")";
}

} // namespace test_support
