/*
 * Runs the Recorder page's script on a worker thread. RunScriptThread reads the text and language
 * through PlaybackPage, adds standard code and has the text scanned when asked, then WriteAndRun
 * writes the playback file into the temporary folder, builds the host's command line from the
 * language row, starts the host and waits for it. Every stage checks the worker's stop request and
 * returns at once when it is set, without restoring the page's controls. Controls are blocked just
 * before writing and restored after a run, after a failure box, or when nothing was to run.
 */
#include "scripts/Playback.h"

#include "scripts/Antimalware.h"
#include "scripts/ScriptFiles.h"
#include "scripts/ScriptWorkers.h"
#include "common/Text.h"

#include <windows.h>

#include <vector>

const wchar_t* const CanNotCreateFileText = L"Can not create file";
const wchar_t* const CanNotExecuteProgramText = L"Can not execute program";
const wchar_t* const ImportantHintTitle = L"Important hint";
const wchar_t* const MalwareQuestionText = L"Malware scan delivers result!\r\nContinue?";
const wchar_t* const AttentionTitle = L"Attention";

namespace {

// Each piece ends in a blank, so the pieces can be joined without separators.
const wchar_t* const PowerShellParameters = L"-NoProfile -ExecutionPolicy RemoteSigned ";
const wchar_t* const MinimisedParameter = L"-WindowStyle Minimized ";
const wchar_t* const NoExitParameter = L"-NoExit ";
const wchar_t* const FileParameter = L"-File ";

std::wstring Quoted(const std::wstring& text) { return L"\"" + text + L"\""; }

// The program a setting or command file of the language table names.
std::wstring HostProgram(const LanguageInfo& info, bool cscript, const ScriptSettings& settings) {
    // Script hosts come from the system folder and command files from the program folder; Setting
    // rows fall through to the language's host setting, which may be empty.
    switch (info.runHostKind) {
    case RunHostKind::ScriptHost:
        return ScriptHostFolder() + (cscript ? L"CScript.exe" : L"WScript.exe");
    case RunHostKind::ProgramFolderFile:
        return settings.programFolder + info.runHost;
    case RunHostKind::Setting:
        break;
    }
    return settings.Host(info.language);
}

// Starts `commandLine` with no folder of its own; the process handle, or nullptr.
HANDLE StartHost(const std::wstring& commandLine) {
    // CreateProcessW may write into its command-line buffer, so it gets a writable copy with its
    // terminating zero.
    std::vector<wchar_t> line(commandLine.begin(), commandLine.end());
    line.push_back(L'\0');
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // With no application name, the program is the command line's first token, which is why
    // HostCommandLine puts it in quotes.
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return nullptr;
    // Only the process handle is needed; the caller must close it.
    CloseHandle(process.hThread);
    return process.hProcess;
}

// The steps between the controls being blocked and being restored. False when
// a stop ended the worker on the way.
bool WriteAndRun(ScriptWorker& worker, PlaybackPage& page, ScriptLanguage language, const std::string& text,
                 const ScriptSettings& settings) {
    const LanguageInfo& info = LanguageOf(language);
    const std::wstring field = page.TempFolderField();
    const std::wstring normalised = NormaliseTempFolder(field);
    // The field is written back only while the run is wanted and only when normalising changed it.
    if (worker.StopRequested()) return false;
    if (normalised != field) page.SetTempFolderField(normalised);
    // A field that names no existing folder falls back to the program folder.
    const std::wstring file = TempFolder(normalised, settings.programFolder) + PlaybackFileName(language);

    std::string bytes;
    // Written whole or not at all: a host never runs a truncated script.
    if (!EncodeScriptText(text, info.runFileEncoding, settings.codePage, bytes) ||
        WriteFileSafely(file, bytes) != FileResult::Ok) {
        // Encoding and writing failures share this box; returning true unless stopped lets the
        // caller restore the controls.
        worker.ShowBox(CanNotCreateFileText, ImportantHintTitle, MB_OK);
        return !worker.StopRequested();
    }
    if (worker.StopRequested()) return false;

    HostOptions options;
    options.minimised = page.MinimisedHost();
    options.staysOpen = page.HostStaysOpen();
    options.cscript = page.UseCScript();
    const std::wstring commandLine = HostCommandLine(language, file, options, settings);
    // An empty command line, from an empty host setting, is handled like a failed start.
    HANDLE host = commandLine.empty() ? nullptr : StartHost(commandLine);
    if (!host) {
        worker.ShowBox(CanNotExecuteProgramText, ImportantHintTitle, MB_OK);
        return !worker.StopRequested();
    }
    // The host runs on to its own end, also when a stop ends the wait.
    worker.WaitFor(host);
    // The handle is closed only after the wait, so it stays valid for WaitFor.
    CloseHandle(host);
    return !worker.StopRequested();
}

} // namespace

