// Script file bytes to editor text and back, the save path rule, safe saving,
// the rescue file and the external editor's file, command line and folder.
#include "scripts/ScriptFiles.h"

#include "testsupport/BoundedThread.h"
#include "testsupport/TestFolder.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Each int in the list is cut to one char, so byte values such as 0xFF and 0 can be written
// plainly, and embedded zeros stay in the string.
std::string bytesOf(std::initializer_list<int> list) {
    std::string s;
    for (int b : list) s += static_cast<char>(b);
    return s;
}

// Each byte becomes two upper-case hex digits and a space, so "a" gives "61 ". Failing comparisons
// then show the bytes readably instead of raw UTF-8.
std::string hex(const std::string& s) {
    static const char digits[] = "0123456789ABCDEF";
    std::string h;
    for (unsigned char c : s) {
        h += digits[c >> 4];
        h += digits[c & 15];
        h += ' ';
    }
    return h;
}

// The pattern is the folder's path with "*" added, so the path must end in a backslash, as every
// use of path() here assumes. The "." and ".." entries are dropped. Names come in the file
// system's order, so callers that expect more than one name sort them first.
std::vector<std::wstring> folderEntries(const TestFolder& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((folder.path() + L"*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        if (wcscmp(data.cFileName, L".") && wcscmp(data.cFileName, L"..")) names.push_back(data.cFileName);
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return names;
}

// ---- Loading --------------------------------------------------------------------

TEST(ScriptFileLoading, ByteOrderMarksAndCodePages) {
    // Cases with a mark pass code page 1252 as well, to show that a mark outranks the code page.
    const std::string smiley = "\xF0\x9F\x98\x80"; // U+1F600, four bytes in UTF-8
    const struct {
        const char* name;
        std::string bytes;
        unsigned codePage;
        std::string expected;
    } cases[] = {
        {"UTF-8 with mark",
         "\xEF\xBB\xBF"
         "a\xC3\xA4" +
             smiley,
         1252, "a\xC3\xA4" + smiley},
        // Without a mark the bytes are Windows-1252: C3 A4 become U+00C3 U+00A4.
        {"UTF-8 without mark", "\xC3\xA4", 1252, "\xC3\x83\xC2\xA4"},
        {"UTF-16 LE", bytesOf({0xFF, 0xFE, 'a', 0, 0xE4, 0, 0x3D, 0xD8, 0x00, 0xDE, '\r', 0, '\n', 0}), 1252,
         "a\xC3\xA4" + smiley + "\r\n"},
        {"UTF-16 BE", bytesOf({0xFE, 0xFF, 0, 'a', 0, 0xE4, 0xD8, 0x3D, 0xDE, 0x00}), 1252, "a\xC3\xA4" + smiley},
        {"UTF-32 LE", bytesOf({0xFF, 0xFE, 0, 0, 'a', 0, 0, 0, 0x00, 0xF6, 0x01, 0, 0xE4, 0, 0, 0}), 1252,
         "a" + smiley + "\xC3\xA4"},
        {"UTF-32 BE", bytesOf({0, 0, 0xFE, 0xFF, 0, 0, 0, 'a', 0, 1, 0xF6, 0}), 1252, "a" + smiley},
        {"UTF-32 out of range", bytesOf({0xFF, 0xFE, 0, 0, 0, 0, 0x11, 0, 0, 0xD8, 0, 0}), 1252,
         "\xEF\xBF\xBD\xEF\xBF\xBD"},
        // Characters above U+07FF: three UTF-8 bytes each, every one arrives.
        {"Windows-1252 quotes and dashes", "\x93\x94\x96\x97\x80", 1252,
         "\xE2\x80\x9C\xE2\x80\x9D\xE2\x80\x93\xE2\x80\x94\xE2\x82\xAC"},
        {"code page 437", "\x84\x94", 437, "\xC3\xA4\xC3\xB6"},
        {"only a UTF-8 mark", "\xEF\xBB\xBF", 1252, ""},
        {"only a UTF-16 mark", "\xFF\xFE", 1252, ""},
        {"empty file", "", 1252, ""},
        {"zero ends 8-bit text", std::string("ab\0cd", 5), 1252, "ab"},
        {"zero ends UTF-8 text",
         std::string("\xEF\xBB\xBF"
                     "ab\0cd",
                     8),
         1252, "ab"},
        {"zero ends UTF-16 text", bytesOf({0xFF, 0xFE, 'a', 0, 0, 0, 'b', 0}), 1252, "a"},
        {"odd last byte of UTF-16", bytesOf({0xFF, 0xFE, 'a', 0, 'b'}), 1252, "a"},
        {"no mark, starting like one",
         "\xFE"
         "a",
         1252,
         "\xC3\xBE"
         "a"},
    };
    // ASSERT stops at the first case that fails to decode; EXPECT goes on through every case and
    // names each one that differs.
    for (const auto& c : cases) {
        std::string text;
        ASSERT_TRUE(DecodeScriptFile(c.bytes, c.codePage, text)) << c.name;
        EXPECT_EQ(hex(text), hex(c.expected)) << c.name;
    }
}

TEST(ScriptFileLoading, MarksAreTestedInOrder) {
    // FF FE 00 00 is read as the four-byte UTF-32 mark, not as a UTF-16 mark followed by a zero
    // character. With 00 01 after FF FE, the two-byte UTF-16 mark wins.
    EXPECT_EQ(DetectFileText(bytesOf({0xFF, 0xFE, 0, 0})).form, FileTextForm::Utf32Le);
    EXPECT_EQ(DetectFileText(bytesOf({0xFF, 0xFE, 0, 1})).form, FileTextForm::Utf16Le);
    EXPECT_EQ(DetectFileText(bytesOf({0, 0, 0xFE, 0xFF})).form, FileTextForm::Utf32Be);
    // Two bytes are enough for a UTF-16 mark, and markLength reports how many bytes to skip.
    EXPECT_EQ(DetectFileText(bytesOf({0xFE, 0xFF})).markLength, 2u);
    // EF BB without its third byte is no mark, so the bytes fall back to the code page.
    EXPECT_EQ(DetectFileText(bytesOf({0xEF, 0xBB})).form, FileTextForm::CodePage);
}

TEST(ScriptFileLoading, UnknownCodePageFails) {
    std::string text = "kept";
    // 12345 serves in these tests as a code page that does not exist. Only the false result is
    // checked here.
    EXPECT_FALSE(DecodeScriptFile("abc", 12345, text));
}

// Large texts are converted in pieces: no character may be cut at a piece's edge.
TEST(ScriptFileLoading, LargeFilesArriveWhole) {
    // 3 << 20 is 3,145,728 bytes of E4, and each one must become the two UTF-8 bytes C3 A4, so the
    // text is 6,291,456 bytes long.
    const std::size_t n = 3u << 20;
    std::string text;
    ASSERT_TRUE(DecodeScriptFile(std::string(n, '\xE4'), 1252, text));
    ASSERT_EQ(text.size(), 2 * n);
    EXPECT_EQ(text.find_first_not_of("\xC3\xA4"), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 2), "\xC3\xA4");

    // A surrogate pair across the first piece's edge.
    std::string utf16 = "\xFF\xFE";
    // That is 2^20 - 1 code units of 'a' after the mark. The high surrogate is therefore the
    // 2^20-th unit and the low one comes after it.
    for (std::size_t i = 0; i + 1 < (1u << 20); ++i) utf16 += std::string("a\0", 2);
    utf16 += bytesOf({0x3D, 0xD8, 0x00, 0xDE, 'z', 0});
    ASSERT_TRUE(DecodeScriptFile(utf16, 1252, text));
    // 2^20 - 1 one-byte letters, 4 bytes for the pair joined into one character, and 1 for 'z'.
    EXPECT_EQ(text.size(), (1u << 20) - 1 + 4 + 1);
    EXPECT_EQ(text.substr(text.size() - 5), "\xF0\x9F\x98\x80z");

    // Bytes that are no UTF-8 at all, in the UTF-8 code page and back: every piece moves on.
    const std::string invalid((1u << 21) + 5, '\x80');
    ASSERT_TRUE(DecodeScriptFile(invalid, 65001, text));
    // Only whole three-byte replacement characters may come out, however the pieces cut the 2^21 +
    // 5 bytes. The first one is the UTF-8 form of U+FFFD.
    EXPECT_EQ(text.size() % 3, 0u);
    EXPECT_EQ(text.substr(0, 3), "\xEF\xBF\xBD");
    std::string back;
    ASSERT_TRUE(CodePageFromUtf8(invalid, 1252, back));
    // Bytes that are not UTF-8 cannot be mapped to 1252, so every output byte is the default '?'.
    EXPECT_EQ(back.find_first_not_of('?'), std::string::npos);

    // A two-byte character across the edge on the way back.
    std::string utf8(((1u << 20) - 1), 'a');
    // The two-byte character starts at byte 2^20 - 1, so a 2^20-byte piece would split it. It
    // becomes the single byte E4, which gives 2^20 + 1 bytes in all.
    utf8 += "\xC3\xA4z";
    std::string bytes;
    ASSERT_TRUE(CodePageFromUtf8(utf8, 1252, bytes));
    EXPECT_EQ(bytes.size(), (1u << 20) + 1);
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\xE4z");
}

// What the system's own conversion makes of 8-bit text in `codePage`, as UTF-8.
std::string systemUtf8(unsigned codePage, const std::string& bytes) {
    // A zero length makes MultiByteToWideChar fail, so empty input returns at once.
    if (bytes.empty()) return {};
    // This is the usual two-call pattern: the first call asks for the length, the second fills a
    // buffer of that size. Because explicit lengths are passed, no terminator is added.
    const int n = MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), &wide[0], n);
    const int m = WideCharToMultiByte(CP_UTF8, 0, wide.data(), n, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(m), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), n, &utf8[0], m, nullptr, nullptr);
    return utf8;
}

