// Process-wide values and lists, alive from start-up to the end of the process.
#pragma once

#include "common/Files.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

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
extern uint8_t ShowServerInstancesHint;
extern int64_t UserScripting, WarnOnAttach, WarnOnConnection, ShowNativeWinDlgs;
extern std::wstring WinDir;
extern std::wstring AmsiDllPath;

// Creates the process-wide lists empty (the settings' ToolList among them).
void CreateProcessLists();
// Gives every process-wide value its preset, in table order; the settings get
// the presets of Settings.
void PresetProcessValues();

// The value of an environment variable, "" when it is not set.
std::wstring EnvironmentValue(const wchar_t* name);
