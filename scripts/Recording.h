// Recording through the recorder program "Recorder.exe" beside the program:
// its parameter string, the recording worker, and the recorded text it sends
// back as copy-data messages.
#pragma once

#include "common/Worker.h"
#include "scripts/LanguageTable.h"

#include <windows.h>

#include <memory>
#include <optional>
#include <string>

// dwData of a copy-data message that carries recorded text.
constexpr ULONG_PTR RecordedTextTag = 0x200BF;

// ---- Parameter string ------------------------------------------------------------
struct RecorderParameters {
    HWND mainWindow = nullptr;
    std::wstring connectionIndex; // "" when SAP GUI no longer has the connection
    std::wstring sessionIndex;    // "" when it no longer has the session
    ScriptLanguage language = ScriptLanguage::PowerShellWindows;
    bool additionalInformation = false;
    bool nwbc = false;
};

// "hWin:<handle> ConnID:<c> SessID:<s> FileType:<type> AddInfo:<0|1> NWBC:<0|1>".
// The handle is written as the signed 32-bit value that 32-bit and 64-bit
// programs share for a window.
std::wstring RecorderCommandLine(const RecorderParameters& parameters);

// The session and connection a session choice text names.
struct RecorderSession {
    std::wstring connectionPath; // "/" + field 2 + "/" + field 3 of the text split at "/"
    std::wstring sessionPath;    // the connection path + "/" + field 4
    bool nwbc = false;           // the text ends with " (NWBC)"
};
// nullopt for an empty or blank text (no session chosen).
std::optional<RecorderSession> RecorderSessionOf(const std::wstring& sessionText);

// ---- Recorded text ----------------------------------------------------------------
// The text of a copy-data message as UTF-8: the first cbData bytes at lpData,
// ended early by a zero byte, read in the system code page. Nothing beyond
// cbData is read; cbData 0 or no lpData give "". nullopt when the message is
// not recorded text (no record, or another dwData).
std::optional<std::string> RecordedTextOf(const COPYDATASTRUCT* data);

// Appends UTF-8 text at the end of a Scintilla editor as one undo step of its
// own, closes the undo group, and puts the caret on the last line in view.
// Empty text changes nothing.
void AppendRecordedText(HWND editor, const std::string& utf8);

// ---- Recording worker ---------------------------------------------------------------
// What the worker needs of the shell. Every call comes from the worker's thread.
class RecorderShell {
public:
    virtual ~RecorderShell() = default;
    virtual std::wstring SessionText() = 0;               // the session chooser's text
    virtual std::optional<ScriptLanguage> Language() = 0; // the pressed language toggle
    virtual bool AdditionalInformation() = 0;             // the additional-information toggle
    virtual std::wstring ConnectionIndex(const std::wstring& connectionPath, bool nwbc) = 0;
    virtual std::wstring SessionIndex(const std::wstring& sessionPath, bool nwbc) = 0;
    virtual HWND MainWindow() = 0;
    virtual std::wstring ProgramFolder() = 0; // with its trailing backslash
    // The started recorder program; the shell owns the handle from here on
    // (it keeps it until Stop terminates and releases it).
    virtual void HoldRecorderProgram(HANDLE process) = 0;
    // The recording is over (no session, no program, or the program ended):
    // enable the playback and record toggles, release the record toggle, enable
    // the session chooser and the additional-information toggle. Not called
    // after a Stop, which restores the controls itself.
    virtual void RecordingEnded() = 0;
};

// The recording worker: a thread that starts "Recorder.exe" from the program
// folder (by its full path, so neither the current folder nor the search path
// can supply another program) and waits for it to end.
class RecordingWorker {
public:
    RecordingWorker() = default;
    ~RecordingWorker(); // stops a running recording
    RecordingWorker(const RecordingWorker&) = delete;
    RecordingWorker& operator=(const RecordingWorker&) = delete;

    // Starts the worker; false (and nothing started) while one is alive.
    bool Start(RecorderShell& shell);
    // Whether the worker thread is still running.
    bool Running() const;
    // Ends the worker: a recorder program it started and that still runs is
    // terminated, then the thread is waited for. Messages sent to the calling
    // thread's windows are handled meanwhile, so a worker that is setting a
    // control of this thread finishes.
    void Stop();
    // Waits for the worker to end on its own (tests; same message handling as Stop).
    void Join();

private:
    void Record(RecorderShell& shell, const Worker& self);

    std::shared_ptr<Worker> worker_;
};

// The program the worker starts: "Recorder.exe" in `programFolder`.
std::wstring RecorderProgramPath(const std::wstring& programFolder);
