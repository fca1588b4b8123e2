#include "scripts/Playback.h"

#include "app/Globals.h"
#include "sapgui/ScriptingObject.h"
#include "scripts/Antimalware.h"
#include "scripts/ScriptWorkers.h"

#include <windows.h>

#include <climits>
#include <new>
#include <vector>

const wchar_t* const CanNotCreateFileText = L"Can not create file";
const wchar_t* const CanNotExecuteProgramText = L"Can not execute program";
const wchar_t* const ImportantHintTitle = L"Important hint";
const wchar_t* const MalwareQuestionText = L"Malware scan delivers result!\r\nContinue?";
const wchar_t* const AttentionTitle = L"Attention";

namespace {

const wchar_t* const PowerShellParameters = L"-NoProfile -ExecutionPolicy RemoteSigned ";
const wchar_t* const MinimisedParameter = L"-WindowStyle Minimized ";
const wchar_t* const NoExitParameter = L"-NoExit ";
const wchar_t* const FileParameter = L"-File ";

std::wstring Quoted(const std::wstring& text) { return L"\"" + text + L"\""; }

// The program a setting or command file of the language table names.
std::wstring HostProgram(const LanguageInfo& info, bool cscript) {
    switch (info.runHostKind) {
    case RunHostKind::ScriptHost:
        return ScriptHostFolder() + (cscript ? L"CScript.exe" : L"WScript.exe");
    case RunHostKind::ProgramFolderFile:
        return ProgramFolder() + info.runHost;
    case RunHostKind::Setting:
        break;
    }
    switch (info.language) {
    case ScriptLanguage::PowerShellWindows: return PowerShell;
    case ScriptLanguage::PowerShellCore: return PowerShellCore;
    case ScriptLanguage::AutoIt: return AutoIt;
    case ScriptLanguage::Python: return Python;
    case ScriptLanguage::JShell: return JShell;
    default: return std::wstring();
    }
}

UINT CodePageOf(ScriptEncoding encoding) {
    switch (encoding) {
    case ScriptEncoding::Utf8Bom: return CP_UTF8;
    case ScriptEncoding::System8Bit: return CP_ACP;
    case ScriptEncoding::CodePage8Bit: return static_cast<UINT>(CodePage);
    }
    return CP_ACP;
}

// Starts `commandLine` with no folder of its own; the process handle, or nullptr.
HANDLE StartHost(const std::wstring& commandLine) {
    std::vector<wchar_t> line(commandLine.begin(), commandLine.end());
    line.push_back(L'\0');
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return nullptr;
    CloseHandle(process.hThread);
    return process.hProcess;
}

// The steps between the controls being blocked and being restored. False when
// a stop ended the worker on the way.
bool WriteAndRun(ScriptWorker& worker, PlaybackPage& page, ScriptLanguage language, const std::wstring& text) {
    const LanguageInfo& info = LanguageOf(language);
    const std::wstring field = page.TempFolderField();
    const std::wstring normalised = NormaliseTempFolder(field);
    if (worker.StopRequested()) return false;
    if (normalised != field) page.SetTempFolderField(normalised);
    const std::wstring file = TempFolder(normalised) + PlaybackFileName(language);

    std::string bytes;
    if (!EncodeScriptText(text, info.runFileEncoding, bytes) || !WriteScriptFile(file, bytes)) {
        worker.ShowBox(CanNotCreateFileText, ImportantHintTitle, MB_OK);
        return !worker.StopRequested();
    }
    if (worker.StopRequested()) return false;

    HostOptions options;
    options.minimised = page.MinimisedHost();
    options.staysOpen = page.HostStaysOpen();
    options.cscript = page.UseCScript();
    const std::wstring commandLine = HostCommandLine(language, file, options);
    HANDLE host = commandLine.empty() ? nullptr : StartHost(commandLine);
    if (!host) {
        worker.ShowBox(CanNotExecuteProgramText, ImportantHintTitle, MB_OK);
        return !worker.StopRequested();
    }
    // The host runs on to its own end, also when a stop ends the wait.
    worker.WaitFor(host);
    CloseHandle(host);
    return !worker.StopRequested();
}

} // namespace

// ---- Temporary script folder ---------------------------------------------------------

