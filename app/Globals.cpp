/*
 * Defines the process-wide values and lists and gives them their start-up presets.
 * CreateProcessLists empties the lists. PresetProcessValues then resets the settings to their
 * defaults while keeping the tool list, sets the fixed presets and derives WinDir and AmsiDllPath
 * from the environment.
 */
#include "app/Globals.h"

#include "app/Settings.h"
#include "sapgui/SapGui.h"
#include "scripts/Snippets.h"

#include <windows.h>

std::vector<ApiEntry> ApiList;

unsigned long MainThreadId = 0;
// Their presets are set by PresetProcessValues, once.
std::wstring ProgramErrorText;
std::wstring VersionText;
int RollUpHeight;
uint8_t ShowServerInstancesHint;
int64_t UserScripting, WarnOnAttach, WarnOnConnection, ShowNativeWinDlgs;
std::wstring WinDir;
std::wstring AmsiDllPath;

void CreateProcessLists() {
    SnippetList.clear();
    ApiList.clear();
    CurrentSettings.ToolList.clear();
}

std::wstring EnvironmentValue(const wchar_t* name) {
    // A first call with no buffer returns the size needed, including the terminating zero; 0 is
    // taken as not set.
    DWORD n = GetEnvironmentVariableW(name, nullptr, 0);
    if (n == 0) return {};
    std::wstring value(n, L'\0');
    n = GetEnvironmentVariableW(name, value.data(), n);
    // The second call returns the length without the zero, so the string is cut to it. A
    // 10-character value needs 11 slots and ends as 10.
    value.resize(n);
    return value;
}

void PresetProcessValues() {
    ScanProgressCounter = 0;
    VersionText = L"Version 6.10";
    RollUpHeight = 0;
    // The tools are a list of their own: created empty above, filled only by reading the file.
    std::vector<ToolEntry> tools = std::move(CurrentSettings.ToolList);
    CurrentSettings = Settings();
    CurrentSettings.ToolList = std::move(tools);
    ShowServerInstancesHint = 1;
    UserScripting = 1;
    WarnOnAttach = 1;
    WarnOnConnection = 1;
    ShowNativeWinDlgs = 0;
    WinDir = EnvironmentValue(L"WINDIR");
    // Built by appending to WinDir, so it follows whatever the environment gives.
    AmsiDllPath = WinDir + L"\\SysWOW64\\amsi.dll";
}
