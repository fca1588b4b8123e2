// Texts of the inspection tools without SAP GUI: information lines, id list
// files, comparison lines and dump lines.
#include "app/ObjectPopup.h"
#include "sapgui/Inspect.h"

#include "testsupport/TestFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::wstring>;

// Builds one record for the tests. The type defaults to 31, and the last two arguments default to
// zero, so a bare call gives a record that is not NWBC and has Changeable 0.
ScriptingObject Rec(const std::wstring& id, int type = 31, int changeable = 0, uint8_t nwbc = 0) {
    ScriptingObject r;
    r.Id = id;
    r.TypeAsNumber = type;
    r.Changeable = changeable;
    r.IsNwbc = nwbc;
    return r;
}

// Replaces any existing file at path (CREATE_ALWAYS) with exactly these bytes. Tests use it to
// plant a file with stale content or a zero-length one. For empty input WriteFile is skipped and
// the file stays at zero length. The ASSERT_NE only leaves this helper, not the calling test.
void WriteBytes(const std::wstring& path, const std::string& bytes) {
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, f);
    DWORD written = 0;
    if (!bytes.empty()) WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(f);
}

// ConnectionPathOf cuts the id after the connection segment and SessionPathOf after the session
// segment. The last case shows that a tree entry with " = caption (NWBC)" after the window still
// yields only the session path.
TEST(SessionPaths, FieldsOfIdsAndSessionEntries) {
    EXPECT_EQ(L"/app/con[0]", ConnectionPathOf(L"/app/con[0]/ses[1]/wnd[0]"));
    EXPECT_EQ(L"/app/con[0]/ses[1]", SessionPathOf(L"/app/con[0]/ses[1]/wnd[0]/usr/txtA"));
    EXPECT_EQ(L"/app/con[2]/ses[0]", SessionPathOf(L"/app/con[2]/ses[0]/wnd[0] = NPL(1) (NWBC)"));
}

TEST(SessionInformationText, LinesInOrderServersOnlyWhenPresent) {
    SessionInformation info;
    info.SystemName = L"NPL";
    info.SessionNumber = 2;
    info.Client = L"001";
    info.User = L"DEV";
    info.Language = L"EN";
    info.Program = L"SAPLSUU5";
    info.ScreenNumber = 50;
    info.Transaction = L"SU01";
    info.IsLowSpeedConnection = -1;
    // With message server and group unset, the text is exactly these ten CRLF-ended lines.
    // SystemNumber appears even at its default 0, and it comes after LowSpeedConnection.
    EXPECT_EQ(L"SystemName: NPL\r\nSession: 2\r\nClient: 001\r\nUser: DEV\r\nLanguage: EN\r\nProgram: SAPLSUU5\r\n"
              L"ScreenNumber: 50\r\nTransaction: SU01\r\nLowSpeedConnection: -1\r\nSystemNumber: 0\r\n",
              SessionInformationText(info));
    // Setting message server and group inserts their two lines between LowSpeedConnection and
    // SystemNumber. ApplicationServer is left unset and gets no line at all.
    info.MessageServer = L"ms";
    info.Group = L"PUBLIC";
    const std::wstring text = SessionInformationText(info);
    EXPECT_NE(std::wstring::npos, text.find(L"LowSpeedConnection: -1\r\nMessageServer: ms\r\nGroup: PUBLIC\r\n"
                                            L"SystemNumber: 0\r\n"));
    EXPECT_EQ(std::wstring::npos, text.find(L"ApplicationServer"));
}

