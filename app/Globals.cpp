#include "app/Globals.h"

#include "sapgui/SapGui.h"
#include "scripts/Snippets.h"

#include <windows.h>

std::vector<ToolEntry> ToolList;
std::vector<ApiEntry> ApiList;

unsigned long MainThreadId = 0;
std::wstring ProgramErrorText;
std::wstring VersionText;
int RollUpHeight = 0;
std::wstring AutoIt, AutoItHelp, PowerShell, PowerShellCore, Python, JShell;
int WindowPosSave = 0;
int WindowPosX = 10, WindowPosY = 10, WindowPosWidth = 680, WindowPosHeight = 760;
std::wstring EditorExternalWSH, EditorExternalAU3, EditorExternalPS1, EditorExternalCorePS1, EditorExternalPY,
    EditorExternalJSH, EditorExternalVB, EditorExternalCS;
std::wstring sapfewse;
int CodePage = 1252;
uint8_t ShowServerInstancesHint = 1;
int64_t UserScripting = 1, WarnOnAttach = 1, WarnOnConnection = 1, ShowNativeWinDlgs = 0;
std::wstring WinDir;
std::wstring AmsiDllPath;
int AMSIAcceptedRiskLevel = 1;

void CreateProcessLists() {
    SnippetList.clear();
    ApiList.clear();
    ToolList.clear();
}

std::wstring EnvironmentValue(const wchar_t* name) {
    DWORD n = GetEnvironmentVariableW(name, nullptr, 0);
    if (n == 0) return {};
    std::wstring value(n, L'\0');
    n = GetEnvironmentVariableW(name, value.data(), n);
    value.resize(n);
    return value;
}

void PresetProcessValues() {
    ScanProgressCounter = 0;
    VersionText = L"Version 6.10";
    RollUpHeight = 0;
    AutoIt = AutoItHelp = PowerShell = PowerShellCore = Python = JShell = L"";
    WindowPosSave = 0;
    WindowPosX = 10;
    WindowPosY = 10;
    WindowPosWidth = 680;
    WindowPosHeight = 760;
    EditorExternalWSH = EditorExternalAU3 = L"notepad.exe";
    EditorExternalPS1 = L"C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell_ise.exe";
    EditorExternalCorePS1 = EditorExternalPY = EditorExternalJSH = EditorExternalVB = EditorExternalCS = L"notepad.exe";
    sapfewse = L"";
    CodePage = 1252;
    ShowServerInstancesHint = 1;
    UserScripting = 1;
    WarnOnAttach = 1;
    WarnOnConnection = 1;
    ShowNativeWinDlgs = 0;
    WinDir = EnvironmentValue(L"WINDIR");
    AmsiDllPath = WinDir + L"\\SysWOW64\\amsi.dll";
    AMSIAcceptedRiskLevel = 1;
}

namespace {
std::wstring programFolderOverride;
}

void SetProgramFolder(const std::wstring& folder) {
    programFolderOverride = folder;
    if (!folder.empty() && folder.back() != L'\\' && folder.back() != L'/') programFolderOverride += L'\\';
}

std::wstring ProgramFolder() {
    if (!programFolderOverride.empty()) return programFolderOverride;
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    return path.substr(0, path.find_last_of(L"\\/") + 1);
}
