// The registry flags, written into the test prefix's registry through the API and
// read back through the program's functions.
#include "app/Globals.h"
#include "app/Registry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// The program reads with no view flag, so it sees the view of its own build:
// the 32-bit view (WOW6432Node on 64-bit Windows, where 32-bit SAP GUI writes
// its machine values) for the 32-bit program, the 64-bit view for a 64-bit build.
#ifdef _WIN64
const REGSAM ProgramView = KEY_WOW64_64KEY;
// OtherView is the view this build's reads skip. Values are written there only to check that the
// program misses them.
const REGSAM OtherView = KEY_WOW64_32KEY;
#else
const REGSAM ProgramView = KEY_WOW64_32KEY;
const REGSAM OtherView = KEY_WOW64_64KEY;
#endif

// Both SAP keys lie under SOFTWARE\SAP, so removeSap clears them. WshKey lies outside that tree,
// so the WshLabel fixture saves and restores its value instead.
const wchar_t* const Security = L"SOFTWARE\\SAP\\SAPGUI Front\\SAP Frontend Server\\Security";
const wchar_t* const Scripting = L"SOFTWARE\\SAP\\SAPGUI Front\\SAP Frontend Server\\Scripting";
const wchar_t* const WshKey = L"SOFTWARE\\Microsoft\\Windows Script Host\\Settings";

// The key is opened with KEY_SET_VALUE plus the view flag, so the value lands in that 32-bit or
// 64-bit view. A failed ASSERT_EQ here returns only from this helper, and the calling test goes
// on.
void setValue(HKEY root, const wchar_t* key, const wchar_t* name, DWORD type, const void* data, DWORD size,
              REGSAM view = ProgramView) {
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyExW(root, key, 0, nullptr, 0, KEY_SET_VALUE | view, nullptr, &k, nullptr), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(k, name, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
    RegCloseKey(k);
}

void setDword(HKEY root, const wchar_t* key, const wchar_t* name, DWORD v, REGSAM view = ProgramView) {
    // sizeof v is 4, the full size of a REG_DWORD.
    setValue(root, key, name, REG_DWORD, &v, sizeof v, view);
}

void setText(HKEY root, const wchar_t* key, const wchar_t* name, const std::wstring& text) {
    // The size counts the terminating null. For example, "1" gives (1 + 1) * 2 = 4 bytes, and ""
    // gives 2 bytes, so an empty text still exists as a value.
    setValue(root, key, name, REG_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

// Each of the four hive and view pairs is visited. Opening SOFTWARE with the view flag picks whose
// SAP tree RegDeleteTreeW removes. Failures are ignored, so a missing tree is no error.
void removeSap() {
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE})
        for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
            HKEY software = nullptr;
            if (RegOpenKeyExW(root, L"SOFTWARE", 0, KEY_ALL_ACCESS | view, &software) == ERROR_SUCCESS) {
                RegDeleteTreeW(software, L"SAP");
                RegCloseKey(software);
            }
        }
}

class RegistryFlags : public ::testing::Test {
protected:
    // The tree is cleared before the presets are applied, so values left by an earlier aborted run
    // cannot reach the read. The first test shows the presets as 1, 1, 1 and 0.
    void SetUp() override {
        removeSap();
        PresetProcessValues();
    }
    void TearDown() override { removeSap(); }
};

// With no SAP tree at all, every flag keeps its preset.
TEST_F(RegistryFlags, NoSapGuiKeepsThePresets) {
    ReadSapGuiSecurityFlags();
    EXPECT_EQ(UserScripting, 1);
    EXPECT_EQ(WarnOnAttach, 1);
    EXPECT_EQ(WarnOnConnection, 1);
    EXPECT_EQ(ShowNativeWinDlgs, 0);
}

TEST_F(RegistryFlags, UserValueHidesTheMachineValue) {
    setDword(HKEY_CURRENT_USER, Security, L"UserScripting", 0);
    setDword(HKEY_LOCAL_MACHINE, Security, L"UserScripting", 1);
    setText(HKEY_CURRENT_USER, Security, L"WarnOnAttach", L"1"); // text reads as 0, machine value unseen
    setDword(HKEY_LOCAL_MACHINE, Security, L"WarnOnAttach", 1);
    setDword(HKEY_LOCAL_MACHINE, Security, L"WarnOnConnection", 0); // only the machine has it
    setDword(HKEY_CURRENT_USER, Scripting, L"ShowNativeWinDlgs", 1);
    ReadSapGuiSecurityFlags();
    EXPECT_EQ(UserScripting, 0);
    EXPECT_EQ(WarnOnAttach, 0);
    EXPECT_EQ(WarnOnConnection, 0);
    EXPECT_EQ(ShowNativeWinDlgs, 1);
}

// A machine value in the other build's view is not the program's: the 32-bit
// program does not see the 64-bit view, a 64-bit build not WOW6432Node.
TEST_F(RegistryFlags, MachineValueOfTheOtherViewIsUnseen) {
    // Values only in OtherView leave the presets at 1. The same name written in ProgramView then
    // reads as 0, so the first result came from the view and not from a failed read.
    setDword(HKEY_LOCAL_MACHINE, Security, L"UserScripting", 0, OtherView);
    setDword(HKEY_LOCAL_MACHINE, Security, L"WarnOnAttach", 0, OtherView);
    ReadSapGuiSecurityFlags();
    EXPECT_EQ(UserScripting, 1);
    EXPECT_EQ(WarnOnAttach, 1);
    setDword(HKEY_LOCAL_MACHINE, Security, L"UserScripting", 0, ProgramView);
    ReadSapGuiSecurityFlags();
    EXPECT_EQ(UserScripting, 0);
}

