// Shared pieces of the playback and scan tests: a Recorder page without a
// window, the stand-in script host's log, the worker's message boxes, and
// waiting for conditions.
#pragma once

#include "scripts/Playback.h"
#include "testsupport/StandInLogs.h"
#include "testsupport/TestFolder.h"
#include "scripts/ScriptWorkers.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace playback_test {

// A build path handed over with forward slashes, as Windows sees it.
inline std::wstring WindowsPath(std::wstring path) {
    for (auto& c : path)
        if (c == L'/') c = L'\\';
    return path;
}

inline std::wstring HostExe() { return WindowsPath(SCRIPTHOST_EXE); }

// Gives every language whose host a setting names the program `host`.
inline void SetSettingHosts(ScriptSettings& settings, const std::wstring& host) {
    for (const LanguageInfo& row : LanguageTable)
        if (row.runHostKind == RunHostKind::Setting) settings.host[static_cast<std::size_t>(row.language)] = host;
}
inline std::wstring& HostOf(ScriptSettings& settings, ScriptLanguage language) {
    return settings.host[static_cast<std::size_t>(language)];
}
inline std::wstring AmsiDll() { return WindowsPath(AMSI_DLL); }

// Waits until `done` holds; false after a generous guard time (a hang, not a slow run).
inline bool WaitUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 6000; ++i) {
        if (done()) return true;
        Sleep(10);
    }
    return done();
}

inline std::string Narrow(const std::wstring& w) { return Utf8(w); }

// The Recorder page as the worker sees it; records what the worker sets.
class FakePage : public PlaybackPage {
public:
    std::string editor; // UTF-8, as the editor holds it
    std::optional<ScriptLanguage> language = ScriptLanguage::PowerShellWindows;
    bool standardCode = false, antimalware = false, minimised = false, staysOpen = false, cscript = false;
    std::string header = "HEADER\r\n", footer = "\r\nFOOTER";

    std::string EditorText() override { return read(editor); }
    std::optional<ScriptLanguage> Language() override { return read(language); }
    bool AddStandardCode() override { return read(standardCode); }
    std::string WithStandardCode(const std::string& text) override { return read(header) + text + read(footer); }
    bool AntimalwareScan() override { return read(antimalware); }
    bool MinimisedHost() override { return read(minimised); }
    bool HostStaysOpen() override { return read(staysOpen); }
    bool UseCScript() override { return read(cscript); }
    std::wstring TempFolderField() override { return read(field_); }
    void SetTempFolderField(const std::wstring& text) override {
        std::lock_guard<std::mutex> g(lock_);
        field_ = text;
        calls_.push_back(L"field " + text);
    }
    void BlockControls() override { note(L"block"); }
    void RestoreControls() override { note(L"restore"); }
    void ShowScanStatus(const std::wstring& text) override { note(L"status " + text); }

    void setField(const std::wstring& text) {
        std::lock_guard<std::mutex> g(lock_);
        field_ = text;
    }
    std::vector<std::wstring> calls() {
        std::lock_guard<std::mutex> g(lock_);
        return calls_;
    }

private:
    template <typename T>
    T read(const T& value) {
        std::lock_guard<std::mutex> g(lock_);
        return value;
    }
    void note(const std::wstring& call) {
        std::lock_guard<std::mutex> g(lock_);
        calls_.push_back(call);
    }
    std::mutex lock_;
    std::wstring field_;
    std::vector<std::wstring> calls_;
};

// One run of the stand-in script host, from its log.
struct HostRun {
    unsigned long pid = 0;
    std::string commandLine, folder, file, bytes; // bytes as the host read them (hex decoded)
    bool fileFound = false, started = false, released = false, ended = false;
    size_t size = 0;
    unsigned long long hash = 0;
};