TEST(IdsFile, ParseLines) {
    // Each case pairs raw file bytes with the ids Parse must return. CRLF and bare LF both end a
    // line, and a missing final line end still gives the last id. Empty lines are dropped, but
    // blanks inside a line are kept. Bytes that are not valid UTF-8 become U+FFFD. A byte-order
    // mark is dropped only at the very start of the bytes; anywhere else it stays in the id as
    // U+FEFF.
    struct Case {
        const char* name;
        std::string bytes;
        Lines ids;
    } cases[] = {
        {"empty", "", {}},
        {"crlf, last line too", "/a/b\r\n/a/c\r\n", {L"/a/b", L"/a/c"}},
        {"empty lines skipped, blanks kept", "\r\n /a \r\n\n\n/b", {L" /a ", L"/b"}},
        {"utf-8", "/x/\xC3\xA4\r\n", {L"/x/\u00E4"}},
        {"latin-1 byte is no utf-8", "/x/\xE4\r\n", {L"/x/\uFFFD"}},
        {"binary with nul", std::string("\x01\x00\xFF\r\n", 5), {L"\x01\uFFFD\uFFFD"}},
        {"byte-order mark dropped", "\xEF\xBB\xBF/a/b\r\n/a/c\r\n", {L"/a/b", L"/a/c"}},
        {"byte-order mark alone", "\xEF\xBB\xBF", {}},
        {"byte-order mark on a line of its own", "\xEF\xBB\xBF\r\n/a\r\n", {L"/a"}},
        {"the mark inside the text is a character", "/a\r\n\xEF\xBB\xBF/b", {L"/a", L"\uFEFF/b"}},
    };
    for (const auto& c : cases) {
        // SCOPED_TRACE puts the case name into any failure message, so a failing row can be told
        // apart from the others.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.ids, IdsFile::Parse(c.bytes));
    }
    // A single 3 * 1024 * 1024 = 3,145,728-byte line with no line end must come back as one id of
    // the same length. Parse therefore has no line-length cap at that size.
    std::string huge(3 * 1024 * 1024, 'x');
    Lines one = IdsFile::Parse(huge);
    ASSERT_EQ(1u, one.size());
    EXPECT_EQ(huge.size(), one[0].size());
}

TEST(IdsFile, BuildTextUserAreaAllAndNwbc) {
    const std::wstring w = L"/app/con[0]/ses[0]/wnd[0]";
    // List order: window w (type 21), its usr (74), two user-area objects, sbar, an NWBC record
    // with the same id as w, an NWBC child, and a window of session 1.
    std::vector<ScriptingObject> list = {Rec(w, 21),
                                         Rec(w + L"/usr", 74),
                                         Rec(w + L"/usr/txtA"),
                                         Rec(w + L"/usr/txtA/x"),
                                         Rec(w + L"/sbar"),
                                         Rec(w, 21, 0, 1),
                                         Rec(w + L"/usr/txtN", 31, 0, 1),
                                         Rec(L"/app/con[0]/ses[1]/wnd[0]", 21)};
    // In user-area mode, starting from list[0], only ids below w + "/usr" come out; usr itself,
    // sbar and NWBC records do not. With the flag off, every non-NWBC record under w comes out in
    // list order, w included, and the other session's window is left out. Starting from the NWBC
    // record list[5], only the NWBC child is exported.
    EXPECT_EQ(w + L"/usr/txtA\r\n" + w + L"/usr/txtA/x\r\n", IdsFile::BuildText(list, list[0], true));
    EXPECT_EQ(w + L"\r\n" + w + L"/usr\r\n" + w + L"/usr/txtA\r\n" + w + L"/usr/txtA/x\r\n" + w + L"/sbar\r\n",
              IdsFile::BuildText(list, list[0], false));
    EXPECT_EQ(w + L"/usr/txtN\r\n", IdsFile::BuildText(list, list[5], true));
    // A window without user-area objects has nothing to export.
    EXPECT_EQ(L"", IdsFile::BuildText(list, list[7], true));
}

TEST(IdsFile, WriteIsSystemCodePageAndReadsBack) {
    const std::wstring path = TempPath(L"inspect_ids.txt");
    WriteBytes(path, "old content");
    // Write replaces the planted "old content" completely. The bytes on disk equal the text, since
    // these characters are the same in the system code page.
    ASSERT_TRUE(IdsFile::Write(path, L"/app/a\r\n/app/b\r\n"));
    EXPECT_EQ("/app/a\r\n/app/b\r\n", ReadBytes(path));
    Lines ids;
    ASSERT_TRUE(IdsFile::Read(path, ids));
    EXPECT_EQ((Lines{L"/app/a", L"/app/b"}), ids);
    // What the code page lacks is "?", never a look-alike letter.
    ASSERT_EQ(GetACP(), 1252u);
    ASSERT_TRUE(IdsFile::Write(path, L"/app/\u0100\u00C4\u0141\r\n"));
    // Only the middle character of the three exists in code page 1252 and is written as its single
    // byte. The other two become "?".
    EXPECT_EQ("/app/?\xC4?\r\n", ReadBytes(path));
    // Known content is written back so the next check can show that the failed write left this
    // file as it was.
    ASSERT_TRUE(IdsFile::Write(path, L"/app/a\r\n/app/b\r\n"));
    // A folder that does not exist: nothing written, and no stray file left.
    EXPECT_FALSE(IdsFile::Write(TempPath(L"no such folder\\x.txt"), L"/a\r\n"));
    EXPECT_EQ("/app/a\r\n/app/b\r\n", ReadBytes(path));
    // Missing, empty and folder paths are no id lists.
    DeleteFileW(path.c_str());
    // After the delete, Read fails and leaves no id list. A zero-length file and the temp folder
    // path itself fail the same way.
    EXPECT_FALSE(IdsFile::Read(path, ids));
    WriteBytes(path, "");
    EXPECT_FALSE(IdsFile::Read(path, ids));
    EXPECT_FALSE(IdsFile::Read(TempPath(L""), ids));
    DeleteFileW(path.c_str());
}

