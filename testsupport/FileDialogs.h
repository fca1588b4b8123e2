// Answers the program's real file dialogs from a thread of their own while the
// test's thread sits in the dialog, and gives up on the windows nobody answers.
#pragma once

#include "common/Text.h"
#include "testsupport/ProcessWindows.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace test_support {

inline std::wstring WindowText(HWND h) {
    wchar_t text[2048] = L"";
    GetWindowTextW(h, text, 2048);
    return text;
}

// A visible dialog of the standard class with this title, of process `pid`,
// waited for (about 20 s). Tests run side by side: another program's dialog of
// the same title is not ours to answer.
inline HWND WaitForDialog(const wchar_t* title, DWORD pid, const std::atomic<bool>& stop) {
    for (int i = 0; i < 1000 && !stop; ++i, Sleep(20)) {
        for (HWND d : DialogsOf(pid, title))
            if (IsWindowVisible(d)) return d;
    }
    return nullptr;
}

// A visible box owned by `owner`, waited for (about 10 s).
inline HWND WaitForOwnedBox(HWND owner, const std::atomic<bool>& stop) {
    for (int i = 0; i < 500 && !stop; ++i, Sleep(20)) {
        for (HWND w = FindWindowW(L"#32770", nullptr); w; w = FindWindowExW(nullptr, w, L"#32770", nullptr))
            if (w != owner && IsWindowVisible(w) && GetWindow(w, GW_OWNER) == owner) return w;
    }
    return nullptr;
}

constexpr int FileTypeChooser = 0x470; // the filter chooser of the file dialogs

// The name field of the explorer-style dialog, or of the older one.
inline HWND FileNameField(HWND dialog) {
    HWND name = GetDlgItem(dialog, 0x47C);
    return name ? name : GetDlgItem(dialog, 0x480);
}

// The dialogs of this process that nobody answers, for the thread that answers
// them to call on each round: a dialog shown for GiveUpAfterMs, counted from
// its appearance or from the last answer given, whichever came later, is noted
// and closed, so the test's thread gets out of it. Far above what a dialog
// needs to get ready on a busy machine, and well inside a test's limit.
class UnansweredWindows {
public:
    static constexpr DWORD GiveUpAfterMs = 30000;

    // An answer was given: every dialog shown gets the whole while again.
    void answered() {
        for (auto& shown : shownSince_) shown.second = GetTickCount();
    }

    // Closes the dialogs shown too long; those waiting for a window of their
    // own (disabled) come once that one is gone.
    void check() {
        const DWORD now = GetTickCount();
        std::vector<std::pair<HWND, DWORD>> shown;
        for (HWND w : DialogsOf(GetCurrentProcessId())) {
            if (!IsWindowVisible(w)) continue;
            DWORD since = now;
            for (const auto& [h, t] : shownSince_)
                if (h == w) since = t;
            shown.emplace_back(w, since);
            if (now - since < GiveUpAfterMs || !IsWindowEnabled(w)) continue;
            closed_ += "\n  " + describe(w);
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

    // Fails the test with the dialogs closed so far, once.
    void report() {
        if (closed_.empty()) return;
        ADD_FAILURE() << "nobody answered these windows within " << GiveUpAfterMs / 1000
                      << " s, so they were closed:" << closed_;
        closed_.clear();
    }

    // Its title and the text of a message box.
    static std::string describe(HWND w) {
        wchar_t text[2048] = L"";
        GetDlgItemTextW(w, 0xFFFF, text, 2048);
        return "\"" + ToUtf8(TitleOf(w)) + "\"" + (text[0] ? ": \"" + ToUtf8(text) + "\"" : "");
    }

private:
    std::vector<std::pair<HWND, DWORD>> shownSince_;
    std::string closed_;
};

// Answers the file dialog titled `title`: notes the name it proposes and the
// filter it shows, types `path` and presses OK. The question that may follow
// (replace an existing file) is noted and answered with `replaceAnswer` (IDYES,
// IDNO; 0 when none is expected); after IDNO the dialog is cancelled. Only
// this process's dialogs count. Until finished, it gives up on the dialogs
// nobody answers (UnansweredWindows), and the test fails naming them.
class FileDialogAnswer {
public:
    FileDialogAnswer(const wchar_t* title, std::wstring path, int replaceAnswer = 0)
        : thread_([this, title, path, replaceAnswer] { run(title, path, replaceAnswer); }) {}
    ~FileDialogAnswer() { finish(); }
    FileDialogAnswer(const FileDialogAnswer&) = delete;
    FileDialogAnswer& operator=(const FileDialogAnswer&) = delete;
    void finish() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        unanswered_.report();
    }
    bool found_ = false;
    std::wstring proposal_, filter_, question_;

private:
    void run(const wchar_t* title, const std::wstring& path, int replaceAnswer) {
        answer(title, path, replaceAnswer);
        // Whatever is still shown from here on has nobody to answer it.
        for (; !stop_; Sleep(20)) unanswered_.check();
    }

    void answer(const wchar_t* title, const std::wstring& path, int replaceAnswer) {
        HWND dialog = WaitForDialog(title, GetCurrentProcessId(), stop_);
        if (!dialog) return;
        found_ = true;
        // Ready once its name field is there and its filter chooser filled.
        HWND name = nullptr;
        for (int i = 0; i < 500 && !stop_; ++i, Sleep(20)) {
            name = FileNameField(dialog);
            if (name && SendMessageW(GetDlgItem(dialog, FileTypeChooser), CB_GETCOUNT, 0, 0) > 0) break;
        }
        Sleep(300); // the proposal arrives after the controls
        proposal_ = WindowText(name);
        filter_ = WindowText(GetDlgItem(dialog, FileTypeChooser));
        SetWindowTextW(name, path.c_str());
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        if (!replaceAnswer) return;
        HWND box = WaitForOwnedBox(dialog, stop_);
        if (!box) return;
        wchar_t q[1024] = L"";
        GetDlgItemTextW(box, 0xFFFF, q, 1024);
        question_ = q;
        PostMessageW(box, WM_COMMAND, MAKEWPARAM(replaceAnswer, BN_CLICKED), 0);
        if (replaceAnswer != IDNO) return;
        for (int i = 0; i < 500 && !stop_ && IsWindowVisible(box); ++i) Sleep(20);
        Sleep(300); // the dialog takes input again
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    }

    UnansweredWindows unanswered_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace test_support
