/*
 * Builds the recorder program's parameter string from the shell's choices, splits a session choice
 * text into connection and session paths, and turns copy-data messages into UTF-8 that is appended
 * to a Scintilla editor. RecordingWorker runs Record on a Worker thread, which asks the shell for
 * its settings, starts the recorder program by its full path, gives the shell a duplicate of the
 * process handle and waits for either the program's end or the worker's stop event. Stop sets that
 * event and then joins, and the destructor calls Stop.
 */
#include "scripts/Recording.h"

#include "scripts/ScriptFiles.h"

#include <Scintilla.h>

#include <cstring>

namespace {

// False when `s` is shorter than the tail; otherwise compares only its last wcslen(tail)
// characters, so "S1 (NWBC)" ends with " (NWBC)".
bool endsWith(const std::wstring& s, const wchar_t* tail) {
    std::size_t n = wcslen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

} // namespace

std::wstring RecorderCommandLine(const RecorderParameters& p) {
    // Window handles are 32-bit values in every process; a 64-bit build writes
    // the same number a 32-bit one does.
    long handle = HandleToLong(p.mainWindow);
    // The indexes go in as given, so an index of "" yields "ConnID: SessID:" with nothing after
    // the colon.
    return L"hWin:" + std::to_wstring(handle) + L" ConnID:" + p.connectionIndex + L" SessID:" + p.sessionIndex +
           L" FileType:" + LanguageOf(p.language).recorderFileType + L" AddInfo:" +
           (p.additionalInformation ? L"1" : L"0") + L" NWBC:" + (p.nwbc ? L"1" : L"0");
}

std::optional<RecorderSession> RecorderSessionOf(const std::wstring& text) {
    // Also catches the empty text, for which find_first_not_of gives npos.
    if (text.find_first_not_of(L' ') == std::wstring::npos) return std::nullopt;
    std::wstring fields[5]; // fields 0 to 4 of the text split at "/"; field 0 is unused
    std::size_t start = 0;
    // Takes up to four pieces; the last slash found ends the loop through start = npos. Example
    // "/x/y/z": field 1 is "" (before the first slash), fields 2 to 4 are "x", "y", "z", giving
    // "/x/y" and "/x/y/z". With fewer slashes the remaining fields stay "".
    for (int i = 1; i <= 4 && start != std::wstring::npos; ++i) {
        std::size_t slash = text.find(L'/', start);
        fields[i] = text.substr(start, slash == std::wstring::npos ? std::wstring::npos : slash - start);
        start = slash == std::wstring::npos ? slash : slash + 1;
    }
    RecorderSession s;
    s.nwbc = endsWith(text, L" (NWBC)");
    s.connectionPath = L"/" + fields[2] + L"/" + fields[3];
    s.sessionPath = s.connectionPath + L"/" + fields[4];
    return s;
}

std::optional<std::string> RecordedTextOf(const COPYDATASTRUCT* data) {
    if (!data || data->dwData != RecordedTextTag) return std::nullopt;
    std::string text;
    if (!data->lpData || data->cbData == 0) return text;
    const char* bytes = static_cast<const char*>(data->lpData);
    const void* zero = std::memchr(bytes, 0, data->cbData);
    // memchr is bounded by cbData, so the zero search never reads past the record.
    std::size_t count = zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - bytes) : data->cbData;
    // A failed conversion still returns a value (""), so the caller can tell a recorded-text
    // message from any other.
    if (!Utf8FromCodePage(bytes, count, SystemCodePage, text)) text.clear();
    return text;
}

