// SAP GUI killed in the middle of a scan: the scan ends with what it has and
// nothing hangs.
#include "AnalyzerHarness.h"

#include <cstdio>

using namespace analyzer_test;
using sapgui_standin::StandInClient;

TEST(AnalyzerKill, ScanEndsWithWhatItHasWhenSapGuiDies) {
    ComInit com;
    wchar_t dir[MAX_PATH], path[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    GetTempFileNameW(dir, L"vqk", 0, path);
    const std::string xml = sapgui_standin::GenerateLargeFixture(1, 1, 1, 400);
    FILE* f = _wfopen(path, L"wb");
    ASSERT_TRUE(f);
    fwrite(xml.data(), 1, xml.size(), f);
    fclose(f);

    StandInClient client;
    ASSERT_TRUE(client.Start(path)) << Narrow(client.LastError());
    HANDLE server = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, client.ProcessId());
    ASSERT_TRUE(server);

    // Every call waits, so the scan is surely in the middle when the server
    // dies, however fast the machine runs cross-process calls.
    ASSERT_EQ(L"ok", client.Command(L"delay 5"));
    ASSERT_TRUE(client.ClearCallLog());
    std::atomic<DWORD> killedAt{0};
    std::thread killer([&] {
        for (int i = 0; i < 6000 && client.GetStats().calls < 60; ++i) Sleep(10);
        TerminateProcess(server, 9);
        WaitForSingleObject(server, 10000);
        killedAt = GetTickCount();
    });
    ScanSapGuiHierarchy();
    DWORD endedAt = GetTickCount();
    killer.join();
    CloseHandle(server);

    EXPECT_GT(ObjectList.size(), 0u);
    sapgui_standin::FixtureError error;
    auto model = sapgui_standin::LoadFixtureText(xml, L"large", &error);
    ASSERT_TRUE(model);
    std::vector<ScriptingObject> full;
    AppendRoot(full, *model, 0);
    EXPECT_LT(ObjectList.size(), full.size()) << "the scan ended before the kill";
    printf("scanned %u of %u records before the kill\n", (unsigned)ObjectList.size(), (unsigned)full.size());
    ASSERT_NE(0u, killedAt.load());
    EXPECT_LT(static_cast<long>(endedAt - killedAt.load()), 30000L);
    // What was read stays consistent: positions, levels and parents.
    for (size_t i = 0; i < ObjectList.size(); ++i) {
        EXPECT_EQ(static_cast<int32_t>(i + 1), ObjectList[i].Num);
        if (ObjectList[i].Level > 0 && !ObjectList[i].Id.empty()) {
            EXPECT_EQ(0u, ObjectList[i].Id.find(ObjectList[i].ParentId));
        }
    }
    EXPECT_EQ(0, AutoCom_LiveObjectCount());

    // The program goes on: the next scan finds no SAP GUI to read.
    DWORD start = GetTickCount();
    ScanSapGuiHierarchy();
    EXPECT_TRUE(ObjectList.empty());
    EXPECT_LT(GetTickCount() - start, 30000u);
    EXPECT_EQ(0, AutoCom_LiveObjectCount());
    DeleteFileW(path);
}