bool FolderExists(const std::wstring& path) {
    if (path.empty()) return false;
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring TempFolder(const std::wstring& fieldText) {
    std::wstring folder = TrimBlanks(fieldText);
    if (!FolderExists(folder)) return ProgramFolder();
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

bool EncodeScriptText(const std::wstring& text, ScriptEncoding encoding, std::string& bytes) {
    bytes.clear();
    UINT codePage = CodePageOf(encoding);
    if (codePage == CP_ACP) codePage = GetACP();
    if (encoding == ScriptEncoding::Utf8Bom) bytes = "\xEF\xBB\xBF";
    if (text.empty()) return true;
    if (text.size() > static_cast<size_t>(INT_MAX)) return false;
    // No best-fit look-alikes in an 8-bit file: what the code page lacks becomes "?".
    // (The UTF code pages take no flags.)
    const DWORD flags = codePage == CP_UTF8 || codePage == CP_UTF7 ? 0 : WC_NO_BEST_FIT_CHARS;
    const int length = static_cast<int>(text.size());
    try {
        int n = WideCharToMultiByte(codePage, flags, text.data(), length, nullptr, 0, nullptr, nullptr);
        if (n <= 0) return false;
        const size_t start = bytes.size();
        bytes.resize(start + static_cast<size_t>(n));
        return WideCharToMultiByte(codePage, flags, text.data(), length, &bytes[start], n, nullptr, nullptr) == n;
    } catch (const std::bad_alloc&) {
        bytes.clear();
        return false;
    }
}

bool WriteScriptFile(const std::wstring& path, const std::string& bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const size_t chunk = 1 << 20;
    bool complete = true;
    for (size_t done = 0; done < bytes.size() && complete;) {
        const DWORD part = static_cast<DWORD>(bytes.size() - done < chunk ? bytes.size() - done : chunk);
        DWORD written = 0;
        complete = WriteFile(file, bytes.data() + done, part, &written, nullptr) && written == part;
        done += written;
    }
    if (!CloseHandle(file)) complete = false;
    // A host must never run a truncated script.
    if (!complete) DeleteFileW(path.c_str());
    return complete;
}

// ---- Hosts -------------------------------------------------------------------------------

std::wstring ScriptHostFolder() {
    wchar_t folder[MAX_PATH] = L"";
    UINT n = GetSystemDirectoryW(folder, MAX_PATH);
    std::wstring path(folder, n < MAX_PATH ? n : 0);
    if (!path.empty() && path.back() != L'\\') path += L'\\';
    return path;
}

std::wstring HostCommandLine(ScriptLanguage language, const std::wstring& file, const HostOptions& options) {
    const LanguageInfo& info = LanguageOf(language);
    const std::wstring program = HostProgram(info, options.cscript);
    if (program.empty()) return std::wstring();
    const std::wstring quoted = Quoted(program);
    switch (language) {
    case ScriptLanguage::PowerShellWindows:
    case ScriptLanguage::PowerShellCore: {
        std::wstring parameters = PowerShellParameters;
        if (options.minimised) parameters += MinimisedParameter;
        if (options.staysOpen) parameters += NoExitParameter;
        return quoted + L" " + parameters + FileParameter + Quoted(file);
    }
    case ScriptLanguage::CSharpFramework:
    case ScriptLanguage::CSharp:
    case ScriptLanguage::VbNet:
        return quoted;
    default:
        return quoted + L" " + Quoted(file);
    }
}

// ---- The worker --------------------------------------------------------------------------

void RunScriptThread(ScriptWorker& worker, PlaybackPage& page) {
    const std::optional<ScriptLanguage> language = page.Language();
    std::wstring text = page.EditorText();
    if (worker.StopRequested()) return;
    if (language && !text.empty()) {
        if (page.AddStandardCode()) text = page.WithStandardCode(text);
        if (worker.StopRequested()) return;
        bool run = true;
        if (page.AntimalwareScan()) {
            // The scan's texts reach the status bar only while the run is wanted.
            const int warn = AmsiScanScript(text, [&](const std::wstring& status) {
                if (!worker.StopRequested()) page.ShowScanStatus(status);
            });
            if (worker.StopRequested()) return;
            if (warn == 1)
                run = worker.ShowBox(MalwareQuestionText, AttentionTitle, MB_YESNO | MB_ICONEXCLAMATION) == IDYES;
            if (worker.StopRequested()) return;
        }
        if (run) {
            page.BlockControls();
            if (!WriteAndRun(worker, page, *language, text)) return;
        }
    }
    if (worker.StopRequested()) return;
    page.RestoreControls();
}

bool StartRunScriptThread(std::shared_ptr<PlaybackPage> page) {
    auto worker = ScriptWorker::Start([page](ScriptWorker& self) { RunScriptThread(self, *page); });
    if (!worker) {
        page->RestoreControls();
        return false;
    }
    SetRunThread(std::move(worker));
    return true;
}
