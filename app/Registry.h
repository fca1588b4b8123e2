// Read-only access to the few registry values the program shows.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

// 1 when `key` opens for reading under `root` and holds the value `name` (any type), else 0.
int RegistryValueExists(HKEY root, const std::wstring& key, const std::wstring& name);
// The value as a number when it is a REG_DWORD or REG_QWORD; 0 otherwise or when missing.
int64_t ReadRegistryNumber(HKEY root, const std::wstring& key, const std::wstring& name);
// Sets UserScripting, WarnOnAttach, WarnOnConnection and ShowNativeWinDlgs from the
// SAP GUI front-end keys, the user's values before the machine's.
void ReadSapGuiSecurityFlags();
// The label that tells whether Windows Script Host is enabled on this machine.
std::wstring WindowsScriptHostStateText();
