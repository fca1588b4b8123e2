// Reading the logs the stand-ins write (standin/StandInLog.h).
#pragma once

#include "common/Text.h"
#include "testsupport/TestFolder.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace test_support {

// Fails the test, once, with the lines a stand-in could not write to the log
// at `path`: it puts them in "<log>.lost".
inline void ReportLostLogLines(const std::wstring& path) {
    const std::wstring lost = path + L".lost";
    HANDLE h = CreateFileW(lost.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    std::string lines;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got) lines.append(buffer, got);
    CloseHandle(h);
    DeleteFileW(lost.c_str());
    ADD_FAILURE() << "a stand-in could not write these lines to " << ToUtf8(path) << ":\n" << lines;
}

// The log `name` of the folder as it stands now.
inline std::string StandInLog(const TestFolder& folder, const std::wstring& name) {
    ReportLostLogLines(folder.path() + name);
    return folder.read(name);
}

} // namespace test_support
