// Answers the program's real file dialogs from a thread of their own while the
// test's thread sits in the dialog.
#pragma once

#include "testsupport/ProcessWindows.h"
#include "testsupport/UnansweredWindows.h"

#include <windows.h>

#include <atomic>
#include <string>
#include <thread>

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

// Answers the file dialog titled `title`: notes the name it proposes and the
// filter it shows, types `path` and presses OK. The question that may follow
// (replace an existing file) is noted and answered with `replaceAnswer` (IDYES,
// IDNO; 0 when none is expected); after IDNO the dialog is cancelled. Only
// this process's dialogs count; what nobody answers, the test program's watch
// gives up on (UnansweredWindows.h).
class FileDialogAnswer {
public:
    FileDialogAnswer(const wchar_t* title, std::wstring path, int replaceAnswer = 0)
        : thread_([this, title, path, replaceAnswer] { answer(title, path, replaceAnswer); }) {}
    ~FileDialogAnswer() { finish(); }
    FileDialogAnswer(const FileDialogAnswer&) = delete;
    FileDialogAnswer& operator=(const FileDialogAnswer&) = delete;
    void finish() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    bool found_ = false;
    std::wstring proposal_, filter_, question_;

private:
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
        NoteAnswered();
        if (!replaceAnswer) return;
        HWND box = WaitForOwnedBox(dialog, stop_);
        if (!box) return;
        wchar_t q[1024] = L"";
        GetDlgItemTextW(box, 0xFFFF, q, 1024);
        question_ = q;
        PostMessageW(box, WM_COMMAND, MAKEWPARAM(replaceAnswer, BN_CLICKED), 0);
        NoteAnswered();
        if (replaceAnswer != IDNO) return;
        for (int i = 0; i < 500 && !stop_ && IsWindowVisible(box); ++i) Sleep(20);
        Sleep(300); // the dialog takes input again
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        NoteAnswered();
    }

    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace test_support
