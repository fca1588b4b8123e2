/*
 * Reads numbers from the registry through OpenKey, a key handle that closes itself when it leaves
 * scope. ReadSapGuiSecurityFlags fills four globals, each from the current user's hive when the
 * value is there and otherwise from the machine's. WindowsScriptHostStateText turns one machine
 * value into a label.
 */
#include "app/Registry.h"

#include "app/Globals.h"

#include <cstring>

namespace {

const wchar_t* const SecurityKey = L"SOFTWARE\\SAP\\SAPGUI Front\\SAP Frontend Server\\Security";
const wchar_t* const ScriptingKey = L"SOFTWARE\\SAP\\SAPGUI Front\\SAP Frontend Server\\Scripting";

// No view flag: a 32-bit program reads the 32-bit view, where a 32-bit SAP GUI writes.
struct OpenKey {
    HKEY handle = nullptr;
    // On any open failure the handle is reset to nullptr, which every caller tests before querying
    // and which the destructor skips.
    OpenKey(HKEY root, const std::wstring& key) {
        if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) handle = nullptr;
    }
    ~OpenKey() {
        if (handle) RegCloseKey(handle);
    }
};

// When neither hive holds the value, the flag keeps what it had; a value that is present under a
// root but is not a DWORD or QWORD sets it to 0.
void readFlag(int64_t& flag, const wchar_t* key, const wchar_t* name) {
    if (RegistryValueExists(HKEY_CURRENT_USER, key, name))
        flag = ReadRegistryNumber(HKEY_CURRENT_USER, key, name);
    else if (RegistryValueExists(HKEY_LOCAL_MACHINE, key, name))
        flag = ReadRegistryNumber(HKEY_LOCAL_MACHINE, key, name);
}

} // namespace

int RegistryValueExists(HKEY root, const std::wstring& key, const std::wstring& name) {
    OpenKey k(root, key);
    if (!k.handle) return 0;
    return RegQueryValueExW(k.handle, name.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS ? 1 : 0;
}

int64_t ReadRegistryNumber(HKEY root, const std::wstring& key, const std::wstring& name) {
    OpenKey k(root, key);
    if (!k.handle) return 0;
    unsigned char buffer[8] = {};
    DWORD type = 0, size = sizeof buffer;
    if (RegQueryValueExW(k.handle, name.c_str(), nullptr, &type, buffer, &size) != ERROR_SUCCESS) return 0;
    // Data shorter than 8 bytes is zero-extended; longer data failed the query above.
    if (type != REG_DWORD && type != REG_QWORD) return 0;
    int64_t v;
    memcpy(&v, buffer, sizeof v);
    return v;
}

void ReadSapGuiSecurityFlags() {
    readFlag(UserScripting, SecurityKey, L"UserScripting");
    readFlag(WarnOnAttach, SecurityKey, L"WarnOnAttach");
    readFlag(WarnOnConnection, SecurityKey, L"WarnOnConnection");
    readFlag(ShowNativeWinDlgs, ScriptingKey, L"ShowNativeWinDlgs");
}

std::wstring WindowsScriptHostStateText() {
    const wchar_t* key = L"SOFTWARE\\Microsoft\\Windows Script Host\\Settings";
    // Only an existing value that reads as 0 gives the disabled label; a missing key or value
    // counts as enabled.
    if (RegistryValueExists(HKEY_LOCAL_MACHINE, key, L"Enabled") &&
        ReadRegistryNumber(HKEY_LOCAL_MACHINE, key, L"Enabled") == 0)
        return L"Windows Script Host is disabled";
    return L"Windows Script Host is enabled";
}