inline std::vector<HostRun> ReadHostLog(const std::wstring& path) {
    test_support::ReportLostLogLines(path);
    const std::string text = ReadSharing(path);
    std::vector<HostRun> runs;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) break; // a line still being written
        std::string line = text.substr(at, end - at);
        at = end + 1;
        size_t first = line.find(' ');
        if (first == std::string::npos) continue;
        const unsigned long pid = std::stoul(line.substr(0, first));
        line = line.substr(first + 1);
        size_t blank = line.find(' ');
        std::string key = line.substr(0, blank), value = blank == std::string::npos ? "" : line.substr(blank + 1);
        if (key == "begin") {
            runs.emplace_back();
            runs.back().pid = pid;
            continue;
        }
        HostRun* found = nullptr;
        for (auto& run : runs)
            if (run.pid == pid) found = &run;
        if (!found) continue;
        HostRun& r = *found;
        if (key == "commandline")
            r.commandLine = value;
        else if (key == "folder")
            r.folder = value;
        else if (key == "file")
            r.file = value;
        else if (key == "size") {
            r.fileFound = true;
            r.size = std::stoull(value);
        } else if (key == "fnv")
            r.hash = std::stoull(value, nullptr, 16);
        else if (key == "bytes" && value != "missing" && value != "not logged") {
            for (size_t i = 0; i + 1 < value.size(); i += 2)
                r.bytes += static_cast<char>(std::stoi(value.substr(i, 2), nullptr, 16));
        } else if (key == "started")
            r.started = true;
        else if (key == "released")
            r.released = true;
        else if (key == "end")
            r.ended = true;
    }
    return runs;
}

// FNV-1a, as the stand-in host reports a file too large to log.
inline unsigned long long Fnv(const std::string& bytes) {
    unsigned long long h = 14695981039346656037ull;
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

// ---- The worker's message boxes ----------------------------------------------------

struct BoxSearch {
    const std::wstring* title;
    HWND found;
};

// Enumeration callbacks are plain functions: the 32-bit platform calls them as stdcall.
inline BOOL CALLBACK MatchBox(HWND hwnd, LPARAM p) {
    auto* s = reinterpret_cast<BoxSearch*>(p);
    wchar_t cls[64] = L"", text[256] = L"";
    GetClassNameW(hwnd, cls, 64);
    GetWindowTextW(hwnd, text, 256);
    if (std::wstring(cls) == L"#32770" && *s->title == text && IsWindowVisible(hwnd)) {
        s->found = hwnd;
        return FALSE;
    }
    return TRUE;
}

inline HWND FindBox(DWORD threadId, const std::wstring& title) {
    BoxSearch search{&title, nullptr};
    EnumThreadWindows(threadId, MatchBox, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

inline HWND WaitForBox(DWORD threadId, const std::wstring& title) {
    HWND box = nullptr;
    WaitUntil([&] { return (box = FindBox(threadId, title)) != nullptr; });
    return box;
}

inline std::wstring BoxText(HWND box) {
    wchar_t text[1024] = L"";
    GetDlgItemTextW(box, 0xFFFF, text, 1024);
    return text;
}

// What a box offers: its buttons by id, and whether it shows an icon.
struct BoxLook {
    bool ok = false, yes = false, no = false, cancel = false, icon = false;
};

inline BOOL CALLBACK NoteIcon(HWND child, LPARAM p) {
    wchar_t cls[32] = L"";
    GetClassNameW(child, cls, 32);
    LONG_PTR style = GetWindowLongPtrW(child, GWL_STYLE);
    if (_wcsicmp(cls, L"Static") == 0 && (style & SS_TYPEMASK) == SS_ICON && IsWindowVisible(child) &&
        SendMessageW(child, STM_GETICON, 0, 0))
        *reinterpret_cast<bool*>(p) = true;
    return TRUE;
}

inline BoxLook LookAt(HWND box) {
    BoxLook look;
    auto visible = [&](int id) {
        HWND b = GetDlgItem(box, id);
        return b && IsWindowVisible(b);
    };
    look.ok = visible(IDOK);
    look.yes = visible(IDYES);
    look.no = visible(IDNO);
    look.cancel = visible(IDCANCEL);
    EnumChildWindows(box, NoteIcon, reinterpret_cast<LPARAM>(&look.icon));
    return look;
}

// Clicks a button of a box of another thread, as a user would.
inline void ClickBox(HWND box, int id) { PostMessageW(GetDlgItem(box, id), BM_CLICK, 0, 0); }

// Waits until the playback worker last started has ended.
inline bool WaitForWorkerEnd() {
    auto worker = RunThread();
    return worker && WaitForSingleObject(worker->ThreadHandle(), 60000) == WAIT_OBJECT_0;
}

inline bool ProcessRuns(unsigned long pid) {
    HANDLE p = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (!p) return false;
    bool runs = WaitForSingleObject(p, 0) == WAIT_TIMEOUT;
    CloseHandle(p);
    return runs;
}

} // namespace playback_test
