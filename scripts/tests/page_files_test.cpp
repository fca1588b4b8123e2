// Files of the free-text pages, without a window: byte-order marks and code
// page on the way in, the two formats on the way out, the write that leaves the
// target whole when it fails, and the C# WebDriver converter.
#include "app/tests/TestFolder.h"
#include "scripts/PageFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

// "aä€😀" in UTF-8, the text each marked fixture holds.
const std::string Mixed = "a\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80\r\n";

// DecodePageFile returns whether a byte-order mark was found and writes the UTF-8 result into its
// second argument.
TEST(PageFiles, DecodesByTheByteOrderMark) {
    const struct {
        const char* name;
        std::string bytes;
        std::string text;
        bool marked;
    } cases[] = {
        {"UTF-8", "\xEF\xBB\xBF" + Mixed, Mixed, true},
        {"UTF-16 LE", "\xFF\xFE" "a\0\xE4\0\xAC\x20\x3D\xD8\x00\xDE\r\0\n\0"s, Mixed, true},
        {"UTF-16 BE", "\xFE\xFF" "\0a\0\xE4\x20\xAC\xD8\x3D\xDE\x00\0\r\0\n"s, Mixed, true},
        {"UTF-32 LE", "\xFF\xFE\0\0" "a\0\0\0\xE4\0\0\0\xAC\x20\0\0\x00\xF6\x01\0\r\0\0\0\n\0\0\0"s, Mixed, true},
        {"UTF-32 BE", "\0\0\xFE\xFF" "\0\0\0a\0\0\0\xE4\0\0\x20\xAC\0\x01\xF6\x00\0\0\0\r\0\0\0\n"s, Mixed, true},
        {"mark only", "\xEF\xBB\xBF", "", true},
        {"UTF-16 LE mark only", "\xFF\xFE", "", true},
        {"empty", "", "", false},
        // Zero characters do not end the text.
        {"UTF-16 LE with zero", "\xFF\xFE" "a\0\0\0b\0"s, "a\0b"s, true},
        {"UTF-16 odd byte", "\xFF\xFE" "a\0b"s, "a\xEF\xBF\xBD", true},
        {"UTF-32 beyond Unicode", "\0\0\xFE\xFF" "\0\x11\0\0"s, "\xEF\xBF\xBD", true},
        {"no mark, zero inside", "a\0b"s, "a\0b"s, false},
    };
    for (const auto& c : cases) {
        std::string text = "old";
        // The text starts as "old", so even an empty result must replace it, not append to it.
        EXPECT_EQ(DecodePageFile(c.bytes, text), c.marked) << c.name;
        EXPECT_EQ(text, c.text) << c.name;
    }
}

TEST(PageFiles, EightBitTextInTheSystemCodePage) {
    // Unmarked bytes are decoded by the system code page, so the expected UTF-8 below holds for
    // code page 1252 only.
    if (GetACP() != 1252) GTEST_SKIP() << "the cases are written for code page 1252";
    std::string text;
    EXPECT_FALSE(DecodePageFile("Gr\xFC\xDF" "e \x80\r\n", text));
    EXPECT_EQ(text, "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC\r\n");
    // Encoding without a mark gives back the same 8-bit bytes that were decoded.
    EXPECT_EQ(EncodePageFile(text, false), "Gr\xFC\xDF" "e \x80\r\n");
    // A character the code page lacks becomes what the system makes of it.
    EXPECT_EQ(EncodePageFile("x\xCE\xA9y", false), "x?y");
    // With a mark the output is UTF-8 behind the three-byte mark, whatever the code page; even
    // empty text gets the mark.
    EXPECT_EQ(EncodePageFile("x\xCE\xA9y", true), "\xEF\xBB\xBFx\xCE\xA9y");
    EXPECT_EQ(EncodePageFile("", true), "\xEF\xBB\xBF");
    EXPECT_EQ(EncodePageFile("", false), "");
}

