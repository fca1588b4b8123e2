// SapGuiStandIn.exe in its own process, reached through the running object
// table from this one, watched and changed through the test client.
#include "standin/sapgui/StandInClient.h"
#include "standin/sapgui/tests/DispHelper.h"
#include "testsupport/StandInWait.h"
#include "testsupport/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>

using namespace sapgui_standin;
using namespace standin_test;

namespace {

using test_support::ComInit;
using test_support::Narrow;
using test_support::WaitForNoObjects;

bool Contains(const std::vector<std::wstring>& v, const std::wstring& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
}

// Walks like the scan: engine, connections, sessions, windows, elements.
int CountElements(IDispatch* o) {
    // Counts o itself plus everything below it, recursing through each Children collection's Count
    // and Item; a window with two childless elements gives 3.
    int n = 1;
    Obj kids = GetObj(o, L"Children");
    long long count = GetInt(kids.get(), L"Count");
    for (long i = 0; i < count; ++i) {
        Obj child = GetObj(kids.get(), L"Item", {i});
        if (child) n += CountElements(child.get());
    }
    return n;
}

TEST(StandInServer, FoundByMonikerFromAnotherProcessAndEveryObjectComesBack) {
    ComInit com;
    StandInClient c;
    ASSERT_TRUE(c.Start(L"main.xml")) << Narrow(c.LastError());
    // main.xml leaves exactly one table entry named SAPGUI and none named SAPGUISERVER.
    EXPECT_EQ(1, StandInClient::CountRotEntries(L"SAPGUI"));
    EXPECT_EQ(0, StandInClient::CountRotEntries(L"SAPGUISERVER"));
    const std::wstring user1 = L"/app/con[0]/ses[1]/wnd[0]/usr/ctxtSUID_ST_BNAME-BNAME";
    {
        IDispatch* d = nullptr;
        // Binds by display name to the root that the other process put in the running object
        // table.
        ASSERT_EQ(S_OK, CoGetObject(L"SAPGUI", nullptr, IID_IDispatch, (void**)&d));
        Obj root(d);
        Obj engine = GetObj(root.get(), L"GetScriptingEngine");
        ASSERT_TRUE(engine);
        // The expected values are main.xml's: version 7700, two sessions on the first connection,
        // system NPL, screen 50 and window type 21.
        EXPECT_EQ(7700, GetInt(engine.get(), L"MajorVersion"));
        Obj con = GetObj(engine.get(), L"Children", {0});
        EXPECT_EQ(2, GetInt(GetObj(con.get(), L"Sessions").get(), L"Count"));
        Obj ses = GetObj(con.get(), L"Children", {0});
        Obj info = GetObj(ses.get(), L"Info");
        EXPECT_EQ(L"NPL", GetStr(info.get(), L"SystemName"));
        EXPECT_EQ(50, GetInt(info.get(), L"ScreenNumber"));
        Obj wnd = GetObj(ses.get(), L"Children", {0});
        EXPECT_EQ(21, GetInt(wnd.get(), L"TypeAsNumber"));
        int elements = CountElements(wnd.get());
        EXPECT_GT(elements, 50);
        // root, engine, con, ses, info and wnd are all still held here, so the server's live count
        // must exceed 4.
        EXPECT_GT(c.GetStats().liveObjects, 4); // what this test still holds

        // Highlight state as the flash leaves it.
        Obj field = GetObj(engine.get(), L"FindById", {user1});
        ASSERT_TRUE(field);
        // Visualize takes a one-byte argument that switches the highlight on or off and answers
        // -1; Highlighted then lists the lit ids.
        EXPECT_EQ(-1, GetInt(field.get(), L"Visualize", {Arg::Byte(1)}));
        EXPECT_EQ(std::vector<std::wstring>{user1}, c.Highlighted());
        EXPECT_EQ(-1, GetInt(field.get(), L"Visualize", {Arg::Byte(0)}));
        EXPECT_TRUE(c.Highlighted().empty());
        // A call-log record is the caller's path, the method, the quoted arguments and the
        // outcome, separated by tabs.
        EXPECT_TRUE(Contains(c.CallLog(), L"/app\tFindById\t'" + user1 + L"'\tok"));

        // Changes made from here reach objects the client holds.
        EXPECT_TRUE(c.SetBusy(L"/app/con[0]/ses[0]", true));
        // The Busy value set from the client is read back through a proxy taken before the change.
        EXPECT_EQ(-1, GetInt(ses.get(), L"Busy"));
        EXPECT_TRUE(c.RemoveElement(L"/app/con[0]/ses[0]/wnd[0]/usr/chkFLAG_LOCKED"));
        EXPECT_EQ(DISP_E_EXCEPTION,
                  Call(engine.get(), L"FindById", {L"/app/con[0]/ses[0]/wnd[0]/usr/chkFLAG_LOCKED"}).hr);
        EXPECT_TRUE(c.CloseSession(L"/app/con[0]/ses[1]"));
        EXPECT_EQ(1, GetInt(GetObj(con.get(), L"Sessions").get(), L"Count"));
        // field lies under ses[1], so after the close even reading its Id raises.
        EXPECT_EQ(DISP_E_EXCEPTION, Call(field.get(), L"Id").hr);
        EXPECT_FALSE(c.CloseSession(L"/app/con[0]/ses[1]")); // already gone
        EXPECT_TRUE(c.ClearCallLog());
        EXPECT_EQ(0, c.GetStats().calls);
    }
    // The scope above has released every proxy; WaitForNoObjects returns the stats it ends on, and
    // both counts must then be zero.
    StandInClient::Stats s = WaitForNoObjects(c);
    EXPECT_EQ(0, s.liveObjects);
    EXPECT_EQ(0, s.outstandingRefs);
    EXPECT_TRUE(c.Stop());
    EXPECT_EQ(0u, c.ExitCode());
    EXPECT_GE(0, StandInClient::CountRotEntries(L"SAPGUI")); // -1: the empty table may not enumerate
}

TEST(StandInServer, SeveralServerEntriesEachWithTheirOwnConnections) {
    ComInit com;
    StandInClient c;
    ASSERT_TRUE(c.Start(L"servers.xml", L"SAPGUISERVER")) << Narrow(c.LastError());
    // This fixture leaves two entries named SAPGUISERVER and none named SAPGUI; 0 and -1 both mean
    // none.
    EXPECT_EQ(2, StandInClient::CountRotEntries(L"SAPGUISERVER"));
    EXPECT_GE(0, StandInClient::CountRotEntries(L"SAPGUI"));

    std::set<std::wstring> descriptions;
    IRunningObjectTable* rot = nullptr;
    ASSERT_EQ(S_OK, GetRunningObjectTable(0, &rot));
    IEnumMoniker* e = nullptr;
    ASSERT_EQ(S_OK, rot->EnumRunning(&e));
    IMoniker* m = nullptr;
    // Both entries share one display name, so the loop walks the whole table and binds every match
    // instead of binding by name once.
    while (e->Next(1, &m, nullptr) == S_OK) {
        IBindCtx* ctx = nullptr;
        CreateBindCtx(0, &ctx);
        LPOLESTR name = nullptr;
        m->GetDisplayName(ctx, nullptr, &name);
        IUnknown* unk = nullptr;
        // Entries of other programs are skipped by their name; name stays null if GetDisplayName
        // fails.
        if (name && std::wstring(name) == L"SAPGUISERVER" && rot->GetObject(m, &unk) == S_OK) {
            IDispatch* d = nullptr;
            unk->QueryInterface(IID_IDispatch, (void**)&d);
            unk->Release();
            Obj root(d);
            Obj engine = GetObj(root.get(), L"GetScriptingEngine");
            Obj con = GetObj(engine.get(), L"Children", {0});
            descriptions.insert(GetStr(con.get(), L"Description"));
        }
        CoTaskMemFree(name);
        ctx->Release();
        m->Release();
    }
    e->Release();
    rot->Release();
    // Each root's first connection has its own description, so two distinct descriptions show that
    // both entries were reached.
    EXPECT_EQ((std::set<std::wstring>{L"NWBC: QAS", L"NWBC: PRD"}), descriptions);
    EXPECT_EQ(0, WaitForNoObjects(c).liveObjects);
    EXPECT_TRUE(c.Stop());
}

TEST(StandInServer, MalformedFixtureStopsTheServerAtStart) {
    wchar_t dir[MAX_PATH], path[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    GetTempFileNameW(dir, L"sgf", 0, path);
    FILE* f = _wfopen(path, L"wb");
    ASSERT_TRUE(f);
    fputs("<sapgui>\n<root name=\"SAPGUI\">\n<connection>\n</sapgui>\n", f);
    fclose(f);
    StandInClient c;
    EXPECT_FALSE(c.Start(path, L"", 20000));
    // The connection element above is never closed, and the server ends with code 3 instead of
    // registering anything.
    EXPECT_EQ(3u, c.ExitCode());
    EXPECT_GE(0, StandInClient::CountRotEntries(L"SAPGUI"));
    DeleteFileW(path);
}

TEST(StandInServer, RegistersTheProgIdsThatTheTypeLibraryReaderLooksUp) {
    const wchar_t* key = L"CLSID\\{5A7E0C10-3F2B-4C6E-9D41-7B20C1A90023}\\VersionIndependentProgID";
    // The server is run with --register and must return 0; the key is then read back and removed
    // again with --unregister.
    ASSERT_EQ(0, StandInClient::RunServer(L"--register"));
    HKEY k = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CLASSES_ROOT, key, 0, KEY_READ, &k));
    wchar_t name[260];
    BYTE data[260 * sizeof(wchar_t)] = {};
    // dataLen is one wide character short of the buffer, so the zeroed array keeps a terminator
    // even if the stored text has none.
    DWORD nameLen = 260, dataLen = sizeof data - sizeof(wchar_t);
    EXPECT_EQ(ERROR_SUCCESS, RegEnumValueW(k, 0, name, &nameLen, nullptr, nullptr, data, &dataLen));
    EXPECT_STREQ(L"SapGuiStandIn.GuiSession", reinterpret_cast<wchar_t*>(data));
    RegCloseKey(k);
    ASSERT_EQ(0, StandInClient::RunServer(L"--unregister"));
    EXPECT_NE(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CLASSES_ROOT, key, 0, KEY_READ, &k));
}

} // namespace
