// SAP GUI killed in the middle of a scan: the scan ends with what it has and
// nothing hangs.
#include "AnalyzerHarness.h"

#include "sapgui/Reporter.h"

#include <cstdio>

using namespace analyzer_test;
using sapgui_standin::StandInClient;

namespace {

// Ends the stand-in's process once the scan has collected some elements.
class KillOnProgress : public SapGuiReporter {
public:
    explicit KillOnProgress(HANDLE server) : server_(server) {}
    void ScanStatus(int, const std::wstring&) override {}
    void ScanProgress(int value) override {
        if (value < 20 || killedAt) return;
        TerminateProcess(server_, 9);
        WaitForSingleObject(server_, 10000);
        killedAt = GetTickCount();
    }
    void ServerInstancesHint(const std::wstring&) override {}
    bool IdentifyActive() override { return false; }
    void ShowIdentified(const ScriptingObject&) override {}
    DWORD killedAt = 0;

private:
    HANDLE server_;
};

} // namespace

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

    // Killed from the scan's own progress report, so the kill falls in its middle.
    KillOnProgress killer(server);
    SetSapGuiReporter(&killer);
    ScanSapGuiHierarchy();
    SetSapGuiReporter(nullptr);
    DWORD endedAt = GetTickCount();
    CloseHandle(server);

    EXPECT_GT(ObjectList.size(), 0u);
    sapgui_standin::FixtureError error;
    auto model = sapgui_standin::LoadFixtureText(xml, L"large", &error);
    ASSERT_TRUE(model);
    std::vector<ScriptingObject> full;
    AppendRoot(full, *model, 0);
    EXPECT_LT(ObjectList.size(), full.size()) << "the scan ended before the kill";
    printf("scanned %u of %u records before the kill\n", (unsigned)ObjectList.size(), (unsigned)full.size());
    ASSERT_NE(0u, killer.killedAt);
    EXPECT_LT(static_cast<long>(endedAt - killer.killedAt), 30000L);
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