// Every piece the reader gives, joined; `pieces` counts them.
std::string readAll(ScriptTextReader& reader, int* pieces = nullptr, bool* eachWhole = nullptr) {
    // The pieces are appended in the order Next gives them, so the result is the reader's whole
    // text.
    std::string joined;
    const char* data = nullptr;
    std::size_t count = 0;
    if (pieces) *pieces = 0;
    if (eachWhole) *eachWhole = true;
    while (reader.Next(data, count)) {
        if (pieces) ++*pieces;
        // A piece ends on a character's edge: it is valid UTF-8 by itself.
        if (eachWhole &&
            MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, data, static_cast<int>(count), nullptr, 0) <= 0)
            *eachWhole = false;
        joined.append(data, count);
    }
    return joined;
}

// Single-byte code pages go through a table of their 256 bytes: each byte must
// come out as the system's conversion makes it, undefined bytes included.
TEST(ScriptFileLoading, SingleByteCodePagesMapEveryByteAsTheSystemDoes) {
    // Bytes 1 to 255 are used; a zero byte would end the text during decoding.
    std::string all; // without 0, which ends the text
    for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
    // 037 (EBCDIC) does not even keep the bytes below 0x80.
    for (unsigned cp : {1252u, 1250u, 1251u, 1253u, 437u, 850u, 874u, 37u}) {
        SCOPED_TRACE(cp);
        ASSERT_TRUE(IsValidCodePage(cp));
        std::string text;
        ASSERT_TRUE(DecodeScriptFile(all, cp, text));
        // Decoding in one go must match the system's conversion of the same bytes, byte for byte.
        EXPECT_EQ(hex(text), hex(systemUtf8(cp, all)));
        CodePageByteTable table;
        ASSERT_TRUE(MakeCodePageByteTable(cp, table));
        // asciiKept is false only for 37, whose bytes below 0x80 are not the same characters in
        // UTF-8.
        EXPECT_EQ(table.asciiKept, cp != 37u);
        // Byte 0 is checked here too, since the table covers all 256 bytes even though decoding
        // stops at zero.
        for (int b = 0; b < 256; ++b) {
            const std::string one(1, static_cast<char>(b));
            EXPECT_EQ(hex(std::string(table.utf8[b], table.length[b])), hex(systemUtf8(cp, one))) << b;
        }
    }
    // The five bytes that Windows-1252 leaves undefined: the control characters of the same number.
    for (int b : {0x81, 0x8D, 0x8F, 0x90, 0x9D}) {
        std::string text;
        ASSERT_TRUE(DecodeScriptFile(std::string(1, static_cast<char>(b)), 1252, text));
        EXPECT_EQ(hex(text), hex(std::string{'\xC2', static_cast<char>(b)})) << b;
    }
    // Code pages of more than one byte per character have no table.
    CodePageByteTable table;
    // 12345, an invalid page, is refused the same way as the multi-byte pages 932, 936 and 65001.
    for (unsigned cp : {932u, 936u, 65001u, 12345u}) EXPECT_FALSE(MakeCodePageByteTable(cp, table)) << cp;
}