// A ShowNativeWinDlgs value under Security is ignored, so the preset 0 stays.
TEST_F(RegistryFlags, ShowNativeWinDlgsIsReadUnderScriptingOnly) {
    setDword(HKEY_CURRENT_USER, Security, L"ShowNativeWinDlgs", 1);
    ReadSapGuiSecurityFlags();
    EXPECT_EQ(ShowNativeWinDlgs, 0);
}

// "short" holds the bytes 0x34, 0x12, which read little-endian as 0x1234. A REG_QWORD keeps all 64
// bits. REG_BINARY reads as 0 even at 4 bytes, and so does a REG_QWORD of 12 bytes.
TEST_F(RegistryFlags, NumbersOfEveryType) {
    const uint64_t big = 0x100000002ULL;
    const unsigned char small[2] = {0x34, 0x12};
    const unsigned char four[4] = {1, 2, 3, 4};
    // Only the first byte is 1; the other eleven are 0.
    const unsigned char twelve[12] = {1};
    const DWORD high = 0xFFFFFFFF;
    setValue(HKEY_CURRENT_USER, Security, L"qword", REG_QWORD, &big, sizeof big);
    setValue(HKEY_CURRENT_USER, Security, L"high", REG_DWORD, &high, sizeof high);
    setValue(HKEY_CURRENT_USER, Security, L"short", REG_DWORD, small, sizeof small);
    setValue(HKEY_CURRENT_USER, Security, L"binary", REG_BINARY, four, sizeof four);
    setValue(HKEY_CURRENT_USER, Security, L"long", REG_BINARY, twelve, sizeof twelve);
    setValue(HKEY_CURRENT_USER, Security, L"longQword", REG_QWORD, twelve, sizeof twelve);
    setText(HKEY_CURRENT_USER, Security, L"empty", L"");
    const struct {
        const wchar_t* name;
        int exists;
        int64_t number;
    } cases[] = {
        {L"qword", 1, 0x100000002LL},
        {L"high", 1, 0xFFFFFFFFLL}, // zero-extended
        {L"short", 1, 0x1234},
        {L"binary", 1, 0},
        {L"long", 1, 0},
        {L"longQword", 1, 0}, // more than 8 bytes
        {L"empty", 1, 0},
        {L"missing", 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RegistryValueExists(HKEY_CURRENT_USER, Security, c.name), c.exists) << c.name;
        EXPECT_EQ(ReadRegistryNumber(HKEY_CURRENT_USER, Security, c.name), c.number) << c.name;
    }
    // A missing key reads like a missing value: it does not exist and gives 0.
    EXPECT_EQ(RegistryValueExists(HKEY_CURRENT_USER, L"SOFTWARE\\SAP\\no such key", L"x"), 0);
    EXPECT_EQ(ReadRegistryNumber(HKEY_CURRENT_USER, L"SOFTWARE\\SAP\\no such key", L"x"), 0);
}

// Keeps the machine's own "Enabled" value, if it has one, and puts it back.
class WshLabel : public ::testing::Test {
protected:
    // The machine value is read in ProgramView, the view the program reads. Its type and byte
    // count are kept so that TearDown can write it back the same way. had stays false when the key
    // or the value is absent.
    void SetUp() override {
        HKEY k = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, WshKey, 0, KEY_READ | ProgramView, &k) == ERROR_SUCCESS) {
            DWORD size = sizeof saved;
            had = RegQueryValueExW(k, L"Enabled", nullptr, &type, saved, &size) == ERROR_SUCCESS;
            savedSize = size;
            RegCloseKey(k);
        }
    }
    // A value that existed before the test is restored. Otherwise the test's own value is deleted,
    // so the machine keeps no new "Enabled".
    void TearDown() override {
        if (had)
            setValue(HKEY_LOCAL_MACHINE, WshKey, L"Enabled", type, saved, savedSize);
        else
            removeEnabled();
    }
    // Only the value is deleted; the key itself stays.
    static void removeEnabled() {
        HKEY k = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, WshKey, 0, KEY_SET_VALUE | ProgramView, &k) == ERROR_SUCCESS) {
            RegDeleteValueW(k, L"Enabled");
            RegCloseKey(k);
        }
    }
    bool had = false;
    DWORD type = 0, savedSize = 0;
    // saved takes at most 256 bytes of the original value.
    BYTE saved[256] = {};
};

// Enabled shows only for an absent value or a DWORD 1. A text "1" counts as disabled, just as a
// text reads as 0 in the registry flags.
TEST_F(WshLabel, TextFollowsTheMachineValue) {
    removeEnabled();
    EXPECT_EQ(WindowsScriptHostStateText(), L"Windows Script Host is enabled");
    setText(HKEY_LOCAL_MACHINE, WshKey, L"Enabled", L"1");
    EXPECT_EQ(WindowsScriptHostStateText(), L"Windows Script Host is disabled");
    setDword(HKEY_LOCAL_MACHINE, WshKey, L"Enabled", 0);
    EXPECT_EQ(WindowsScriptHostStateText(), L"Windows Script Host is disabled");
    setDword(HKEY_LOCAL_MACHINE, WshKey, L"Enabled", 1);
    EXPECT_EQ(WindowsScriptHostStateText(), L"Windows Script Host is enabled");
}

} // namespace
