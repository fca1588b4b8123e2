// What a generated script's header calls on the stand-in: the engine's
// writable HistoryEnabled, Children with the 2-byte index a script engine
// passes for a small literal, DisabledByServer, Busy and the session's
// low-speed flag, names in any letter case, and errors for a bad index.
#include "standin/sapgui/StandIn.h"
#include "standin/sapgui/StandInClient.h"
#include "standin/sapgui/tests/DispHelper.h"

#include <gtest/gtest.h>

using namespace sapgui_standin;
using namespace standin_test;

namespace {

class ComInit {
public:
    ComInit() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
    ~ComInit() { CoUninitialize(); }
};

std::string Narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }

Arg Short(short n) {
    Arg a(0L);
    V_VT(&a.v) = VT_I2;
    V_I2(&a.v) = n;
    return a;
}

Arg Boolean(bool b) {
    Arg a(0L);
    V_VT(&a.v) = VT_BOOL;
    V_BOOL(&a.v) = b ? VARIANT_TRUE : VARIANT_FALSE;
    return a;
}

std::shared_ptr<Model> LoadShipped(const wchar_t* name) {
    FixtureError e;
    auto m = LoadFixtureFile(StandInClient::FixturePath(name), &e);
    EXPECT_TRUE(m) << Narrow(e.Text());
    return m;
}

TEST(StandInScriptMembers, HeaderMembersAnswerInAnyCase) {
    ComInit com;
    auto m = LoadShipped(L"standardcode.xml");
    ASSERT_TRUE(m);
    {
        IDispatch* d = nullptr;
        ASSERT_EQ(S_OK, CreateRootObject(m, 0, &d));
        Obj root(d);
        Obj engine = GetObj(root.get(), L"getscriptingengine");
        ASSERT_TRUE(engine);

        // HistoryEnabled starts on, can be switched off and on, and the control
        // channel reports it.
        EXPECT_EQ(-1, GetInt(engine.get(), L"HistoryEnabled"));
        EXPECT_EQ(S_OK, Call(engine.get(), L"historyenabled", {Boolean(false)}, DISPATCH_PROPERTYPUT).hr);
        EXPECT_EQ(0, GetInt(engine.get(), L"HISTORYENABLED"));
        EXPECT_EQ(L"off", ExecuteControlCommand(*m, L"history 0"));
        EXPECT_EQ(S_OK, Call(engine.get(), L"HistoryEnabled", {Arg(1)}, DISPATCH_PROPERTYPUT).hr);
        EXPECT_EQ(L"on", ExecuteControlCommand(*m, L"history 0"));
        EXPECT_EQ(DISP_E_TYPEMISMATCH, Call(engine.get(), L"HistoryEnabled", {L"maybe"}, DISPATCH_PROPERTYPUT).hr);
        EXPECT_EQ(L"on", ExecuteControlCommand(*m, L"history 0"));
        EXPECT_NE(L"on", ExecuteControlCommand(*m, L"history 1"));

        // Children with a 2-byte and a 4-byte index give the same objects.
        Obj con0 = GetObj(engine.get(), L"children", {Short(0)});
        Obj con1 = GetObj(engine.get(), L"Children", {Arg(1)});
        ASSERT_TRUE(con0);
        ASSERT_TRUE(con1);
        EXPECT_EQ(L"/app/con[0]", GetStr(con0.get(), L"Id"));
        EXPECT_EQ(L"/app/con[1]", GetStr(con1.get(), L"id"));
        EXPECT_EQ(0, GetInt(con0.get(), L"DisabledByServer"));
        EXPECT_EQ(-1, GetInt(con1.get(), L"disabledbyserver"));

        Obj plain = GetObj(con0.get(), L"Children", {Short(0)});
        Obj busy = GetObj(con0.get(), L"Children", {Short(1)});
        Obj slow = GetObj(con0.get(), L"Children", {Arg(2)});
        ASSERT_TRUE(plain && busy && slow);
        EXPECT_EQ(0, GetInt(plain.get(), L"Busy"));
        EXPECT_EQ(-1, GetInt(busy.get(), L"busy"));
        EXPECT_EQ(0, GetInt(GetObj(plain.get(), L"Info").get(), L"IsLowSpeedConnection"));
        EXPECT_EQ(-1, GetInt(GetObj(slow.get(), L"info").get(), L"islowspeedconnection"));

        // A bad index raises an error with a description, whatever its size.
        for (Arg bad : {Short(3), Short(-1), Arg(3), Arg(-1)}) {
            Result r = Call(con0.get(), L"Children", {bad});
            EXPECT_EQ(DISP_E_EXCEPTION, r.hr);
            EXPECT_FALSE(r.description.empty());
        }
        EXPECT_EQ(DISP_E_EXCEPTION, Call(engine.get(), L"Children", {Short(2)}).hr);
        // DisabledByServer is a connection's and HistoryEnabled the engine's only.
        EXPECT_EQ(DISP_E_UNKNOWNNAME, Call(plain.get(), L"DisabledByServer").hr);
        EXPECT_EQ(DISP_E_UNKNOWNNAME, Call(con0.get(), L"HistoryEnabled").hr);
    }
    EXPECT_EQ(0, m->GetStats().liveObjects);
    EXPECT_EQ(0, m->GetStats().outstandingRefs);
}

TEST(StandInScriptMembers, FixtureAttributes) {
    FixtureError e;
    auto m = LoadFixtureText(R"(<sapgui><root name="SAPGUI" historyEnabled="false">
      <connection disabledByServer="true"/><connection/></root></sapgui>)",
                             L"inline.xml", &e);
    ASSERT_TRUE(m) << Narrow(e.Text());
    EXPECT_FALSE(m->roots[0].engine->historyEnabled);
    EXPECT_TRUE(m->roots[0].engine->children[0]->disabledByServer);
    EXPECT_FALSE(m->roots[0].engine->children[1]->disabledByServer);

    auto bad = LoadFixtureText(
        R"(<sapgui><root name="SAPGUI"><connection disabledByServer="perhaps"/></root></sapgui>)", L"bad.xml", &e);
    EXPECT_FALSE(bad);
    EXPECT_NE(std::wstring::npos, e.message.find(L"disabledByServer"));
    EXPECT_EQ(1, e.line);
}

} // namespace