TEST(IdsFile, ProposalKeepsKeyButNoFolderCharacters) {
    // The proposal is the key plus ".txt", with each '/' replaced by '_'. So "NPL_/ABC/SAPLX_100"
    // gives "NPL__ABC_SAPLX_100.txt", and an empty key gives ".txt" alone.
    EXPECT_EQ(L"NPL_SAPLSUU5_50.txt", IdsFileProposal(L"NPL_SAPLSUU5_50"));
    EXPECT_EQ(L".txt", IdsFileProposal(L""));
    EXPECT_EQ(L"NPL__ABC_SAPLX_100.txt", IdsFileProposal(L"NPL_/ABC/SAPLX_100"));
}

TEST(ScreenEntries, FieldsRelativeIdsAndFilters) {
    // A screen entry is "window id = caption". EntryWindowId keeps the part before " = " and
    // EntryCaption the part after it.
    EXPECT_EQ(L"/app/con[0]/ses[1]/wnd[0]", EntryWindowId(L"/app/con[0]/ses[1]/wnd[0] = ABC(2) P 100"));
    EXPECT_EQ(L"ABC(2) P 100", EntryCaption(L"/app/con[0]/ses[1]/wnd[0] = ABC(2) P 100"));
    // RelativeId starts at the window segment and matches it in any case ("WND[0]"), but it keeps
    // the id's own spelling. An id with no window segment comes back unchanged.
    EXPECT_EQ(L"wnd[0]/usr/txtA", RelativeId(L"/app/con[0]/ses[1]/wnd[0]/usr/txtA"));
    EXPECT_EQ(L"WND[0]/usr", RelativeId(L"/app/con[0]/ses[1]/WND[0]/usr"));
    EXPECT_EQ(L"/app/con[0]", RelativeId(L"/app/con[0]"));
    CompareOptions none;
    // With User off and the other options at their defaults, menu bar, toolbar (even upper-case
    // TBAR), title, status bar and user-area objects are filtered out. The window itself and the
    // usr container are not.
    none.User = false;
    for (const wchar_t* id : {L"/w/wnd[0]/mbar/menu[0]", L"/w/wnd[0]/TBAR[0]/btn[0]", L"/w/wnd[0]/usr/txtA",
                              L"/w/wnd[0]/titl", L"/w/wnd[0]/sbar"})
        EXPECT_TRUE(FilteredOut(id, none)) << id;
    for (const wchar_t* id : {L"/w/wnd[0]", L"/w/wnd[0]/usr"}) EXPECT_FALSE(FilteredOut(id, none));
    // Aggregate order sets the first five options to true and the last to false. With these
    // options a menu item is kept.
    CompareOptions all{true, true, true, true, true, false};
    EXPECT_FALSE(FilteredOut(L"/w/wnd[0]/mbar/menu[0]", all));
}

class Compare : public ::testing::Test {
protected:
    const std::wstring a0 = L"/app/con[0]/ses[0]/wnd[0]";
    const std::wstring b0 = L"/app/con[0]/ses[1]/wnd[0]";
    // Builds a side whose first record is the window (type 21, Changeable -1). Each suffix then
    // becomes a type-31 record under that window, with the Changeable value paired to it.
    CompareSide Side(const std::wstring& window, const std::vector<std::pair<std::wstring, int>>& rest,
                     const std::wstring& caption) {
        CompareSide s;
        s.Caption = caption;
        s.Records.push_back(Rec(window, 21, -1));
        for (auto& r : rest) s.Records.push_back(Rec(window + r.first, 31, r.second));
        return s;
    }
};