TEST(ScriptFileLoading, ReaderPiecesJoinToTheWholeText) {
    // 8-bit text of several pieces: runs of plain letters of every length
    // between bytes of one, two and three UTF-8 bytes, so that the runs and the
    // pieces start and end at every offset.
    std::string bytes;
    // The fixed seed makes the byte sequence the same on every run. Each step appends 0 to 19 'a's
    // and one byte from 0x80 to 0xFF. In 1252 such a byte gives two or three UTF-8 bytes; in 37
    // even the 'a's are not ASCII.
    unsigned seed = 25;
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    while (bytes.size() < 300001) {
        bytes.append(next() % 20, 'a');
        bytes += static_cast<char>(0x80 + next() % 128);
    }
    // An odd total length leaves a short last piece.
    bytes.resize(300001);
    for (unsigned cp : {1252u, 37u}) {
        SCOPED_TRACE(cp);
        ScriptTextReader reader;
        ASSERT_TRUE(reader.Start(bytes, cp));
        EXPECT_TRUE(reader.ReadsBytes());
        int pieces = 0;
        bool eachWhole = false;
        const std::string text = readAll(reader, &pieces, &eachWhole);
        // More than one piece proves the text was actually split, and eachWhole proves no piece
        // ends inside a character.
        EXPECT_GT(pieces, 1);
        EXPECT_TRUE(eachWhole);
        EXPECT_EQ(text.size(), reader.Size());
        // The whole joined text must equal what the system's conversion gives for the same bytes.
        EXPECT_TRUE(text == systemUtf8(cp, bytes));
    }

    // UTF-8 after its mark is the file's own bytes, one piece, a character across any edge included.
    const std::string utf8 = "\xEF\xBB\xBF" + std::string((1u << 16) - 2, 'a') + "\xF0\x9F\x98\x80z";
    ScriptTextReader reader;
    ASSERT_TRUE(reader.Start(utf8, 1252));
    const char* data = nullptr;
    std::size_t count = 0;
    ASSERT_TRUE(reader.Next(data, count));
    // The returned pointer is inside the caller's string, just past the three mark bytes. The
    // input must therefore stay alive and unchanged while its pieces are read.
    EXPECT_EQ(data, utf8.data() + 3);
    EXPECT_EQ(count, utf8.size() - 3);
    EXPECT_EQ(reader.Size(), count);
    EXPECT_FALSE(reader.Next(data, count));

    // UTF-16 is converted whole at the start: the file's bytes may go at once.
    std::string utf16 = bytesOf({0xFF, 0xFE, 'h', 0, 0xE4, 0, 0x3D, 0xD8, 0x00, 0xDE});
    ASSERT_TRUE(reader.Start(utf16, 1252));
    EXPECT_FALSE(reader.ReadsBytes());
    // The input is overwritten before reading. The original text still comes out, so for UTF-16
    // the reader holds its own converted copy.
    std::string(utf16.size(), 'x').swap(utf16);
    EXPECT_EQ(hex(readAll(reader)), hex("h\xC3\xA4\xF0\x9F\x98\x80"));

    // Nothing to give: no piece at all.
    for (const std::string& empty : {std::string(), std::string("\xEF\xBB\xBF"), std::string("\0a", 2)}) {
        ASSERT_TRUE(reader.Start(empty, 1252));
        EXPECT_EQ(reader.Size(), 0u);
        EXPECT_FALSE(reader.Next(data, count));
    }
    // Start refuses an invalid code page, just as DecodeScriptFile does.
    EXPECT_FALSE(reader.Start("abc", 12345));
}

