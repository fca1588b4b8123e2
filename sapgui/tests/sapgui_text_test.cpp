// Texts made from scanned records, the search, the hit test and the quoting
// of ids in command strings.
#include "sapgui/SapGui.h"
#include "common/Text.h"

#include <gtest/gtest.h>

namespace {

// A record with only id, level and parent set, as TreeItemText needs.
ScriptingObject Record(const std::wstring& id, int level, const std::wstring& parent) {
    ScriptingObject r;
    r.Id = id;
    r.Level = level;
    r.ParentId = parent;
    return r;
}

// A record with only the screen position and size the hit test reads.
ScriptingObject Box(const std::wstring& id, int left, int top, int width, int height) {
    ScriptingObject r;
    r.Id = id;
    r.ScreenLeft = left;
    r.ScreenTop = top;
    r.Width = width;
    r.Height = height;
    return r;
}

TEST(EntryTexts, SessionAndScreenTextsOfAWindow) {
    ScriptingObject r = Record(L"/app/con[0]/ses[1]/wnd[0]", 0, L"root");
    r.SystemName = L"ABC";
    r.SessionNumber = L"2";
    r.Program = L"PROGRAM1";
    r.ScreenNumber = 100;
    EXPECT_EQ(L"/app/con[0]/ses[1]/wnd[0] = ABC(2)", SessionEntryText(r));
    EXPECT_EQ(L"/app/con[0]/ses[1]/wnd[0] = ABC(2) PROGRAM1 100", ScreenEntryText(r));
    // The NWBC tag appears only in the session text, never in the screen text.
    r.IsNwbc = 1;
    EXPECT_EQ(L"/app/con[0]/ses[1]/wnd[0] = ABC(2) (NWBC)", SessionEntryText(r));
    EXPECT_EQ(L"/app/con[0]/ses[1]/wnd[0] = ABC(2) PROGRAM1 100", ScreenEntryText(r));
}

TEST(EntryTexts, TreeItemTextDropsTheParentsId) {
    EXPECT_EQ(L"/app/con[0]/ses[0]/wnd[0]", TreeItemText(Record(L"/app/con[0]/ses[0]/wnd[0]", 0, L"root")));
    EXPECT_EQ(L"usr", TreeItemText(Record(L"/app/con[0]/ses[0]/wnd[0]/usr", 1, L"/app/con[0]/ses[0]/wnd[0]")));
    // A backslash inside the id is kept as it stands.
    EXPECT_EQ(L"tabpSU01\\TAB1", TreeItemText(Record(L"/w/usr/tabpSU01\\TAB1", 2, L"/w/usr")));
}

TEST(EntryTexts, TypeAndHandleFields) {
    ScriptingObject r;
    r.Type = L"GuiShell";
    r.TypeAsNumber = 122;
    EXPECT_EQ(L"GuiShell (122)", TypeFieldText(r));
    r.SubType = L"GridView";
    EXPECT_EQ(L"GuiShell (122) - SubType: GridView", TypeFieldText(r));

    struct {
        int32_t handle;
        const wchar_t* text;
    } cases[] = {{0, L"0 ($0)"},
                 {1234, L"1234 ($4D2)"},
                 {-1, L"-1 ($FFFFFFFFFFFFFFFF)"},
                 {0x7FFFFFFF, L"2147483647 ($7FFFFFFF)"}};
    for (auto& c : cases) EXPECT_EQ(c.text, HandleFieldText(c.handle)) << c.handle;
}

TEST(EntryTexts, WindowIdOfAnyObjectId) {
    EXPECT_EQ(L"/app/con[0]/ses[0]/wnd[0]", WindowIdOf(L"/app/con[0]/ses[0]/wnd[0]/usr/txtA"));
    EXPECT_EQ(L"/app/con[1]/ses[2]/wnd[1]", WindowIdOf(L"/app/con[1]/ses[2]/wnd[1]"));
}

TEST(Search, SixFieldsWithoutRegardToCaseAndNoWrap) {
    std::vector<ScriptingObject> list(5);
    list[0].Id = L"/app/con[0]/ses[0]/wnd[0]";
    list[1].Text = L"Last NAME";
    list[2].Type = L"GuiTextField";
    list[3].Tooltip = L"Name of the user";
    list[4].DefaultTooltip = L"name";
    // IconName is outside the six searched fields, so it alone never makes a hit.
    list[4].IconName = L"NAME"; // not searched
    EXPECT_EQ(L"name", LowerText(TrimBlanks(L"  NaMe ")));
    EXPECT_EQ(L"", TrimBlanks(L"    "));
    // The default trim set drops spaces but keeps tabs.
    EXPECT_EQ(L"\ta b\t", TrimBlanks(L"  \ta b\t "));
    EXPECT_EQ(L"a b", TrimBlanks(L" \ta b\t ", L" \t"));
    EXPECT_EQ(L"a b\t ", TrimBlanks(L" \ta b\t ", L" \t", TrimEnds::Start));
    EXPECT_EQ(L" \ta b", TrimBlanks(L" \ta b\t ", L" \t", TrimEnds::End));
    EXPECT_EQ(L"", TrimBlanks(L"", L" \t", TrimEnds::End));
    EXPECT_TRUE(IsBlank(L" \t") && IsBlank(L"") && !IsBlank(L" x"));
    // Record 0 has no "name" anywhere; record 1 matches through its Text.
    EXPECT_EQ(1, FindRecord(list, L"name", 0));
    EXPECT_EQ(3, FindRecord(list, L"name", 2));
    EXPECT_EQ(4, FindRecord(list, L"name", 4));
    // A start at the end finds nothing: the search does not wrap round.
    EXPECT_EQ(-1, FindRecord(list, L"name", 5));
    EXPECT_EQ(2, FindRecord(list, L"textfield", 0));
    EXPECT_EQ(-1, FindRecord(list, L"", 0));
    list[1].Name = L"ÄRGER";
    // Lower-casing covers letters beyond ASCII.
    EXPECT_EQ(1, FindRecord(list, L"ärger", 0));
}

TEST(HitTest, InnermostObjectOfTheWindowStrictlyInside) {
    std::vector<ScriptingObject> list = {
        Box(L"/app/con[0]/ses[0]/wnd[0]", 100, 100, 500, 400),
        Box(L"/app/con[0]/ses[0]/wnd[0]/usr", 100, 150, 500, 300),
        Box(L"/app/con[0]/ses[0]/wnd[0]/usr/txtA", 120, 170, 100, 20),
        Box(L"/app/con[0]/ses[1]/wnd[0]", 0, 0, 1000, 1000), // other session, covers all
        Box(L"/app/con[0]/ses[0]/wnd[0]/usr/txtB", 300, 300, 50, 20),
    };
    const std::wstring w = L"/app/con[0]/ses[0]/wnd[0]";
    // Positions are 0-based: 2 is txtA, whose box runs from x 120 to 219 and y 170 to 189.
    EXPECT_EQ(2u, FindHitPosition(list, w, 130, 180, 0));
    // A point on an edge lies outside, so the enclosing usr at position 1 wins.
    EXPECT_EQ(1u, FindHitPosition(list, w, 120, 180, 0)); // on txtA's left edge
    EXPECT_EQ(1u, FindHitPosition(list, w, 130, 170, 0)); // on txtA's top edge
    EXPECT_EQ(2u, FindHitPosition(list, w, 219, 189, 0)); // last pixel inside
    EXPECT_EQ(1u, FindHitPosition(list, w, 220, 180, 0)); // right edge is outside
    EXPECT_EQ(4u, FindHitPosition(list, w, 310, 310, 0));
    // A point outside the window returns the position passed in, here 2.
    EXPECT_EQ(2u, FindHitPosition(list, w, 900, 900, 2)); // outside: the previous position stays
    // The other session's window covers the point and has no children, so it is the hit.
    EXPECT_EQ(3u, FindHitPosition(list, L"/app/con[0]/ses[1]/wnd[0]", 130, 180, 0));
}

TEST(Quoting, EveryIdReachesTheMemberUnchanged) {
    // Ids with quotes, "$" and text that already looks like an escape must all come back from the
    // parser exactly as given.
    const std::wstring ids[] = {L"/app/con[0]/ses[0]/wnd[0]/usr/txt'Q$0027\\B",
                                L"it's",
                                L"$",
                                L"$$0024'",
                                L"a,b (c) = d",
                                L"tabpSU01\\TAB1",
                                L"\u00e4\u4e2d"};
    for (const std::wstring& id : ids) {
        std::wstring command = L"FindById('" + EscapeQuotedArgument(id) + L"')";
        AutoComStatement* s = nullptr;
        ASSERT_EQ(S_OK, AutoCom_PrepareStatement(command.c_str(), &s)) << std::string(command.begin(), command.end());
        ASSERT_EQ(1, s->SubCallCount);
        ASSERT_EQ(1, s->ArgCount[0]);
        // The single argument sits in the last slot of the first sub-call's block.
        VARIANT& arg = s->ArgBlock[0][AutoComMaxArgs - 1];
        ASSERT_EQ(VT_BSTR, V_VT(&arg));
        EXPECT_EQ(id, std::wstring(V_BSTR(&arg), SysStringLen(V_BSTR(&arg))));
        AutoCom_FreeStatement(s);
    }
}

} // namespace
