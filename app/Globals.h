// Process-wide values and lists, alive from start-up to the end of the process.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// A user tool of the toolbar: button and command 226 + its list position.
struct ToolEntry {
    std::wstring Name;
    std::wstring Command;
};

extern std::vector<ToolEntry> ToolList;

// One line of the scripting API list, built at start-up from the type library text.
struct ApiEntry {
    std::wstring Group, Entry, SortKey, MemberName, ClassName, MemberClassKey, Kind;
};

extern std::vector<ApiEntry> ApiList;

// The thread that runs start-up, the event loop and the end.
extern unsigned long MainThreadId;

extern std::wstring ProgramErrorText;
extern std::wstring VersionText;
extern int RollUpHeight;
extern std::wstring AutoIt, AutoItHelp, PowerShell, PowerShellCore, Python, JShell;
extern int WindowPosSave;
extern int WindowPosX, WindowPosY, WindowPosWidth, WindowPosHeight;
extern std::wstring EditorExternalWSH, EditorExternalAU3, EditorExternalPS1, EditorExternalCorePS1, EditorExternalPY,
    EditorExternalJSH, EditorExternalVB, EditorExternalCS;
extern std::wstring sapfewse;
extern int CodePage;
extern uint8_t ShowServerInstancesHint;
extern int64_t UserScripting, WarnOnAttach, WarnOnConnection, ShowNativeWinDlgs;
extern std::wstring WinDir;
extern std::wstring AmsiDllPath;
extern int AMSIAcceptedRiskLevel;

// Creates the process-wide lists empty.
void CreateProcessLists();
// Gives every process-wide value its preset, in table order.
void PresetProcessValues();

// The value of an environment variable, "" when it is not set.
std::wstring EnvironmentValue(const wchar_t* name);

// The folder of the program file, with a trailing backslash.
std::wstring ProgramFolder();
// Makes ProgramFolder() answer `folder` (a trailing backslash is added), so tests
// can put fixture files beside a program of their choosing; "" restores the real one.
void SetProgramFolder(const std::wstring& folder);