void AppendRecordedText(HWND editor, const std::string& utf8) {
    if (!editor || utf8.empty()) return;
    // Its own undo step: neither merged with what was typed before nor with what comes next.
    SendMessageW(editor, SCI_BEGINUNDOACTION, 0, 0);
    SendMessageW(editor, SCI_APPENDTEXT, static_cast<WPARAM>(utf8.size()), reinterpret_cast<LPARAM>(utf8.data()));
    SendMessageW(editor, SCI_ENDUNDOACTION, 0, 0);
    SendMessageW(editor, SCI_BEGINUNDOACTION, 0, 0);
    SendMessageW(editor, SCI_ENDUNDOACTION, 0, 0);
    // Lines are numbered from 0, so the count is one past the last line's number.
    LRESULT lines = SendMessageW(editor, SCI_GETLINECOUNT, 0, 0);
    SendMessageW(editor, SCI_GOTOLINE, static_cast<WPARAM>(lines), 0);
    SendMessageW(editor, SCI_SCROLLCARET, 0, 0);
}

std::wstring RecorderProgramPath(const std::wstring& programFolder) { return programFolder + L"Recorder.exe"; }

RecordingWorker::~RecordingWorker() { Stop(); }

bool RecordingWorker::Running() const { return worker_ && worker_->Alive(); }

bool RecordingWorker::Start(RecorderShell& shell) {
    if (Running()) return false;
    worker_ = Worker::Create();
    if (!worker_) return false;
    // The lambda captures the Worker itself rather than worker_, so Record reads the stop state of
    // the Worker it runs on.
    const Worker* self = worker_.get();
    if (worker_->Run([this, &shell, self] { Record(shell, *self); })) return true;
    // A Worker that could not run is dropped, so Running stays false and Start can be tried again.
    worker_.reset();
    return false;
}

void RecordingWorker::Stop() {
    if (!worker_) return;
    // Setting the stop event first wakes Record's wait; joining without it would last until the
    // recorder program ends on its own.
    worker_->RequestStop();
    Join();
}

void RecordingWorker::Join() {
    if (!worker_) return;
    worker_->Join();
    // Releasing the Worker lets Running report false and a new Start proceed.
    worker_.reset();
}

void RecordingWorker::Record(RecorderShell& shell, const Worker& self) {
    auto stopped = [&self] { return self.StopRequested(); };

    std::optional<RecorderSession> session = RecorderSessionOf(shell.SessionText());
    std::optional<ScriptLanguage> language = shell.Language();
    if (!session || !language) {
        if (!stopped()) shell.RecordingEnded();
        return;
    }
    RecorderParameters p;
    p.mainWindow = shell.MainWindow();
    p.connectionIndex = shell.ConnectionIndex(session->connectionPath, session->nwbc);
    p.sessionIndex = shell.SessionIndex(session->sessionPath, session->nwbc);
    p.language = *language;
    p.additionalInformation = shell.AdditionalInformation();
    p.nwbc = session->nwbc;
    // A stop that arrived during the shell queries starts no program.
    if (stopped()) return;

    const std::wstring program = RecorderProgramPath(shell.ProgramFolder());
    std::wstring commandLine = L"\"" + program + L"\" " + RecorderCommandLine(p);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(program.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        shell.RecordingEnded();
        return;
    }
    CloseHandle(pi.hThread);
    // The shell owns the duplicate; the worker keeps pi.hProcess for its own wait and closes it
    // itself. If duplication fails the shell holds nothing.
    HANDLE held = nullptr;
    if (DuplicateHandle(GetCurrentProcess(), pi.hProcess, GetCurrentProcess(), &held, 0, FALSE, DUPLICATE_SAME_ACCESS))
        shell.HoldRecorderProgram(held);

    HANDLE waits[2] = {pi.hProcess, self.StopEvent()};
    // Index 0 wakes when the program ends, index 1 when the stop event is set.
    DWORD woke = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
    if (woke == WAIT_OBJECT_0 + 1) {
        // Stopped, also when the stop came while the program was being started.
        if (WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(pi.hProcess, 0);
        CloseHandle(pi.hProcess);
        return;
    }
    CloseHandle(pi.hProcess);
    if (!stopped()) shell.RecordingEnded();
}
