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
    const std::string lines = ReadSharing(lost);
    if (lines.empty()) return;
    DeleteFileW(lost.c_str());
    ADD_FAILURE() << "a stand-in could not write these lines to " << ToUtf8(path) << ":\n" << lines;
}

// The log `name` of the folder as it stands now.
inline std::string StandInLog(const TestFolder& folder, const std::wstring& name) {
    ReportLostLogLines(folder.path() + name);
    return folder.read(name);
}

} // namespace test_support
