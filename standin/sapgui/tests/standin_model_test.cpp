// The stand-in's model in-process: fixture loading, every member through
// IDispatch, reference counting, malformed fixtures and the type library.
#include "standin/sapgui/StandIn.h"
#include "standin/sapgui/StandInClient.h"
#include "standin/sapgui/tests/DispHelper.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

using namespace sapgui_standin;
using namespace standin_test;

namespace {

// Each test enters a single-threaded apartment for its lifetime; the objects are created and
// called on this thread.
class ComInit {
public:
    ComInit() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
    ~ComInit() { CoUninitialize(); }
};

// Every property with a value of its own, so that a mix-up shows.
const char kRoundTrip[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<sapgui>
  <root name="SAPGUI" major="7700" minor="42">
    <connection description="Conn &amp; desc">
      <session>
        <info systemName="SYS" client="123" user="USR" language="DE" program="PROG" transaction="TX01"
              applicationServer="appsrv" messageServer="msgsrv" group="GRP" sessionNumber="3"
              screenNumber="4711" lowSpeed="true" systemNumber="7"/>
        <window id="wnd[0]" type="GuiMainWindow" text="Main" name="wname" subType="wsub" tooltip="wtip"
                defaultTooltip="wdtip" iconName="wicon" key="wkey" left="10" top="20" width="800" height="600"
                handle="99" changeable="true">
          <element id="usr" type="GuiUserArea" left="1" top="2" width="300" height="200">
            <element id="txtF" type="GuiTextField" text="Text &#xe4;" name="FNAME" subType="STYPE"
                     tooltip="Tip" defaultTooltip="DefTip" iconName="ICON" key="KEY" left="5" top="6"
                     width="70" height="8" handle="1234" changeable="true" containerType="false"/>
            <element id="lblL" type="GuiLabel" text="Label" screenLeft="-3" screenTop="-4"/>
            <element id="cntlX" type="GuiCustomControl" typeAsNumber="77777" containerType="true"/>
          </element>
        </window>
        <window type="GuiModalWindow" text="Popup"/>
      </session>
      <session busy="true" infoFails="true" id="ses[5]"/>
    </connection>
  </root>
</sapgui>
)";

// Parses an in-memory fixture under the name inline.xml, printing the loader's file:line message
// when it fails.
std::shared_ptr<Model> Load(const char* xml) {
    FixtureError e;
    auto m = LoadFixtureText(xml, L"inline.xml", &e);
    EXPECT_TRUE(m) << std::string(e.Text().begin(), e.Text().end());
    return m;
}

// Creates the object for the model's i-th root entry; the Obj takes the one reference handed out.
Obj Root(const std::shared_ptr<Model>& m, size_t i = 0) {
    IDispatch* d = nullptr;
    EXPECT_EQ(S_OK, CreateRootObject(m, i, &d));
    return Obj(d);
}

TEST(StandInModel, FixtureRoundTripsIntoTheObjectsWithEveryProperty) {
    ComInit com;
    auto m = Load(kRoundTrip);
    ASSERT_TRUE(m);
    {
        Obj root = Root(m);
        Obj engine = GetObj(root.get(), L"GetScriptingEngine");
        ASSERT_TRUE(engine);
        EXPECT_EQ(7700, GetInt(engine.get(), L"MajorVersion"));
        EXPECT_EQ(42, GetInt(engine.get(), L"MinorVersion"));
        EXPECT_EQ(L"/app", GetStr(engine.get(), L"Id"));
        // The temporary Obj from GetObj lives to the end of the full expression, so the collection
        // is released right after Count is read.
        EXPECT_EQ(1, GetInt(GetObj(engine.get(), L"Connections").get(), L"Count"));

        // Children with an index returns that child; without one it returns the whole collection,
        // as used for the windows below.
        Obj con = GetObj(engine.get(), L"Children", {0});
        ASSERT_TRUE(con);
        EXPECT_EQ(L"/app/con[0]", GetStr(con.get(), L"Id"));
        EXPECT_EQ(L"Conn & desc", GetStr(con.get(), L"Description"));
        EXPECT_EQ(2, GetInt(GetObj(con.get(), L"Sessions").get(), L"Count"));

        Obj ses = GetObj(con.get(), L"Children", {0});
        EXPECT_EQ(L"/app/con[0]/ses[0]", GetStr(ses.get(), L"Id"));
        EXPECT_EQ(0, GetInt(ses.get(), L"Busy"));
        Obj info = GetObj(ses.get(), L"Info");
        ASSERT_TRUE(info);
        const std::pair<const wchar_t*, const wchar_t*> texts[] = {{L"SystemName", L"SYS"},
                                                                   {L"Client", L"123"},
                                                                   {L"User", L"USR"},
                                                                   {L"Language", L"DE"},
                                                                   {L"Program", L"PROG"},
                                                                   {L"Transaction", L"TX01"},
                                                                   {L"ApplicationServer", L"appsrv"},
                                                                   {L"MessageServer", L"msgsrv"},
                                                                   {L"Group", L"GRP"}};
        for (const auto& t : texts) EXPECT_EQ(t.second, GetStr(info.get(), t.first)) << t.first;
        EXPECT_EQ(3, GetInt(info.get(), L"SessionNumber"));
        EXPECT_EQ(4711, GetInt(info.get(), L"ScreenNumber"));
        // The boolean lowSpeed="true" reads as -1, the automation value of true.
        EXPECT_EQ(-1, GetInt(info.get(), L"IsLowSpeedConnection"));
        EXPECT_EQ(7, GetInt(info.get(), L"SystemNumber"));

        Obj windows = GetObj(ses.get(), L"Children");
        EXPECT_EQ(2, GetInt(windows.get(), L"Count"));
        Obj wnd = GetObj(ses.get(), L"Children", {0});
        EXPECT_EQ(L"/app/con[0]/ses[0]/wnd[0]", GetStr(wnd.get(), L"Id"));
        // The fixture gives the window no type number, so 21 for GuiMainWindow, 22 for
        // GuiModalWindow and 31 for GuiTextField come from the model; an explicit typeAsNumber, as
        // on cntlX, overrides it.
        EXPECT_EQ(21, GetInt(wnd.get(), L"TypeAsNumber"));
        const std::pair<const wchar_t*, const wchar_t*> wtexts[] = {
            {L"Type", L"GuiMainWindow"}, {L"Text", L"Main"},    {L"Name", L"wname"},
            {L"SubType", L"wsub"},       {L"Tooltip", L"wtip"}, {L"DefaultTooltip", L"wdtip"},
            {L"IconName", L"wicon"},     {L"Key", L"wkey"}};
        for (const auto& t : wtexts) EXPECT_EQ(t.second, GetStr(wnd.get(), t.first)) << t.first;
        // The window's own left 10 and top 20 come back through Screenleft and Screentop.
        EXPECT_EQ(10, GetInt(wnd.get(), L"Screenleft")); // as the system spells it
        EXPECT_EQ(20, GetInt(wnd.get(), L"Screentop"));
        EXPECT_EQ(99, GetInt(wnd.get(), L"Handle"));
        EXPECT_EQ(-1, GetInt(wnd.get(), L"ContainerType")); // has children
        // The popup has no id in the fixture and gets wnd[1] from its place among the session's
        // windows.
        Obj popup = GetObj(ses.get(), L"Children", {1});
        EXPECT_EQ(L"/app/con[0]/ses[0]/wnd[1]", GetStr(popup.get(), L"Id"));
        EXPECT_EQ(22, GetInt(popup.get(), L"TypeAsNumber"));
        EXPECT_EQ(0, GetInt(popup.get(), L"ContainerType"));

        Obj usr = GetObj(GetObj(wnd.get(), L"Children").get(), L"Item", {0});
        Obj f = GetObj(GetObj(usr.get(), L"Children").get(), L"Item", {0});
        ASSERT_TRUE(f);
        EXPECT_EQ(L"/app/con[0]/ses[0]/wnd[0]/usr/txtF", GetStr(f.get(), L"Id"));
        const std::pair<const wchar_t*, const wchar_t*> ftexts[] = {
            {L"Type", L"GuiTextField"}, {L"Text", L"Text \u00e4"},      {L"Name", L"FNAME"},    {L"SubType", L"STYPE"},
            {L"Tooltip", L"Tip"},       {L"DefaultTooltip", L"DefTip"}, {L"IconName", L"ICON"}, {L"Key", L"KEY"}};
        for (const auto& t : ftexts) EXPECT_EQ(t.second, GetStr(f.get(), t.first)) << t.first;
        // ScreenLeft adds the lefts of window, user area and field, 10 + 1 + 5 = 16, and ScreenTop
        // likewise gives 20 + 2 + 6 = 28.
        const std::pair<const wchar_t*, long long> fnums[] = {{L"TypeAsNumber", 31},
                                                              {L"Left", 5},
                                                              {L"Top", 6},
                                                              {L"Width", 70},
                                                              {L"Height", 8},
                                                              {L"Handle", 1234},
                                                              {L"ScreenLeft", 10 + 1 + 5},
                                                              {L"ScreenTop", 20 + 2 + 6},
                                                              {L"Changeable", -1},
                                                              {L"ContainerType", 0}};
        for (const auto& t : fnums) EXPECT_EQ(t.second, GetInt(f.get(), t.first)) << t.first;

        Obj lbl = GetObj(usr.get(), L"Children", {1});
        EXPECT_EQ(L"lblL", GetStr(lbl.get(), L"Name")); // name defaults to the id's last part
        // An explicit screenLeft or screenTop, here -3 and -4, is returned as is instead of a sum;
        // a missing changeable attribute reads as 0.
        EXPECT_EQ(-3, GetInt(lbl.get(), L"ScreenLeft"));
        EXPECT_EQ(-4, GetInt(lbl.get(), L"ScreenTop"));
        EXPECT_EQ(0, GetInt(lbl.get(), L"Changeable"));
        Obj cntl = GetObj(usr.get(), L"Children", {2});
        EXPECT_EQ(77777, GetInt(cntl.get(), L"TypeAsNumber"));
        EXPECT_EQ(-1, GetInt(cntl.get(), L"ContainerType"));

        // The second session keeps its fixture id ses[5] though it sits at index 1; busy="true"
        // reads -1 and infoFails makes Info raise with a description.
        Obj ses5 = GetObj(con.get(), L"Children", {1});
        EXPECT_EQ(L"/app/con[0]/ses[5]", GetStr(ses5.get(), L"Id"));
        EXPECT_EQ(-1, GetInt(ses5.get(), L"Busy"));
        Result r = Call(ses5.get(), L"Info");
        EXPECT_EQ(DISP_E_EXCEPTION, r.hr);
        EXPECT_FALSE(r.description.empty());
    }
    // With every Obj gone, zero counts show that each reference handed out was released.
    Stats s = m->GetStats();
    EXPECT_EQ(0, s.liveObjects);
    EXPECT_EQ(0, s.outstandingRefs);
    EXPECT_EQ(0, s.rootObjects);
}

TEST(StandInModel, FindByIdFollowsTheIdRules) {
    ComInit com;
    FixtureError e;
    auto m = LoadFixtureFile(StandInClient::FixturePath(L"main.xml"), &e);
    ASSERT_TRUE(m) << std::string(e.Text().begin(), e.Text().end());
    Obj root = Root(m);
    Obj engine = GetObj(root.get(), L"GetScriptingEngine");
    // An absolute id found from the engine; ses then serves as a base for relative ids below.
    Obj ses = GetObj(engine.get(), L"FindById", {L"/app/con[0]/ses[0]"});
    ASSERT_TRUE(ses);
    struct Case {
        IDispatch* base;
        const wchar_t* id;
        const wchar_t* expected;
    };
    const std::wstring tab = L"/app/con[0]/ses[0]/wnd[0]/usr/tabsTABSTRIP/tabpSU01\\TAB2";
    // An id relative to the engine gets /app/ in front, one relative to a session gets the
    // session's id, and an absolute id given to a session can reach another session; backslashes
    // and cell indexes such as [1,1] are plain parts of an id.
    const Case cases[] = {
        {engine.get(), L"/app/con[0]/ses[0]/wnd[0]/usr/ctxtSUID_ST_BNAME-BNAME",
         L"/app/con[0]/ses[0]/wnd[0]/usr/ctxtSUID_ST_BNAME-BNAME"},
        {engine.get(), L"/app", L"/app"},
        {engine.get(), L"con[0]/ses[1]", L"/app/con[0]/ses[1]"},
        {ses.get(), L"wnd[0]/usr/chkFLAG_LOCKED", L"/app/con[0]/ses[0]/wnd[0]/usr/chkFLAG_LOCKED"},
        {ses.get(), L"/app/con[0]/ses[1]/wnd[0]/titl", L"/app/con[0]/ses[1]/wnd[0]/titl"},
        {engine.get(), tab.c_str(), tab.c_str()},
        {engine.get(), L"/app/con[0]/ses[0]/wnd[0]/usr/tblSAPLSUU5TC_ROLES/txtROLES-TEXT[1,1]",
         L"/app/con[0]/ses[0]/wnd[0]/usr/tblSAPLSUU5TC_ROLES/txtROLES-TEXT[1,1]"},
    };
    for (const auto& c : cases) {
        Obj o = GetObj(c.base, L"findById", {c.id});
        // On failure the message shows the length of the id.
        ASSERT_TRUE(o) << std::wstring(c.id).size();
        EXPECT_EQ(c.expected, GetStr(o.get(), L"Id"));
    }
    // Unknown ids raise with a text, or give Nothing when asked not to raise.
    const wchar_t* missing[] = {L"/app/con[0]/ses[1]/wnd[0]/usr/chkFLAG_TECHNICAL",
                                L"wnd[0]/usr",
                                L"",
                                L"/app/con[0]/ses[0]/wnd[0]/",
                                L"/APP/con[0]",
                                L"/app/con[0]//ses[0]"};
    // Each missing id must raise with could not be found, and with a second argument 0 return S_OK
    // and a null object instead; a trailing slash, an empty id, /APP in capitals and an empty part
    // between slashes all count as missing.
    for (const wchar_t* id : missing) {
        Result r = Call(engine.get(), L"FindById", {id});
        EXPECT_EQ(DISP_E_EXCEPTION, r.hr) << r.hr;
        EXPECT_NE(std::wstring::npos, r.description.find(L"could not be found"));
        Result q = Call(engine.get(), L"FindById", {id, 0});
        EXPECT_EQ(S_OK, q.hr);
        EXPECT_EQ(VT_DISPATCH, V_VT(&q.value));
        EXPECT_EQ(nullptr, V_DISPATCH(&q.value));
    }
    // The same screen in session 1: one field missing, one not changeable.
    Obj user0 = GetObj(engine.get(), L"FindById", {L"/app/con[0]/ses[0]/wnd[0]/usr/ctxtSUID_ST_BNAME-BNAME"});
    Obj user1 = GetObj(engine.get(), L"FindById", {L"/app/con[0]/ses[1]/wnd[0]/usr/ctxtSUID_ST_BNAME-BNAME"});
    EXPECT_EQ(-1, GetInt(user0.get(), L"Changeable"));
    EXPECT_EQ(0, GetInt(user1.get(), L"Changeable"));
    // The field missing from session 1 above does exist in session 0.
    EXPECT_TRUE(GetObj(engine.get(), L"FindById", {L"/app/con[0]/ses[0]/wnd[0]/usr/chkFLAG_TECHNICAL"}));
}

TEST(StandInModel, ElementMembersCollectionsAndFailures) {
    ComInit com;
    FixtureError e;
    auto m = LoadFixtureFile(StandInClient::FixturePath(L"special.xml"), &e);
    ASSERT_TRUE(m) << std::string(e.Text().begin(), e.Text().end());
    {
        Obj root = Root(m);
        Obj engine = GetObj(root.get(), L"GetScriptingEngine");
        // The apostrophe, the $0027 and the backslash are literal characters of the id and must
        // come back unchanged.
        const std::wstring id = L"/app/con[0]/ses[0]/wnd[0]/usr/txtIT'S$0027\\X";
        Obj f = GetObj(engine.get(), L"FindById", {id});
        ASSERT_TRUE(f);
        EXPECT_EQ(id, GetStr(f.get(), L"Id"));

        // Visualize with the one-byte integer that "Visualize(1)" passes.
        EXPECT_EQ(-1, GetInt(f.get(), L"Visualize", {Arg::Byte(1)}));
        // The model's highlight list holds the id while highlighted; Visualize with 0 empties it
        // again, and both calls return true as -1.
        EXPECT_EQ(std::vector<std::wstring>{id}, m->Highlighted());
        EXPECT_EQ(-1, GetInt(f.get(), L"Visualize", {Arg::Byte(0)}));
        EXPECT_TRUE(m->Highlighted().empty());

        // Text is writable on a changeable field and refused elsewhere.
        EXPECT_EQ(S_OK, Call(f.get(), L"Text", {L"new"}, DISPATCH_PROPERTYPUT).hr);
        EXPECT_EQ(L"new", GetStr(f.get(), L"Text"));
        Obj lbl = GetObj(engine.get(), L"FindById", {L"/app/con[0]/ses[0]/wnd[0]/usr/lblLABEL"});
        // Writing Text on a label raises and leaves its fixture text Field in place.
        EXPECT_EQ(DISP_E_EXCEPTION, Call(lbl.get(), L"Text", {L"x"}, DISPATCH_PROPERTYPUT).hr);
        EXPECT_EQ(L"Field", GetStr(lbl.get(), L"Text"));

        // Collections: Count, Item, ElementAt, and index errors with a description.
        Obj kids = GetObj(GetObj(engine.get(), L"FindById", {L"/app/con[0]/ses[0]/wnd[0]/usr"}).get(), L"Children");
        EXPECT_EQ(2, GetInt(kids.get(), L"Count"));
        EXPECT_EQ(L"/app/con[0]/ses[0]/wnd[0]/usr/lblLABEL", GetStr(GetObj(kids.get(), L"Item", {0}).get(), L"Id"));
        EXPECT_EQ(id, GetStr(GetObj(kids.get(), L"ElementAt", {1}).get(), L"Id"));
        // Both -1 and the index equal to Count, 2, are out of range and must raise with a
        // description.
        for (long bad : {-1L, 2L}) {
            Result r = Call(kids.get(), L"Item", {bad});
            EXPECT_EQ(DISP_E_EXCEPTION, r.hr);
            EXPECT_FALSE(r.description.empty());
        }
        EXPECT_EQ(DISP_E_EXCEPTION, Call(engine.get(), L"Children", {1}).hr);
        EXPECT_EQ(DISP_E_UNKNOWNNAME, Call(f.get(), L"NoSuchMember").hr);
        // Visualize is unknown on the engine, so the name lookup itself fails rather than the
        // call.
        EXPECT_EQ(DISP_E_UNKNOWNNAME, Call(engine.get(), L"Visualize", {1}).hr); // elements only

        // DumpState: collections of collections and texts, opcodes opening the groups.
        Obj state = GetObj(f.get(), L"DumpState", {L"inner'$"});
        ASSERT_TRUE(state);
        std::vector<std::wstring> leaves;
        // Walks the DumpState result depth first, descending into nested collections and
        // collecting texts in order; r stays alive while its object is walked.
        std::function<void(IDispatch*)> walk = [&](IDispatch* c) {
            long long n = GetInt(c, L"Count");
            for (long i = 0; i < n; ++i) {
                Result r = Call(c, L"ElementAt", {i});
                if (V_VT(&r.value) == VT_DISPATCH)
                    walk(V_DISPATCH(&r.value));
                else
                    leaves.push_back(V_BSTR(&r.value));
            }
        };
        walk(state.get());
        ASSERT_GE(leaves.size(), 9u);
        // The first group opens with opcode GPR, followed by InnerObject and the argument passed
        // to DumpState.
        EXPECT_EQ(L"GPR", leaves[0]);
        EXPECT_EQ(L"InnerObject", leaves[1]);
        EXPECT_EQ(L"inner'$", leaves[2]);
        for (const wchar_t* op : {L"GP", L"MR", L"M"})
            EXPECT_NE(leaves.end(), std::find(leaves.begin(), leaves.end(), op)) << op;

        // Every call is in the log with its arguments.
        auto log = m->CallLog();
        // Log lines join id, member, arguments and outcome with tabs; the byte argument is logged
        // as 1 and a text argument inside single quotes.
        EXPECT_NE(log.end(), std::find(log.begin(), log.end(), id + L"\tVisualize\t1\tok"));
        EXPECT_NE(log.end(), std::find(log.begin(), log.end(), L"/app\tFindById\t'" + id + L"'\tok"));
    }
    // The block has closed, so every object made in it must be gone.
    EXPECT_EQ(0, m->GetStats().liveObjects);
    EXPECT_EQ(0, m->GetStats().outstandingRefs);
}

TEST(StandInModel, ChangesWhileRunningReachHeldObjects) {
    ComInit com;
    FixtureError e;
    auto m = LoadFixtureFile(StandInClient::FixturePath(L"busy.xml"), &e);
    ASSERT_TRUE(m);
    // These Obj are held across the control commands below to show that changes reach objects
    // already handed out.
    Obj root = Root(m);
    Obj engine = GetObj(root.get(), L"GetScriptingEngine");
    Obj con = GetObj(engine.get(), L"Children", {0});
    Obj s0 = GetObj(con.get(), L"Children", {0});
    Obj s1 = GetObj(con.get(), L"Children", {1});
    Obj field = GetObj(s0.get(), L"FindById", {L"wnd[0]/usr/txtFIELD"});
    EXPECT_EQ(0, GetInt(s0.get(), L"Busy"));
    EXPECT_EQ(-1, GetInt(s1.get(), L"Busy"));

    // The command form is busy <root> <0|1> <session id>, applied straight to the model without a
    // server process.
    EXPECT_EQ(L"ok", ExecuteControlCommand(*m, L"busy 0 0 /app/con[0]/ses[1]"));
    EXPECT_EQ(0, GetInt(s1.get(), L"Busy"));
    EXPECT_EQ(L"ok", ExecuteControlCommand(*m, L"busy 0 1 /app/con[0]/ses[0]"));
    EXPECT_EQ(-1, GetInt(s0.get(), L"Busy"));

    EXPECT_EQ(-1, GetInt(field.get(), L"Visualize", {1}));
    // Removing a highlighted field drops it from the highlight list, and the held field object
    // raises on any later call.
    EXPECT_EQ(L"ok", ExecuteControlCommand(*m, L"remove 0 /app/con[0]/ses[0]/wnd[0]/usr/txtFIELD"));
    EXPECT_TRUE(m->Highlighted().empty());
    EXPECT_EQ(DISP_E_EXCEPTION, Call(field.get(), L"Text").hr);
    Obj usr = GetObj(s0.get(), L"FindById", {L"wnd[0]/usr"});
    EXPECT_EQ(1, GetInt(GetObj(usr.get(), L"Children").get(), L"Count")); // only the label is left

    // Closing session 0 leaves one session; the held s0 raises, and ses[1] moves to index 0 while
    // keeping its id.
    EXPECT_EQ(L"ok", ExecuteControlCommand(*m, L"close-session 0 /app/con[0]/ses[0]"));
    EXPECT_EQ(1, GetInt(GetObj(con.get(), L"Sessions").get(), L"Count"));
    EXPECT_EQ(DISP_E_EXCEPTION, Call(s0.get(), L"Id").hr);
    EXPECT_EQ(L"/app/con[0]/ses[1]", GetStr(GetObj(con.get(), L"Children", {0}).get(), L"Id"));

    // Refused commands reply with text starting error:, checked as find giving 0: an unknown
    // session, root index 7 where busy.xml has one root, and an unknown command.
    EXPECT_EQ(0u, ExecuteControlCommand(*m, L"close-session 0 /app/con[0]/ses[9]").find(L"error:"));
    EXPECT_EQ(0u, ExecuteControlCommand(*m, L"busy 7 1 /app/con[0]/ses[1]").find(L"error:"));
    EXPECT_EQ(0u, ExecuteControlCommand(*m, L"frobnicate").find(L"error:"));

    // A call delay makes every call wait; bad values are refused and change nothing.
    EXPECT_EQ(0u, ExecuteControlCommand(*m, L"delay -1").find(L"error:"));
    EXPECT_EQ(0u, ExecuteControlCommand(*m, L"delay 5x").find(L"error:"));
    EXPECT_EQ(0u, m->callDelayMs.load());
    EXPECT_EQ(L"ok", ExecuteControlCommand(*m, L"delay 40"));
    EXPECT_EQ(40u, m->callDelayMs.load());
    // The steady clock, not the tick count, which Wine moves in steps of about 16 ms.
    const auto start = std::chrono::steady_clock::now();
    GetStr(s1.get(), L"Id");
    // With 40 ms set, one property read must take at least 30 ms by the steady clock.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
    EXPECT_EQ(L"ok", ExecuteControlCommand(*m, L"delay 0"));
}

TEST(StandInModel, MalformedFixturesNameFileAndLineAndGiveNoModel) {
    struct Case {
        const char* xml;
        int line;
        const wchar_t* words;
    };
    const Case cases[] = {
        {"<sapgui>\n<root name=\"SAPGUI\">\n<connection>\n</sapgui>", 4, L"XML error"},
        {"<sapgui>\n<root name=\"SAPGUI\"/>\n<root name=\"OTHER\"/>\n</sapgui>", 3, L"SAPGUISERVER"},
        {"<sapgui>\n<root name=\"SAPGUI\">\n<connection>\n<session>\n<window>\n<element type=\"GuiLabel\"/>\n"
         "</window></session></connection></root></sapgui>",
         6, L"needs an id"},
        {"<sapgui><root name=\"SAPGUI\"><connection><session>\n<window>\n\n<element id=\"a\" type=\"GuiNoSuch\"/>"
         "</window></session></connection></root></sapgui>",
         4, L"unknown type"},
        {"<sapgui><root name=\"SAPGUI\"><connection><session><window>\n<element id=\"a\" type=\"GuiLabel\" "
         "left=\"1x\"/>"
         "</window></session></connection></root></sapgui>",
         2, L"whole number"},
        {"<sapgui><root name=\"SAPGUI\"><connection><session><window>\n<element id=\"a\" type=\"GuiLabel\" "
         "changeable=\"yes\"/>"
         "</window></session></connection></root></sapgui>",
         2, L"true or false"},
        {"<sapgui><root name=\"SAPGUI\"><connection><session><window>\n<element id=\"a\" type=\"GuiLabel\"/>\n"
         "<element id=\"a\" type=\"GuiLabel\"/></window></session></connection></root></sapgui>",
         3, L"already used"},
        {"<sapgui><root name=\"SAPGUI\"><connection><session><window>\n<element id=\"a/b\" type=\"GuiLabel\"/>"
         "</window></session></connection></root></sapgui>",
         2, L"/"},
        {"<sapgui><root name=\"SAPGUI\"><connection>\n<session colour=\"red\"/></connection></root></sapgui>", 2,
         L"unknown attribute colour"},
        {"<sapgui><root name=\"SAPGUI\"><connection>\n<window/></connection></root></sapgui>", 2, L"not allowed"},
        {"<sapgui><root name=\"SAPGUI\"><connection><session>\n<info sessionNumber=\"99999999999\"/>"
         "</session></connection></root></sapgui>",
         2, L"whole number"},
        {"<sapgui><root name=\"SAPGUI\">\nstray text</root></sapgui>", 2, L"text is not allowed"},
        {"", 1, L"XML error"},
        {"<other/>", 1, L"not allowed"},
    };
    for (const auto& c : cases) {
        FixtureError e;
        auto m = LoadFixtureText(c.xml, L"bad.xml", &e);
        // Every failure gives no model, names the file as passed and starts Text() with file:line:
        // .
        EXPECT_FALSE(m) << c.xml;
        EXPECT_EQ(L"bad.xml", e.file);
        EXPECT_EQ(c.line, e.line) << c.xml;
        EXPECT_NE(std::wstring::npos, e.message.find(c.words))
            << c.xml << " / " << std::string(e.message.begin(), e.message.end());
        EXPECT_EQ(0u, e.Text().find(L"bad.xml:" + std::to_wstring(c.line) + L": "));
    }
    FixtureError e;
    // A file that cannot be opened fails too, with e.file holding the path as passed.
    EXPECT_FALSE(LoadFixtureFile(L"Z:\\no\\such\\fixture.xml", &e));
    EXPECT_EQ(L"Z:\\no\\such\\fixture.xml", e.file);
}

TEST(StandInModel, ShippedFixturesLoad) {
    struct Case {
        const wchar_t* name;
        size_t roots;
    };
    // Expected root counts per shipped fixture: servers.xml registers three roots, each other file
    // one.
    const Case cases[] = {{L"main.xml", 1},    {L"busy.xml", 1}, {L"infofails.xml", 1}, {L"empty.xml", 1},
                          {L"windows.xml", 1}, {L"nwbc.xml", 1}, {L"servers.xml", 3},   {L"special.xml", 1}};
    for (const auto& c : cases) {
        FixtureError e;
        auto m = LoadFixtureFile(StandInClient::FixturePath(c.name), &e);
        ASSERT_TRUE(m) << std::string(e.Text().begin(), e.Text().end());
        EXPECT_EQ(c.roots, m->roots.size());
    }
    // The same FixtureError is reused and these loads go unchecked, as the loop above already
    // loaded each file.
    FixtureError e;
    auto nwbc = LoadFixtureFile(StandInClient::FixturePath(L"nwbc.xml"), &e);
    EXPECT_EQ(L"SAPGUISERVER", nwbc->roots[0].name);
    auto windows = LoadFixtureFile(StandInClient::FixturePath(L"windows.xml"), &e);
    EXPECT_EQ(3u, windows->Find(0, L"/app/con[0]/ses[0]")->children.size());
    auto empty = LoadFixtureFile(StandInClient::FixturePath(L"empty.xml"), &e);
    EXPECT_TRUE(empty->roots[0].engine->children.empty());
}

TEST(StandInModel, LargeGeneratedFixture) {
    // The walk counts element nodes under the first root's engine, which must come to between
    // 2*2*2*500 = 4000 and 2*2*2*505 = 4040.
    std::string xml = GenerateLargeFixture(2, 2, 2, 500);
    FixtureError e;
    auto m = LoadFixtureText(xml, L"large.xml", &e);
    ASSERT_TRUE(m) << std::string(e.Text().begin(), e.Text().end());
    size_t count = 0;
    std::function<void(const Node&)> walk = [&](const Node& n) {
        if (n.kind == NodeKind::Element) ++count;
        for (const auto& c : n.children) walk(*c);
    };
    walk(*m->roots[0].engine);
    EXPECT_GE(count, 2u * 2 * 2 * 500);
    EXPECT_LE(count, 2u * 2 * 2 * 505);
}

TEST(StandInModel, TypeLibraryDescribesTheObjects) {
    ComInit com;
    ITypeLib* lib = nullptr;
    // REGKIND_NONE loads the library from the fixture folder without registering it.
    ASSERT_EQ(S_OK, LoadTypeLibEx(StandInClient::FixturePath(L"sapfewse.ocx").c_str(), REGKIND_NONE, &lib));
    UINT coclasses = 0;
    for (UINT i = 0; i < lib->GetTypeInfoCount(); ++i) {
        TYPEKIND k;
        lib->GetTypeInfoType(i, &k);
        BSTR name = nullptr;
        lib->GetDocumentation(i, &name, nullptr, nullptr, nullptr);
        std::wstring n = name ? name : L"";
        SysFreeString(name);
        if (k == TKIND_COCLASS) ++coclasses;
        // Coclasses are counted over every entry, but only the GuiComponentType enumeration is
        // checked in detail.
        if (k != TKIND_ENUM || n != L"GuiComponentType") continue;
        // The type numbers of the fixtures agree with the library's enumeration.
        ITypeInfo* ti = nullptr;
        ASSERT_EQ(S_OK, lib->GetTypeInfo(i, &ti));
        TYPEATTR* attr = nullptr;
        ti->GetTypeAttr(&attr);
        EXPECT_GT(attr->cVars, 40);
        for (WORD v = 0; v < attr->cVars; ++v) {
            VARDESC* vd = nullptr;
            ti->GetVarDesc(v, &vd);
            BSTR cname = nullptr;
            UINT got = 0;
            ti->GetNames(vd->memid, &cname, 1, &got);
            long value = V_I4(vd->lpvarValue);
            // Each constant of 0 or more must equal the number the model gives for that type name;
            // negative values are skipped.
            if (value >= 0) {
                EXPECT_EQ(value, TypeNumberOf(cname)) << std::string(cname, cname + SysStringLen(cname));
            }
            SysFreeString(cname);
            ti->ReleaseVarDesc(vd);
        }
        ti->ReleaseTypeAttr(attr);
        ti->Release();
    }
    // The library must hold exactly seven coclasses.
    EXPECT_EQ(7u, coclasses);
    lib->Release();

    // The objects hand out the same library's type information.
    auto m = LoadFixtureText(kRoundTrip, L"inline.xml", nullptr);
    Obj root = Root(m);
    Obj engine = GetObj(root.get(), L"GetScriptingEngine");
    ITypeInfo* ti = nullptr;
    // The engine's type information must be the IGuiApplication dispinterface of this library, and
    // QueryInterface must accept its interface id.
    ASSERT_EQ(S_OK, engine.get()->GetTypeInfo(0, LOCALE_USER_DEFAULT, &ti));
    BSTR name = nullptr;
    ti->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr);
    EXPECT_STREQ(L"IGuiApplication", name);
    SysFreeString(name);
    TYPEATTR* attr = nullptr;
    ti->GetTypeAttr(&attr);
    EXPECT_EQ(TKIND_DISPATCH, attr->typekind);
    IUnknown* viaIid = nullptr;
    EXPECT_EQ(S_OK, engine.get()->QueryInterface(attr->guid, (void**)&viaIid));
    if (viaIid) viaIid->Release();
    ti->ReleaseTypeAttr(attr);
    ti->Release();
}

} // namespace
