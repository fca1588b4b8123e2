// Threads that parse commands and end: what the layer keeps for a thread must
// go with the thread, and nothing may be freed twice or after the fact.
// CTest runs this program twice, once as it is and once under Wine's heap
// checks (heap_checked.sh), which report every invalid free.
#include <windows.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Fixture.h"
#include "autocom/AutoComInternal.h"

namespace {

std::atomic<int> WorkerFailures{0};

// One short-lived worker: commands parsed on their own and through an object
// of its own, so a spare statement, argument blocks and member names are kept
// for the thread when it ends.
void ParseAndEnd() {
    CoInitialize(nullptr);
    for (const wchar_t* command : {L"Child(1, 'a')\\Name", L"Echo(2.5, #true) = 'x'", L"Child(1, 'a')\\Name"}) {
        AutoComStatement* statement = nullptr;
        if (AutoCom_PrepareStatement(command, &statement) != S_OK) ++WorkerFailures;
        AutoCom_FreeStatement(statement);
    }
    auto* raw = new TestObject();
    AutoComObject* own = AutoCom_WrapDispatch(static_cast<IDispatch*>(raw));
    if (!own || own->GetIntegerProperty(L"Number") != 42 || own->GetIntegerProperty(L"Number") != 42) ++WorkerFailures;
    if (own) own->Release();
    raw->Release();
    CoUninitialize();
}

DWORD WINAPI PlainThread(void*) {
    ParseAndEnd();
    return 0;
}

using ThreadExit = AutoComTest;

TEST_F(ThreadExit, ManyThreadsParseAndEnd) {
    ParseAndEnd(); // this thread keeps its own until the process ends
    const LONG kept = AutoCom_ParserScratchCount();
    EXPECT_GE(kept, 1);
    for (int round = 0; round < 30; ++round) {
        std::vector<std::thread> threads;
        std::vector<HANDLE> handles;
        for (int t = 0; t < 10; ++t) {
            threads.emplace_back(ParseAndEnd);
            HANDLE h = CreateThread(nullptr, 0, PlainThread, nullptr, 0, nullptr);
            ASSERT_NE(h, nullptr);
            handles.push_back(h);
        }
        for (auto& th : threads) th.join();
        const DWORD ended = WaitForMultipleObjects((DWORD)handles.size(), handles.data(), TRUE, 60000);
        for (HANDLE h : handles) CloseHandle(h);
        ASSERT_EQ(ended, WAIT_OBJECT_0) << "threads of round " << round << " did not end";
    }
    EXPECT_EQ(WorkerFailures, 0);
    // Every ended thread's scratch went with it.
    EXPECT_EQ(AutoCom_ParserScratchCount(), kept);
}

} // namespace