TEST(ScriptFileLoading, ReadWholeFile) {
    TestFolder folder;
    std::string bytes = "stale";
    // A missing file also clears the output, so "stale" does not survive the failure.
    EXPECT_EQ(ReadWholeFile(folder.path() + L"missing.ps1", bytes), FileResult::CannotOpen);
    EXPECT_TRUE(bytes.empty());
    // A folder named like a script cannot be opened as a file.
    EXPECT_EQ(ReadWholeFile(folder.makeFolder(L"dir.ps1"), bytes), FileResult::CannotOpen);
    EXPECT_EQ(ReadWholeFile(folder.write(L"empty.ps1", ""), bytes), FileResult::Ok);
    EXPECT_TRUE(bytes.empty());
    std::string binary;
    for (int i = 0; i < 256; ++i) binary += static_cast<char>(i);
    EXPECT_EQ(ReadWholeFile(folder.write(L"binary.bin", binary), bytes), FileResult::Ok);
    EXPECT_EQ(bytes, binary);
    // A binary file is text up to its first zero byte.
    std::string text = "x";
    // The first byte of the file is zero, so the decoded text is empty.
    EXPECT_TRUE(DecodeScriptFile(bytes, 1252, text));
    EXPECT_TRUE(text.empty());
}

// ---- Saving ---------------------------------------------------------------------

