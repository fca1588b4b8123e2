// Binding objects by moniker, ProgID and file, and the SAP GUI stand-in.
#include "Fixture.h"

#if __has_include("standin/sapgui/StandInClient.h") && defined(AUTOCOM_HAVE_STANDIN)
#include "standin/sapgui/StandInClient.h"
#define AUTOCOM_STANDIN 1
#endif

namespace {

using GetObjectRoads = AutoComTest;

TEST_F(GetObjectRoads, MonikerThatNamesNothingRunning) {
    // Each moniker names nothing running, so null comes back with a failing code; the code is
    // reset between the two probes so the second check sees its own failure, and no wrapper is
    // left live.
    EXPECT_EQ(AutoCom_GetObject(L"SAPGUI", L"", 1), nullptr);
    HRESULT first = AutoCom_GetLastErrorCode();
    EXPECT_TRUE(FAILED(first));
    AutoCom_SetError(S_OK, 0, L"");
    EXPECT_EQ(AutoCom_GetObject(L"SAPGUISERVER", L"", 1), nullptr);
    EXPECT_TRUE(FAILED(AutoCom_GetLastErrorCode()));
    EXPECT_EQ(AutoCom_LiveObjectCount(), 0);
}

TEST_F(GetObjectRoads, ProgIdRoads) {
    // A CLSID without a registered ProgID fails with ProgIDFromCLSID's code.
    const wchar_t* lonely = L"{0D1E2F30-4152-6374-8596-A7B8C9DAEBFC}";
    CLSID clsid;
    ASSERT_EQ(CLSIDFromString(lonely, &clsid), S_OK);
    LPOLESTR prog = nullptr;
    // The expected code is taken from COM itself, so the test does not hard-code the failure this
    // machine reports.
    HRESULT expected = ProgIDFromCLSID(clsid, &prog);
    if (prog) CoTaskMemFree(prog);
    ASSERT_TRUE(FAILED(expected));
    EXPECT_EQ(AutoCom_GetObject(L"", lonely, 1), nullptr);
    EXPECT_EQ(AutoCom_GetLastErrorCode(), expected);
    // An unregistered ProgID fails with CO_E_CLASSSTRING.
    EXPECT_EQ(AutoCom_GetObject(L"", L"No.Such.ProgId", 1), nullptr);
    EXPECT_EQ(AutoCom_GetLastErrorCode(), CO_E_CLASSSTRING);

    TestClassRegistration registration;
    ASSERT_TRUE(registration.ok());
    // A ProgID alone never starts a server.
    EXPECT_EQ(AutoCom_GetObject(L"", L"AutoComTest.Object", 1), nullptr);
    // A registered class factory is not enough on its own; with nothing running, the result is
    // MK_E_UNAVAILABLE.
    EXPECT_EQ(AutoCom_GetLastErrorCode(), MK_E_UNAVAILABLE);

    // A running instance is found, by ProgID and by CLSID.
    auto* running = new TestObject();
    DWORD cookie = 0;
    // ACTIVEOBJECT_STRONG makes the running object table hold a reference of its own, given back
    // by RevokeActiveObject below.
    ASSERT_EQ(RegisterActiveObject(static_cast<IDispatch*>(running), CLSID_TestObject, ACTIVEOBJECT_STRONG, &cookie),
              S_OK);
    AutoComObject* a = AutoCom_GetObject(L"", L"AutoComTest.Object", 1);
    AutoComObject* b = AutoCom_GetObject(L"", L"{5A1C0E10-7A3B-4C55-9E0F-3D2B6A1C0004}", 1);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Both lookups reach the same running object and wrap the same IDispatch.
    EXPECT_EQ(a->Dispatch, b->Dispatch);
    EXPECT_EQ(a->GetIntegerProperty(L"Number"), 42);
    a->Release();
    b->Release();
    RevokeActiveObject(cookie, nullptr);

    // File and ProgID: the class loads the file.
    AutoComObject* f = AutoCom_GetObject(L"C:\\some\\file.dat", L"AutoComTest.Object", 1);
    ASSERT_NE(f, nullptr);
    // Load keeps the file name in value, so reading Value back shows that the file road created an
    // instance and called IPersistFile::Load on it.
    EXPECT_EQ(f->GetStringProperty(L"Value"), L"C:\\some\\file.dat");
    f->Release();
    // The table and both wrappers have let go, so only the creation reference is left.
    EXPECT_EQ(running->Release(), 0u);
}

#ifdef AUTOCOM_STANDIN
TEST_F(GetObjectRoads, SapGuiStandInByMoniker) {
    using sapgui_standin::StandInClient;
    StandInClient server;
    // Starts an out-of-process server under the SAPGUI moniker; on failure the server's last error
    // is printed.
    ASSERT_TRUE(server.Start(L"main.xml", L"SAPGUI")) << testing::PrintToString(server.LastError());
    {
        AutoComObject* root = AutoCom_GetObject(L"SAPGUI", L"", 1);
        ASSERT_NE(root, nullptr) << std::hex << AutoCom_GetLastErrorCode();
        auto* connection =
            static_cast<AutoComObject*>(root->GetObjectProperty(L"GetScriptingEngine()\\Children(0 As Long)"));
        ASSERT_NE(connection, nullptr) << std::hex << AutoCom_GetLastErrorCode();
        EXPECT_EQ(AutoCom_LiveObjectCount(), 2);
        EXPECT_EQ(connection->GetStringProperty(L"Children(0 As Long)\\Info\\SystemName"), L"NPL");
        EXPECT_EQ(connection->GetIntegerProperty(L"Sessions()\\Count()"), 2);
        EXPECT_EQ(root->GetIntegerProperty(L"GetScriptingEngine()\\MajorVersion"), 7700);
        auto* field = static_cast<AutoComObject*>(root->GetObjectProperty(
            L"GetScriptingEngine()\\FindById('/app/con[0]/ses[0]/wnd[0]/usr/ctxtSUID_ST_BNAME-BNAME')"));
        ASSERT_NE(field, nullptr);
        // Visualize returns -1 both times; after it is turned on, the server records exactly one
        // highlighted element.
        EXPECT_EQ(field->GetIntegerProperty(L"Visualize(1)"), -1);
        EXPECT_EQ(server.Highlighted().size(), 1u);
        EXPECT_EQ(field->GetIntegerProperty(L"Visualize(0)"), -1);
        field->Release();
        EXPECT_EQ(root->GetObjectProperty(L"GetScriptingEngine()\\FindById('/app/con[9]')"), nullptr);
        // An id the server cannot find comes back as null with DISP_E_EXCEPTION.
        EXPECT_EQ(AutoCom_GetLastErrorCode(), DISP_E_EXCEPTION);
        connection->Release();
        root->Release();
    }
    // Releases travel to the server as calls of their own.
    StandInClient::Stats stats;
    // Releases reach the server as separate calls, so its counts are polled up to 100 times, 50 ms
    // apart, about five seconds in all, until both reach zero.
    for (int i = 0; i < 100; ++i) {
        stats = server.GetStats();
        if (stats.liveObjects == 0 && stats.outstandingRefs == 0) break;
        Sleep(50);
    }
    EXPECT_EQ(stats.liveObjects, 0);
    EXPECT_EQ(stats.outstandingRefs, 0);
    EXPECT_TRUE(server.Stop());
}
#endif

} // namespace