TEST(PageFiles, ReadsWholeFilesOnly) {
    TestFolder folder;
    const std::string bytes = "\xFE\xFF" "\0a\0\0\0b"s;
    std::string read;
    // ReadPageFile returns the raw bytes without decoding, so the marked UTF-16 file comes back
    // byte for byte; a missing file or a folder fails.
    EXPECT_TRUE(ReadPageFile(folder.write(L"a.txt", bytes), read));
    EXPECT_EQ(read, bytes);
    EXPECT_TRUE(ReadPageFile(folder.write(L"empty.txt", ""), read));
    EXPECT_EQ(read, "");
    EXPECT_FALSE(ReadPageFile(folder.path() + L"missing.txt", read));
    EXPECT_FALSE(ReadPageFile(folder.makeFolder(L"sub"), read));
}

// Lists the entries directly in a folder whose path ends in a backslash, since "*" is appended as
// is; "." and ".." are left out, and a failed search gives an empty list.
std::vector<std::wstring> filesIn(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data{};
    HANDLE search = FindFirstFileW((folder + L"*").c_str(), &data);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        const std::wstring name = data.cFileName;
        if (name != L"." && name != L"..") names.push_back(name);
    } while (FindNextFileW(search, &data));
    FindClose(search);
    return names;
}

TEST(PageFiles, SafeWriteReplacesOrLeavesTheTargetAsItWas) {
    TestFolder folder;
    const std::wstring target = folder.write(L"note.txt", "old text");
    // An existing target gets the new content in place of the old.
    EXPECT_TRUE(WritePageFileSafely(target, "new"));
    EXPECT_EQ(folder.read(L"note.txt"), "new");
    // A target that does not yet exist is created, even for empty content.
    EXPECT_TRUE(WritePageFileSafely(folder.path() + L"fresh.txt", ""));
    EXPECT_TRUE(folder.exists(L"fresh.txt"));
    EXPECT_EQ(folder.read(L"fresh.txt"), "");

    SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_READONLY);
    // A read-only target makes the write fail and keeps its content.
    EXPECT_FALSE(WritePageFileSafely(target, "lost"));
    EXPECT_EQ(folder.read(L"note.txt"), "new");
    // Cleared here, so the later held-file failure comes from the held handle alone.
    SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);

    const std::wstring sub = folder.makeFolder(L"sub");
    // A folder as target, or a target in a missing folder, fails.
    EXPECT_FALSE(WritePageFileSafely(sub, "x"));
    EXPECT_FALSE(WritePageFileSafely(folder.path() + L"no folder\\x.txt", "x"));

    // A target another program holds without sharing stays as it was.
    HANDLE held = CreateFileW(target.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    // The handle was opened with no sharing, so the write cannot open the target and must leave it
    // as it was.
    EXPECT_FALSE(WritePageFileSafely(target, "lost"));
    CloseHandle(held);
    EXPECT_EQ(folder.read(L"note.txt"), "new");

    // No temporary file is left behind, whichever way it went.
    std::vector<std::wstring> names = filesIn(folder.path());
    // Sorted, since FindFirstFileW gives no fixed order; exactly these three entries means no
    // temporary file was left by any success or failure above.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::wstring>{L"fresh.txt", L"note.txt", L"sub"}));
}

// The cases expect "driver.FindElement(By." in any letter case to become
// "$script:driver.FindElementBy" and "))." to become ").", as in "f(g(x)).h", while "));" stays.
TEST(PageFiles, CSharpToPowerShell) {
    const struct {
        const wchar_t* in;
        const wchar_t* out;
    } cases[] = {
        {L"driver.FindElement(By.Id(\"q\")).Click();", L"$script:driver.FindElementById(\"q\").Click();"},
        {L"DRIVER.findelement(by.XPath(\"//a\")).SendKeys(\"x\");",
         L"$script:driver.FindElementByXPath(\"//a\").SendKeys(\"x\");"},
        {L"a = driver.FindElement(By.Name(\"n\"));\r\ndriver.FindElement(By.Id(\"i\")).Clear();",
         L"a = $script:driver.FindElementByName(\"n\"));\r\n$script:driver.FindElementById(\"i\").Clear();"},
        {L"f(g(x)).h", L"f(g(x).h"},
        {L"nothing to do", L"nothing to do"},
        {L"", L""},
        {L"driver.FindElement(By.", L"$script:driver.FindElementBy"},
    };
    for (const auto& c : cases) EXPECT_EQ(CSharpToPowerShellText(c.in), c.out) << c.in;
}

} // namespace
