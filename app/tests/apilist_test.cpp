/*
 * Tests how type library text is split into API list rows, how BuildApiList reads sapfewse.ocx
 * from the settings folder, which comment prefix each script language gets, and how the list is
 * sorted. Before any test runs, a global environment sets TypeLibraryChildProgram to the program's
 * own executable, so the library is described by a child run of that program. The tests share
 * CurrentSettings, ApiList and SapGuiTypeLibraryPath; each clears ApiList before building it.
 */
#include "app/ApiList.h"
#include "app/Settings.h"
#include "app/TypeLibraryChild.h"
#include "testsupport/TestFolder.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <optional>

namespace {

// The library is described by the program itself, started as a child.
class ChildIsTheProgram : public ::testing::Environment {
public:
    // The executable path comes from a build-time macro, passed through WindowsPath.
    void SetUp() override { TypeLibraryChildProgram = WindowsPath(VELQUIN_EXE); }
};
::testing::Environment* const childIsTheProgram = ::testing::AddGlobalTestEnvironment(new ChildIsTheProgram);

// Joins the seven fields with "|", so a single string compare shows which field differs.
std::wstring row(const ApiEntry& e) {
    return e.Group + L"|" + e.Entry + L"|" + e.SortKey + L"|" + e.MemberName + L"|" + e.ClassName + L"|" +
           e.MemberClassKey + L"|" + e.Kind;
}

TEST(ApiList, SplitsProgIdsHeadersAndMembers) {
    // Entries are separated by ';', "[...]" entries are ProgIDs and "{...}" entries open a group.
    // QueryInterface, Invoke and the blank entry are dropped, and a group with no members still
    // gives one row. For "Property Get Info() As Object" the member is "Info", the class key is
    // member plus class name, and the sort key is group plus entry. Every enumeration member gets
    // kind "Const", even "Property Weird"; a Const inside a class gets none.
    const std::wstring text = L"[App.One];[App.Two];"
                              L"{Class GuiSession (ISession)};Method QueryInterface(riid As Long);Method Invoke(x);"
                              L"Property Get Info() As Object;Property Set Text(v As String);Property Busy As Boolean;"
                              L"Method FindById(Id As String) As Object;Const X = 1;"
                              L"{Interface IEmpty};{Enumeration GuiMode};Const A = 0;Property Weird As Long;  ;"
                              L"{Interface ILast};";
    auto list = SplitTypeLibraryText(text);
    std::vector<std::wstring> rows;
    for (auto& e : list) rows.push_back(row(e));
    const std::vector<std::wstring> expected = {
        L"ProgIDs|App.One|App.One||||",
        L"ProgIDs|App.Two|App.Two||||",
        L"Class GuiSession (ISession)|Property Get Info() As Object|Class GuiSession (ISession)Property Get Info() As "
        L"Object|Info|GuiSession (ISession)|InfoGuiSession (ISession)|Property",
        L"Class GuiSession (ISession)|Property Set Text(v As String)|Class GuiSession (ISession)Property Set Text(v As "
        L"String)|Text|GuiSession (ISession)|TextGuiSession (ISession)|Property",
        L"Class GuiSession (ISession)|Property Busy As Boolean|Class GuiSession (ISession)Property Busy As "
        L"Boolean|Busy|GuiSession (ISession)|BusyGuiSession (ISession)|Property",
        L"Class GuiSession (ISession)|Method FindById(Id As String) As Object|Class GuiSession (ISession)Method "
        L"FindById(Id As String) As Object|FindById|GuiSession (ISession)|FindByIdGuiSession (ISession)|Method",
        L"Class GuiSession (ISession)|Const X = 1|Class GuiSession (ISession)Const X = 1||||",
        L"Interface IEmpty||Interface IEmpty||||",
        L"Enumeration GuiMode|Const A = 0|Enumeration GuiModeConst A = 0||||Const",
        L"Enumeration GuiMode|Property Weird As Long|Enumeration GuiModeProperty Weird As Long||||Const",
        L"Interface ILast||Interface ILast||||",
    };
    EXPECT_EQ(rows, expected);
}

TEST(ApiList, EmptyAndBlankTexts) {
    // Entries that are empty or only blanks and tabs give no rows.
    EXPECT_TRUE(SplitTypeLibraryText(L"").empty());
    EXPECT_TRUE(SplitTypeLibraryText(L";; ;\t;").empty());
    // Prefix tests keep case: "method" is no method, but the plumbing test ignores case.
    auto list = SplitTypeLibraryText(L"{Class C (I)};method Go();METHOD addref()");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].Entry, L"method Go()");
    EXPECT_EQ(list[0].Kind, L"");
}