TEST(ScriptFileSaving, Encodings) {
    const struct {
        const char* name;
        std::string text;
        ScriptEncoding encoding;
        unsigned codePage;
        std::string expected;
        bool lossy;
    } cases[] = {
        {"UTF-8 with mark", "a\xC3\xA4", ScriptEncoding::Utf8Bom, 1252,
         "\xEF\xBB\xBF"
         "a\xC3\xA4",
         false},
        {"empty UTF-8", "", ScriptEncoding::Utf8Bom, 1252, "\xEF\xBB\xBF", false},
        {"U+00E4 in 1252", "a\xC3\xA4\r\n", ScriptEncoding::CodePage8Bit, 1252, "a\xE4\r\n", false},
        {"U+00E4 in 437", "\xC3\xA4", ScriptEncoding::CodePage8Bit, 437, "\x84", false},
        // Outside the code page: its default character, never a look-alike (U+0101 is not "a").
        {"CJK in 1252", "x\xE4\xB8\xADy", ScriptEncoding::CodePage8Bit, 1252, "x?y", true},
        {"a with macron in 1252", "\xC4\x81", ScriptEncoding::CodePage8Bit, 1252, "?", true},
        {"UTF-8 code page", "\xC3\xA4", ScriptEncoding::CodePage8Bit, 65001, "\xC3\xA4", false},
    };
    for (const auto& c : cases) {
        std::string bytes;
        // lossy starts as the opposite of the expected value, so the test fails unless
        // EncodeScriptText actually writes the flag.
        bool lossy = !c.lossy;
        ASSERT_TRUE(EncodeScriptText(c.text, c.encoding, c.codePage, bytes, &lossy)) << c.name;
        EXPECT_EQ(hex(bytes), hex(c.expected)) << c.name;
        EXPECT_EQ(lossy, c.lossy) << c.name;
    }
    std::string bytes;
    // The lossy pointer is optional and is left out here. An unknown code page makes the call
    // fail.
    EXPECT_FALSE(EncodeScriptText("a", ScriptEncoding::CodePage8Bit, 12345, bytes));
}

