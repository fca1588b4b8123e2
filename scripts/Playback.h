// Playback: the recorder editor's script written to the language's playback
// file in the temporary script folder and run by the language's host, on a
// worker thread that Stop ends.
//
// The worker talks to the Recorder page only through PlaybackPage, so it runs
// and is tested without a window.
#pragma once

#include "scripts/LanguageTable.h"
#include "scripts/ScriptSettings.h"

#include <memory>
#include <optional>
#include <string>

class ScriptWorker;

// What the playback worker reads from and sets on the Recorder page. Called on
// the worker's thread.
class PlaybackPage {
public:
    virtual ~PlaybackPage() = default;
    virtual std::string EditorText() = 0;                 // editor 132, UTF-8 as the editor holds it
    virtual std::optional<ScriptLanguage> Language() = 0; // the pressed language toggle
    virtual bool AddStandardCode() = 0;                   // check 200
    // Header, `text` and footer of the active language for the session chosen now in 131.
    virtual std::string WithStandardCode(const std::string& text) = 0;
    virtual bool AntimalwareScan() = 0;         // toggle 255
    virtual bool MinimisedHost() = 0;           // check 224
    virtual bool HostStaysOpen() = 0;           // check 225
    virtual bool UseCScript() = 0;              // check 258
    virtual std::wstring TempFolderField() = 0; // field 220
    virtual void SetTempFolderField(const std::wstring& text) = 0;
    // 127, 129 and 131 disabled, editor 132 read-only.
    virtual void BlockControls() = 0;
    // 127 enabled and released, 129 and 131 enabled, editor 132 writable.
    virtual void RestoreControls() = 0;
    virtual void ShowScanStatus(const std::wstring& text) = 0; // status bar field 4
};

// Boxes of the worker.
extern const wchar_t* const CanNotCreateFileText;     // "Can not create file"
extern const wchar_t* const CanNotExecuteProgramText; // "Can not execute program"
extern const wchar_t* const ImportantHintTitle;       // "Important hint"
extern const wchar_t* const MalwareQuestionText;      // "Malware scan delivers result!\r\nContinue?"
extern const wchar_t* const AttentionTitle;           // "Attention"

// ---- Temporary script folder ---------------------------------------------------
// The field's text, trimmed, when it names an existing folder (with a final
// backslash added when missing), else `programFolder`.
std::wstring TempFolder(const std::wstring& fieldText, const std::wstring& programFolder);
// The text field 220 should hold: the trimmed text plus "\" when it names an
// existing folder without a final backslash, else the text unchanged.
std::wstring NormaliseTempFolder(const std::wstring& fieldText);
bool FolderExists(const std::wstring& path);

// ---- Playback file -------------------------------------------------------------
// "Velquin_RunScript." + the language's extension.
std::wstring PlaybackFileName(ScriptLanguage language);
// ---- Hosts -----------------------------------------------------------------------
struct HostOptions {
    bool minimised = false; // check 224
    bool staysOpen = false; // check 225
    bool cscript = false;   // check 258
};
// The command line that runs `file` for `language`: the program in double
// quotes, then a blank and the parameters when there are any. "" when the
// language's host setting is empty.
std::wstring HostCommandLine(ScriptLanguage language, const std::wstring& file, const HostOptions& options,
                             const ScriptSettings& settings);
// The system folder that holds WScript.exe and CScript.exe, with a final backslash.
std::wstring ScriptHostFolder();

// ---- The worker --------------------------------------------------------------------
// The worker's steps, on the calling thread (the worker's own).
void RunScriptThread(ScriptWorker& worker, PlaybackPage& page, const ScriptSettings& settings);
// Starts a playback worker and keeps it as RunThread(). The caller has made
// sure no playback or recording worker is alive. False (and the page's controls
// restored) when no thread could be started.
bool StartRunScriptThread(std::shared_ptr<PlaybackPage> page, const ScriptSettings& settings);