// ---- Temporary script folder ---------------------------------------------------------

bool FolderExists(const std::wstring& path) {
    // An empty path is refused before the system is asked.
    if (path.empty()) return false;
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring TempFolder(const std::wstring& fieldText, const std::wstring& programFolder) {
    std::wstring folder = TrimBlanks(fieldText);
    if (!FolderExists(folder)) return programFolder;
    // back() is safe here: FolderExists is false for an empty text.
    if (folder.back() != L'\\') folder += L'\\';
    return folder;
}

std::wstring NormaliseTempFolder(const std::wstring& fieldText) {
    const std::wstring folder = TrimBlanks(fieldText);
    if (FolderExists(folder) && folder.back() != L'\\') return folder + L'\\';
    return fieldText;
}

// ---- Playback file -------------------------------------------------------------------

std::wstring PlaybackFileName(ScriptLanguage language) {
    return std::wstring(L"Velquin_RunScript.") + LanguageOf(language).extension;
}

// ---- Hosts -------------------------------------------------------------------------------

std::wstring ScriptHostFolder() {
    wchar_t folder[MAX_PATH] = L"";
    UINT n = GetSystemDirectoryW(folder, MAX_PATH);
    // GetSystemDirectoryW returns 0 on failure and the needed size when MAX_PATH is too short;
    // both give an empty folder here.
    std::wstring path(folder, n < MAX_PATH ? n : 0);
    if (!path.empty() && path.back() != L'\\') path += L'\\';
    return path;
}

std::wstring HostCommandLine(ScriptLanguage language, const std::wstring& file, const HostOptions& options,
                             const ScriptSettings& settings) {
    const LanguageInfo& info = LanguageOf(language);
    const std::wstring program = HostProgram(info, options.cscript, settings);
    if (program.empty()) return std::wstring();
    const std::wstring quoted = Quoted(program);
    switch (info.hostArguments) {
    case HostArguments::PowerShellFile: {
        std::wstring parameters = PowerShellParameters;
        if (options.minimised) parameters += MinimisedParameter;
        if (options.staysOpen) parameters += NoExitParameter;
        // E.g. the quoted program, then "-NoProfile -ExecutionPolicy RemoteSigned -WindowStyle
        // Minimized -NoExit -File" and the quoted file; -File and the file always come last.
        return quoted + L" " + parameters + FileParameter + Quoted(file);
    }
    case HostArguments::None:
        return quoted;
    case HostArguments::File:
        break;
    }
    return quoted + L" " + Quoted(file);
}

// ---- The worker --------------------------------------------------------------------------

void RunScriptThread(ScriptWorker& worker, PlaybackPage& page, const ScriptSettings& settings) {
    const std::optional<ScriptLanguage> language = page.Language();
    std::string text = page.EditorText();
    if (worker.StopRequested()) return;
    // No pressed toggle or an empty editor skips the run and goes straight to restoring the
    // controls.
    if (language && !text.empty()) {
        if (page.AddStandardCode()) text = page.WithStandardCode(text);
        if (worker.StopRequested()) return;
        bool run = true;
        if (page.AntimalwareScan()) {
            // The scan's texts reach the status bar only while the run is wanted.
            const int warn = AmsiScanScript(FromUtf8(text), settings, [&](const std::wstring& status) {
                if (!worker.StopRequested()) page.ShowScanStatus(status);
            });
            if (worker.StopRequested()) return;
            // Only a result of 1 asks; any other result runs without a question, and No leaves run
            // false so nothing is written.
            if (warn == 1)
                run = worker.ShowBox(MalwareQuestionText, AttentionTitle, MB_YESNO | MB_ICONEXCLAMATION) == IDYES;
            if (worker.StopRequested()) return;
        }
        if (run) {
            page.BlockControls();
            // False means a stop: the worker returns with the controls still blocked.
            if (!WriteAndRun(worker, page, *language, text, settings)) return;
        }
    }
    if (worker.StopRequested()) return;
    page.RestoreControls();
}

bool StartRunScriptThread(std::shared_ptr<PlaybackPage> page, const ScriptSettings& settings) {
    // The lambda copies the shared page pointer and the settings, so the thread keeps the page
    // alive and owns its settings.
    auto worker = ScriptWorker::Start([page, settings](ScriptWorker& self) { RunScriptThread(self, *page, settings); });
    if (!worker) {
        // With no thread, the controls are restored here, on the calling thread.
        page->RestoreControls();
        return false;
    }
    SetRunThread(std::move(worker));
    return true;
}