TEST(ScriptFileSaving, SystemCodePageIsTheAnsiCodePage) {
    std::string system, ansi;
    // 1250 is passed but System8Bit uses the ANSI code page from GetACP, so the bytes match a
    // direct conversion to that page.
    ASSERT_TRUE(EncodeScriptText("a\xC3\xA4", ScriptEncoding::System8Bit, 1250, system));
    ASSERT_TRUE(CodePageFromUtf8("a\xC3\xA4", GetACP(), ansi));
    EXPECT_EQ(system, ansi);
    std::string back;
    // SystemCodePage names the same ANSI page for the way back, and the text returns unchanged.
    ASSERT_TRUE(Utf8FromCodePage(system.data(), system.size(), SystemCodePage, back));
    EXPECT_EQ(back, "a\xC3\xA4");
}

TEST(ScriptFileSaving, SavePathExtensionRule) {
    using L = ScriptLanguage;
    const struct {
        L language;
        const wchar_t* chosen;
        const wchar_t* expected;
    } cases[] = {
        {L::PowerShellWindows, L"C:\\s\\script", L"C:\\s\\script.ps1"},
        {L::PowerShellWindows, L"C:\\s\\script.PS1", L"C:\\s\\script.PS1"},
        {L::PowerShellWindows, L"C:\\s\\script.Ps1", L"C:\\s\\script.Ps1"},
        {L::PowerShellWindows, L"C:\\s\\script.txt", L"C:\\s\\script.txt.ps1"},
        {L::PowerShellCore, L"C:\\s\\script.ps", L"C:\\s\\script.ps.ps1"},
        {L::JShell, L"C:\\s\\Main.JSH", L"C:\\s\\Main.JSH"},
        {L::JShell, L"C:\\s\\Main.java", L"C:\\s\\Main.java.jsh"},
        {L::VbScript, L"C:\\s\\a.vbs", L"C:\\s\\a.vbs"},
        {L::CSharp, L"C:\\s\\a.cs", L"C:\\s\\a.cs"},
        // A dot in a folder name is no extension of the file.
        {L::PowerShellWindows, L"C:\\my.ps1\\script", L"C:\\my.ps1\\script.ps1"},
        {L::PowerShellWindows, L"C:\\s\\name.", L"C:\\s\\name..ps1"},
        {L::PowerShellWindows, L"", L""},
        {L::PowerShellWindows, L"   ", L""},
    };
    // The language's extension is compared without regard to case. Any other extension is kept and
    // the right one appended, for example script.txt becomes script.txt.ps1. A name ending in a
    // dot gets a second dot. Empty or blank input gives an empty path.
    for (const auto& c : cases) EXPECT_EQ(ScriptSavePath(c.chosen, c.language), c.expected) << c.chosen;
}

TEST(ScriptFileSaving, SafeWriteCreatesAndReplacesLeavingNothingElse) {
    TestFolder folder;
    const std::wstring target = folder.path() + L"script.ps1";
    // The file is first created, then replaced by a longer text, then by an empty one.
    EXPECT_EQ(WriteFileSafely(target, "first"), FileResult::Ok);
    EXPECT_EQ(folder.read(L"script.ps1"), "first");
    EXPECT_EQ(WriteFileSafely(target, "second, longer"), FileResult::Ok);
    EXPECT_EQ(folder.read(L"script.ps1"), "second, longer");
    EXPECT_EQ(WriteFileSafely(target, ""), FileResult::Ok);
    EXPECT_EQ(folder.read(L"script.ps1"), "");
    EXPECT_TRUE(folder.exists(L"script.ps1"));
    // After three saves only the target is left, with no temporary or backup file beside it. This
    // single entry needs no sorting.
    EXPECT_EQ(folderEntries(folder), std::vector<std::wstring>{L"script.ps1"});
}

