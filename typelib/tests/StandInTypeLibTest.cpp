// The SAP GUI stand-in's "sapfewse.ocx", described whole, with and without
// the ProgID entries of its coclasses.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "FixtureText.h"
#include "standin/sapgui/StandIn.h"
#include "typelib/TypeLibInfo.h"

namespace {

std::wstring Path() {
    std::wstring p = fixture::Wide(STANDIN_TYPELIB);
    for (auto& c : p)
        if (c == L'/') c = L'\\';
    return p;
}

bool HasProgIds(const std::wstring& text) { return text.compare(0, 2, L";[") == 0; }

TEST(StandInTypeLibrary, FullText) {
    ASSERT_EQ(GetFileAttributesW(Path().c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u) << "missing: " << STANDIN_TYPELIB;
    // Leave the prefix's entries as they were found.
    const bool wereRegistered = HasProgIds(TypeLibInfo::DescribeTypeLibrary(Path()));

    ASSERT_EQ(sapgui_standin::RegisterProgIds(true), S_OK);
    const std::wstring bare = TypeLibInfo::DescribeTypeLibrary(Path());
    ASSERT_EQ(sapgui_standin::RegisterProgIds(false), S_OK);
    const std::wstring full = TypeLibInfo::DescribeTypeLibrary(Path());
    if (!wereRegistered) sapgui_standin::RegisterProgIds(true);

    fixture::ExpectText("sapfewse.txt", full);
    // Without the registry entries only the ProgIDs are missing.
    const size_t progIdsEnd = full.rfind(L"];");
    ASSERT_NE(progIdsEnd, std::wstring::npos);
    const std::wstring body = full.substr(progIdsEnd + 2);
    EXPECT_EQ(bare, body.compare(0, 1, L"{") == 0 ? body : L";" + body);
}

} // namespace