TEST_F(Compare, EqualScreensAndOneMissingOrDifferent) {
    auto a = Side(a0, {{L"/usr", 0}, {L"/usr/txtA", -1}, {L"/usr/chkB", -1}}, L"A");
    auto b = Side(b0, {{L"/usr", 0}, {L"/usr/txtA", -1}, {L"/usr/chkB", -1}}, L"B");
    // Every result starts with a heading made of both captions. When every relative id, type and
    // Changeable value of A is found in B, one "No differences detected" line follows.
    EXPECT_EQ((Lines{L"A  >  B", L"No differences detected"}), CompareLines(a, b, {}));
    // In B, txtA differs from A only in Changeable (0 against -1), and chkB is absent. Both are
    // reported, in A's record order and with A's full ids.
    b = Side(b0, {{L"/usr", 0}, {L"/usr/txtA", 0}}, L"B");
    EXPECT_EQ((Lines{L"A  >  B", L"Missing or different:  " + a0 + L"/usr/txtA",
                     L"Missing or different:  " + a0 + L"/usr/chkB"}),
              CompareLines(a, b, {}));
    // Another type under the same relative id counts as different too.
    auto c = a;
    // Records[2] is txtA: record 0 is the window, record 1 is usr.
    c.Records[2].TypeAsNumber = 32;
    c.Caption = L"B";
    EXPECT_EQ((Lines{L"A  >  B", L"Missing or different:  " + a0 + L"/usr/txtA"}), CompareLines(a, c, {}));
}

TEST_F(Compare, AreaFiltersApplyToTheSideBeingWalkedOnly) {
    auto a = Side(a0, {{L"/usr", 0}, {L"/usr/txtA", -1}, {L"/sbar", 0}, {L"/mbar", 0}}, L"A");
    auto b = Side(b0, {{L"/usr", 0}, {L"/usr/txtA", -1}, {L"/usr/txtX", -1}}, L"B");
    CompareOptions noUser;
    noUser.User = false;
    // sbar and mbar are off: not compared although B lacks them.
    EXPECT_EQ((Lines{L"A  >  B", L"No differences detected"}), CompareLines(a, b, noUser));
    CompareOptions status;
    status.StatusBar = true;
    // Turning StatusBar on brings A's sbar into the comparison, and B lacks it.
    EXPECT_EQ((Lines{L"A  >  B", L"Missing or different:  " + a0 + L"/sbar"}), CompareLines(a, b, status));
    // The window and the user area are always compared.
    auto empty = CompareSide{{}, L"E", false};
    EXPECT_EQ((Lines{L"A  >  E", L"Missing or different:  " + a0, L"Missing or different:  " + a0 + L"/usr"}),
              CompareLines(a, empty, noUser));
}

TEST_F(Compare, BothDirectionsAndCaseSensitiveRelativeIds) {
    auto a = Side(a0, {{L"/usr", 0}, {L"/usr/txtA", -1}}, L"A");
    auto b = Side(b0, {{L"/usr", 0}, {L"/usr/TXTA", -1}}, L"B");
    CompareOptions both;
    both.BothDirections = true;
    // BothDirections appends a blank line and a second section walking B against A. txtA and TXTA
    // do not match, so relative ids below the window are compared case-sensitively.
    EXPECT_EQ((Lines{L"A  >  B", L"Missing or different:  " + a0 + L"/usr/txtA", L"", L"B  >  A",
                     L"Missing or different:  " + b0 + L"/usr/TXTA"}),
              CompareLines(a, b, both));
    // A side compared with itself gives a no-difference section in each direction.
    EXPECT_EQ((Lines{L"A  >  A", L"No differences detected", L"", L"A  >  A", L"No differences detected"}),
              CompareLines(a, a, both));
}

TEST_F(Compare, FileSideMatchesByIdAlone) {
    CompareSide file;
    file.FromFile = true;
    file.Caption = L"IDS.TXT";
    for (auto id : {L"/app/con[3]/ses[0]/wnd[0]/usr/txtA", L"/app/con[3]/ses[0]/wnd[0]/usr/txtGONE"})
        file.Records.push_back(Rec(id, 0, 0));
    auto b = Side(b0, {{L"/usr", 0}, {L"/usr/txtA", -1}}, L"B");
    CompareOptions both;
    both.BothDirections = true;
    // In the reverse direction, B's window and usr are missing because the file lists neither of
    // them.
    EXPECT_EQ((Lines{L"IDS.TXT  >  B", L"Missing or different:  /app/con[3]/ses[0]/wnd[0]/usr/txtGONE", L"",
                     L"B  >  IDS.TXT", L"Missing or different:  " + b0, L"Missing or different:  " + b0 + L"/usr"}),
              CompareLines(file, b, both));
}