TEST(ScriptFileSaving, SaveRemovesLeftOversOfInterruptedSaves) {
    TestFolder folder;
    // These two names have hex digits, in either case, around an underscore and end in .tmp; the
    // save deletes them.
    folder.write(L"~vq1a2b_0.tmp", std::string(4096, 'x'));
    folder.write(L"~vqFF_3c.tmp", "half a script");
    // Not our name: a user's files stay.
    folder.write(L"~vq12_.tmp", "user");
    folder.write(L"~vqnote.tmp", "user");
    folder.write(L"~vq12_3.tmp.bak", "user");
    // A save still writing in another process holds its file without sharing.
    const std::wstring busy = folder.write(L"~vq99_1.tmp", "busy");
    // Opening with a share mode of 0 keeps the file from being deleted while the handle stays
    // open. The save must step over it and still succeed.
    HANDLE held = CreateFileW(busy.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);

    EXPECT_EQ(WriteFileSafely(folder.path() + L"script.ps1", "text"), FileResult::Ok);
    // The handle is closed only after the save, so the file was held during the whole save.
    CloseHandle(held);

    std::vector<std::wstring> names = folderEntries(folder);
    std::sort(names.begin(), names.end());
    // Only the two removable leftovers are gone. The held file and the three names outside the
    // pattern remain, beside the new script.
    std::vector<std::wstring> expected{L"script.ps1", L"~vq12_.tmp", L"~vq12_3.tmp.bak", L"~vq99_1.tmp",
                                       L"~vqnote.tmp"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
}

TEST(ScriptFileSaving, FailedSavesLoseNothing) {
    TestFolder folder;
    const std::wstring readOnly = folder.write(L"readonly.vbs", "keep me");
    // The read-only attribute makes replacing fail; the old text must stay as it was.
    SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(WriteFileSafely(readOnly, "new"), FileResult::CannotCreate);
    EXPECT_EQ(folder.read(L"readonly.vbs"), "keep me");
    // The attribute is put back to normal before the test goes on.
    SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_NORMAL);

    const std::wstring locked = folder.write(L"locked.vbs", "locked text");
    // The handle allows reading only and shares nothing, so the save cannot get at the file.
    HANDLE h = CreateFileW(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(WriteFileSafely(locked, "new"), FileResult::CannotCreate);
    CloseHandle(h);
    EXPECT_EQ(folder.read(L"locked.vbs"), "locked text");

    folder.makeFolder(L"folder.vbs");
    EXPECT_EQ(WriteFileSafely(folder.path() + L"folder.vbs", "new"), FileResult::CannotCreate);
    // The target is a folder, the parent folder is missing, or the path names a folder: each case
    // reports CannotCreate.
    EXPECT_EQ(WriteFileSafely(folder.path() + L"missing\\a.vbs", "new"), FileResult::CannotCreate);
    EXPECT_EQ(WriteFileSafely(folder.path(), "new"), FileResult::CannotCreate);

    std::vector<std::wstring> left = folderEntries(folder);
    std::sort(left.begin(), left.end());
    // No failed save left a temporary file behind.
    EXPECT_EQ(left, (std::vector<std::wstring>{L"folder.vbs", L"locked.vbs", L"readonly.vbs"}));
}

// ---- Rescue file ----------------------------------------------------------------

std::string rescueText;
// The provider returns a copy of the current text each time it is called, so later changes to
// rescueText apply to the next save.
std::string provideRescueText() { return rescueText; }

TEST(PanicSave, AppendsCrLfAndTextInTheSystemCodePage) {
    TestFolder folder;
    // Without a provider, PanicSave writes nothing, not even an empty file.
    SetPanicTextProvider(nullptr);
    PanicSave(folder.path());
    EXPECT_FALSE(folder.exists(L"Panic.sav"));

    SetPanicTextProvider(provideRescueText);
    rescueText = "first \xC3\xA4";
    PanicSave(folder.path());
    rescueText = "second";
    // The folder's path is the thread's own: a save that does not end is left running.
    test_support::BoundedThread worker([path = folder.path()] { PanicSave(path); });
    // If the thread does not finish in time, the test returns early without checking the file.
    if (!worker.Joined("the rescue save on another thread")) return;
    // An empty text still appends a line break.
    rescueText = "";
    PanicSave(folder.path());
    SetPanicTextProvider(nullptr);

    std::string umlaut;
    ASSERT_TRUE(CodePageFromUtf8("\xC3\xA4", GetACP(), umlaut));
    // Each save appends CR LF and then the text, converted to the ANSI code page. Three saves with
    // "first ä", "second" and "" give "\r\nfirst ä\r\nsecond\r\n".
    EXPECT_EQ(folder.read(L"Panic.sav"), "\r\nfirst " + umlaut + "\r\nsecond\r\n");
}

TEST(PanicSave, NothingWhenTheFolderIsMissing) {
    TestFolder folder;
    SetPanicTextProvider(provideRescueText);
    // The missing folder is not created, so nothing appears in the parent folder either.
    PanicSave(folder.path() + L"missing\\");
    SetPanicTextProvider(nullptr);
    EXPECT_TRUE(folderEntries(folder).empty());
}

// ---- External editor --------------------------------------------------------------

TEST(ExternalEditor, FileCommandLineAndFolder) {
    // A backslash is added when the folder lacks one. The name is fixed; only the language's
    // extension changes.
    EXPECT_EQ(EditorFilePath(L"C:\\t\\", ScriptLanguage::PowerShellWindows), L"C:\\t\\Velquin_EditScript.ps1");
    EXPECT_EQ(EditorFilePath(L"C:\\t", ScriptLanguage::JShell), L"C:\\t\\Velquin_EditScript.jsh");
    EXPECT_EQ(EditorFilePath(L"C:\\t\\", ScriptLanguage::VbScript), L"C:\\t\\Velquin_EditScript.vbs");

    // The program and the file are each put in double quotes, so paths with spaces stay whole.
    EXPECT_EQ(EditorCommandLine(L"notepad.exe", L"C:\\t\\Velquin_EditScript.ps1"),
              L"\"notepad.exe\" \"C:\\t\\Velquin_EditScript.ps1\"");
    EXPECT_EQ(EditorCommandLine(L"C:\\Program Files\\Ed\\ed.exe", L"C:\\my temp\\Velquin_EditScript.vbs"),
              L"\"C:\\Program Files\\Ed\\ed.exe\" \"C:\\my temp\\Velquin_EditScript.vbs\"");

    const struct {
        const wchar_t* command;
        const wchar_t* folder;
    } folders[] = {
        {L"notepad.exe", L""},
        {L"C:\\Program Files\\Ed\\ed.exe", L"C:\\Program Files\\Ed\\"},
        {L"C:\\ed.exe", L"C:\\"},
        {L"", L""},
    };
    // The folder is the command's path up to and including the last backslash. A bare program name
    // or an empty command gives an empty folder.
    for (const auto& f : folders) EXPECT_EQ(EditorWorkingFolder(f.command), f.folder) << f.command;
}

// The editor file's encoding per language: system 8-bit for VBScript and
// JShell, UTF-8 with mark for the rest (JScript too).
TEST(ExternalEditor, EditorFileEncodingPerLanguage) {
    std::string ansi;
    ASSERT_TRUE(CodePageFromUtf8("\xC3\xA4", GetACP(), ansi));
    for (const LanguageInfo& info : LanguageTable) {
        std::string bytes;
        // 1252 is passed, but the 8-bit languages use the ANSI page, so their bytes are compared
        // with the GetACP conversion.
        ASSERT_TRUE(EncodeScriptText("\xC3\xA4", info.editFileEncoding, 1252, bytes));
        bool eightBit = info.language == ScriptLanguage::VbScript || info.language == ScriptLanguage::JShell;
        EXPECT_EQ(hex(bytes), hex(eightBit ? ansi : std::string("\xEF\xBB\xBF\xC3\xA4"))) << info.extension;
    }
}

TEST(ExternalEditor, StartFailsForNoProgram) {
    TestFolder folder;
    // Empty and blank program names, a missing program and a missing program folder all report
    // failure.
    EXPECT_FALSE(StartExternalEditor(L"", folder.path() + L"x.ps1"));
    EXPECT_FALSE(StartExternalEditor(L"  ", folder.path() + L"x.ps1"));
    EXPECT_FALSE(StartExternalEditor(folder.path() + L"missing.exe", folder.path() + L"x.ps1"));
    EXPECT_FALSE(StartExternalEditor(folder.path() + L"none\\ed.exe", folder.path() + L"x.ps1"));
}

} // namespace