TEST(ApiList, StartUpReadsTheStandInTypeLibrary) {
    // The library path is the folder plus "sapfewse.ocx", with a backslash added only when the
    // folder lacks one: "Z:\nonexistent\" gives "Z:\nonexistent\sapfewse.ocx".
    CurrentSettings.sapfewse = WindowsPath(STANDIN_FIXTURE_DIR);
    ApiList.clear();
    BuildApiList();
    EXPECT_EQ(SapGuiTypeLibraryPath, CurrentSettings.sapfewse + L"\\sapfewse.ocx");
    ASSERT_FALSE(ApiList.empty());
    // (ProgIDs need the stand-in's registry entries, which this test does not write.)
    bool classMember = false, enumeration = false;
    // The list needs at least one class member with a class key and one enumeration constant.
    for (auto& e : ApiList) {
        classMember |= !e.MemberClassKey.empty() && e.Group.rfind(L"Class ", 0) == 0;
        enumeration |= e.Kind == L"Const" && e.Group.rfind(L"Enumeration ", 0) == 0;
    }
    EXPECT_TRUE(classMember);
    EXPECT_TRUE(enumeration);

    // A folder without the library leaves the list empty but keeps the path.
    CurrentSettings.sapfewse = L"Z:\\nonexistent\\";
    ApiList.clear();
    BuildApiList();
    EXPECT_TRUE(ApiList.empty());
    EXPECT_EQ(SapGuiTypeLibraryPath, L"Z:\\nonexistent\\sapfewse.ocx");
}

// What cannot be described leaves the list empty, and start-up goes on.
TEST(ApiList, UnreadableLibrariesLeaveTheListEmpty) {
    TestFolder source;
    // The real library is copied into a temporary folder; source.path() ends with a separator, so
    // the file name is appended directly.
    ASSERT_TRUE(CopyFileW((WindowsPath(STANDIN_FIXTURE_DIR) + L"\\sapfewse.ocx").c_str(),
                          (source.path() + L"sapfewse.ocx").c_str(), FALSE));
    const std::string good = source.read(L"sapfewse.ocx");
    ASSERT_GT(good.size(), 1024u);
    // Three damaged files: cut to 64 bytes, empty, and short text starting with "MSFT". Each must
    // leave the list empty while the path is still recorded.
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"cut after its header", good.substr(0, 64)},
        {"empty", ""},
        {"no type library", "MSFT but nothing else"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestFolder folder;
        folder.write(L"sapfewse.ocx", c.bytes);
        CurrentSettings.sapfewse = folder.path();
        ApiList.clear();
        BuildApiList();
        EXPECT_TRUE(ApiList.empty());
        EXPECT_EQ(SapGuiTypeLibraryPath, folder.path() + L"sapfewse.ocx");
    }
    // The good copy in the same kind of place still gives the whole list.
    TestFolder folder;
    folder.write(L"sapfewse.ocx", good);
    CurrentSettings.sapfewse = folder.path();
    ApiList.clear();
    BuildApiList();
    EXPECT_FALSE(ApiList.empty());
}

TEST(ApiList, CommentPrefixOfADoubleClickPerLanguage) {
    // Only AutoIt, VBScript and both PowerShells get a prefix; every other language, and no
    // language, gets an empty one.
    const struct {
        std::optional<ScriptLanguage> language;
        const wchar_t* prefix;
    } cases[] = {
        {ScriptLanguage::AutoIt, L";"},
        {ScriptLanguage::VbScript, L"'"},
        {ScriptLanguage::PowerShellWindows, L"#"},
        {ScriptLanguage::PowerShellCore, L"#"},
        {ScriptLanguage::Python, L""},
        {ScriptLanguage::JScript, L""},
        {ScriptLanguage::VbNet, L""},
        {ScriptLanguage::CSharp, L""},
        {ScriptLanguage::CSharpFramework, L""},
        {ScriptLanguage::JShell, L""},
        {std::nullopt, L""},
    };
    for (const auto& c : cases) EXPECT_EQ(ApiCommentPrefix(c.language), c.prefix);
}

TEST(ApiList, SortsWithoutRegardToCaseAndKeepsTheOrderOfEqualKeys) {
    // The aggregates fill Group, Entry and SortKey. Ignoring case gives Alpha(2) < alpha_(4) <
    // beta(1) = BETA(3), and the equal keys keep their input order, so the result is "2413".
    std::vector<ApiEntry> list = {
        {L"g", L"1", L"beta"},
        {L"g", L"2", L"Alpha"},
        {L"g", L"3", L"BETA"},
        {L"g", L"4", L"alpha_"},
    };
    SortApiListBySortKey(list);
    std::wstring order;
    for (const auto& e : list) order += e.Entry;
    EXPECT_EQ(order, L"2413");
}

} // namespace