TEST(ScreenSides, WindowPrefixCaptionAndFiles) {
    std::vector<ScriptingObject> list = {Rec(L"/app/con[0]/ses[0]/wnd[1]", 21), Rec(L"/app/con[0]/ses[0]/wnd[1]/usr"),
                                         Rec(L"/app/con[0]/ses[0]/wnd[10]", 21),
                                         Rec(L"/app/con[0]/ses[0]/wnd[10]/usr")};
    // The entry's window id matches records case-insensitively, but wnd[1] must not take in
    // wnd[10], so only 2 records are collected. The caption comes back in upper case.
    CompareSide s = ScreenSide(L"/app/con[0]/ses[0]/WND[1] = npl(1) p 5", list);
    ASSERT_EQ(2u, s.Records.size());
    EXPECT_EQ(L"/app/con[0]/ses[0]/wnd[1]/usr", s.Records[1].Id);
    EXPECT_EQ(L"NPL(1) P 5", s.Caption);
    CompareSide a;
    // Text that is neither a screen entry nor a readable file gives false, and so does a folder
    // path.
    EXPECT_FALSE(ScreenASide(L"not a screen and no file", list, a));
    EXPECT_FALSE(ScreenASide(TempPath(L""), list, a));
    const std::wstring path = TempPath(L"Screen_Ids.txt");
    WriteBytes(path, "/app/con[0]/ses[0]/wnd[1]\r\n");
    // For a file, FromFile is set, the caption is the file name in upper case, and each line of
    // the file gives one record.
    ASSERT_TRUE(ScreenASide(path, list, a));
    EXPECT_TRUE(a.FromFile);
    EXPECT_EQ(L"SCREEN_IDS.TXT", a.Caption);
    ASSERT_EQ(1u, a.Records.size());
    DeleteFileW(path.c_str());
}

// An id list saved by an editor that writes a byte-order mark matches the
// screen it was taken from.
TEST(ScreenSides, FileWithByteOrderMarkMatchesItsScreen) {
    std::vector<ScriptingObject> list = {Rec(L"/app/con[0]/ses[0]/wnd[1]", 21), Rec(L"/app/con[0]/ses[0]/wnd[1]/usr")};
    CompareSide a;
    ASSERT_TRUE(ScreenASide(INSPECT_FIXTURES L"\\Ids_Bom.txt", list, a));
    EXPECT_EQ(L"IDS_BOM.TXT", a.Caption);
    ASSERT_EQ(2u, a.Records.size());
    // The first id equals the window id with no mark in front. That is why the file and the screen
    // it came from compare with no differences both ways.
    EXPECT_EQ(L"/app/con[0]/ses[0]/wnd[1]", a.Records[0].Id);
    CompareSide b = ScreenSide(L"/app/con[0]/ses[0]/wnd[1] = NPL(1) P 5", list);
    CompareOptions both;
    both.BothDirections = true;
    EXPECT_EQ((Lines{L"IDS_BOM.TXT  >  NPL(1) P 5", L"No differences detected", L"", L"NPL(1) P 5  >  IDS_BOM.TXT",
                     L"No differences detected"}),
              CompareLines(a, b, both));
}

TEST(DumpWriter, OpcodesGroupValuesIndented) {
    DumpWriter out;
    for (const wchar_t* s : {L"GPR", L"Id", L"/x", L"GPRX", L"M", L"MR", L"GP", L"gp"}) out.Add(s);
    // "GPR", "M", "MR" and "GP" are written flush left, each after a blank line except the very
    // first. Every other string is indented two spaces, including "GPRX" and "gp", so only exact,
    // case-sensitive matches count.
    EXPECT_EQ((Lines{L"GPR", L"  Id", L"  /x", L"  GPRX", L"", L"M", L"", L"MR", L"", L"GP", L"  gp"}), out.Lines());
    // Built with true, the writer puts a blank line before its first opcode as well.
    DumpWriter more(true);
    more.Add(L"GP");
    EXPECT_EQ((Lines{L"", L"GP"}), more.Lines());
    DumpWriter value;
    value.Add(L"v");
    // A value with no opcode before it is still indented. For a single line, Text gives that line
    // with no line end.
    EXPECT_EQ(L"  v", value.Text());
}

} // namespace
