// Error records across threads, and random command texts.
#include <atomic>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "Fixture.h"
#include "autocom/AutoComInternal.h"
#include "testsupport/BoundedThread.h"
#include "testsupport/TestSupport.h"

namespace {

using Threads = AutoComTest;

TEST_F(Threads, RecordsArePerThreadAndReleasedTogether) {
    TestObject* raw = nullptr;
    AutoComObject* keeper = Wrap(raw); // keeps the count above 0 while the threads work
    const int kThreads = 6, kRounds = 400;
    // The threads' own: a case that gives up on them leaves it to those still running.
    struct Shared {
        std::atomic<int> mismatches{0}, finished{0}, codeMismatches{0};
        std::atomic<bool> released{false};
        std::atomic<int> notCleared{0};
    };
    auto shared = std::make_shared<Shared>();
    std::vector<test_support::BoundedThread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([shared, t] {
            Shared& s = *shared;
            CoInitialize(nullptr);
            auto* local = new TestObject(); // each thread calls its own object
            for (int i = 0; i < kRounds; ++i) {
                HRESULT mine = (HRESULT)(0x80990000 | (t << 12) | i);
                AutoCom_SetError(mine, 0, L"");
                std::this_thread::yield();
                if (AutoCom_GetLastErrorCode() != mine || AutoCom_GetLastErrorText().find(L"Unknown error.") != 0)
                    ++s.mismatches;
                if (AutoCom_GetLastErrorCode() != mine) ++s.codeMismatches;
                // Objects come and go on every thread; the keeper holds the count up.
                AutoComObject* own = AutoCom_WrapDispatch(static_cast<IDispatch*>(local));
                if (!own || own->GetIntegerProperty(L"Number") != 42 || AutoCom_GetLastErrorCode() != S_OK)
                    ++s.mismatches;
                if (own) own->Release();
                if (AutoCom_GetLastErrorCode() != S_OK) ++s.mismatches; // Release does not record
            }
            local->Release();
            AutoCom_SetError(E_FAIL, 0, L"");
            ++s.finished;
            // Set by the case once it has counted the records, or given up on the threads.
            while (!s.released) std::this_thread::yield();
            if (AutoCom_GetLastErrorCode() != 0) ++s.notCleared;
            CoUninitialize();
        });
    }
    // The calls of every thread end, or the case gives up on them (its own
    // objects go; the next case starts without them).
    if (!test_support::WaitFor([&] { return shared->finished == kThreads; }, test_support::ThreadEndsWithinMs)) {
        shared->released = true;
        keeper->Release();
        raw->Release();
        FAIL() << "the threads' calls did not end within " << test_support::ThreadEndsWithinMs / 1000 << " s";
    }
    EXPECT_EQ(AutoCom_ErrorRecordCount(), kThreads + 1); // one record per thread, this one included
    keeper->Release();
    EXPECT_EQ(AutoCom_ErrorRecordCount(), 0);
    raw->Release(); // the threads never call it
    shared->released = true;
    for (auto& th : threads)
        if (!th.Joined("a thread, once the records were released,")) return;
    EXPECT_EQ(shared->codeMismatches, 0);
    EXPECT_EQ(shared->mismatches, 0);
    EXPECT_EQ(shared->notCleared, 0);
}

// Random commands: every one gives a result code, none crashes, hangs or leaks.
TEST_F(Threads, RandomCommandTexts) {
    static const wchar_t* const pieces[] = {
        L"Child",
        L"Number",
        L"Value",
        L"Name",
        L"Echo",
        L"Nothing",
        L"Items",
        L"Fail",
        L"Missing",
        L"Text",
        L"Unknown",
        L"Numbers",
        L"(",
        L")",
        L",",
        L"\\",
        L"'",
        L"=",
        L" ",
        L"  ",
        L"#true",
        L"#False",
        L"#opt",
        L"#empty",
        L"#void",
        L"#nullstring",
        L"as",
        L"As Long",
        L"as string",
        L"as double",
        L"as date",
        L"as quad",
        L"as boolean",
        L"as uint",
        L"as byte",
        L"0",
        L"-1",
        L"127",
        L"40000",
        L"1.5",
        L"-.5",
        L".",
        L"+",
        L"-",
        L"99999999999999999999",
        L"9223372036854775807",
        L"'text'",
        L"'$0027'",
        L"'$00'",
        L"'a b'",
        L"$",
        L"1e5",
        L"0 as object",
        L"0 As IUnknown",
        L"0 as Variant",
        L"#void as autocomobject",
        L"x",
        L"\u00e9",
        L"\t",
    };
    const size_t pieceCount = sizeof(pieces) / sizeof(pieces[0]);
    std::mt19937 rng(20240611u);
    TestObject* raw = nullptr;
    AutoComObject* o = Wrap(raw);
    ULONG refs = RefsOf(static_cast<IDispatch*>(raw));
    int succeeded = 0;
    for (int round = 0; round < 6000; ++round) {
        std::wstring cmd;
        int length = 1 + (int)(rng() % (round % 50 == 0 ? 400 : 14));
        for (int k = 0; k < length; ++k) {
            if (rng() % 8 == 0)
                cmd += (wchar_t)(1 + rng() % 0x2FF); // any character
            else
                cmd += pieces[rng() % pieceCount];
        }
        // Numbers as addresses are the caller's promise; random text makes none.
        for (const wchar_t* word : {L"byref", L"ByRef", L"BYREF"})
            for (size_t at; (at = cmd.find(word)) != std::wstring::npos;) cmd.replace(at, 5, L"x");
        bool pointerWord = false;
        std::wstring lower = cmd;
        for (auto& c : lower) c = towlower(c);
        for (const wchar_t* word : {L"object", L"idispatch", L"iunknown", L"variant"})
            if (lower.find(word) != std::wstring::npos) pointerWord = true;
        if (pointerWord) {
            // only "0"/"#void" values may meet them: replace every other number-like piece
            for (auto& c : cmd)
                if (c >= L'1' && c <= L'9') c = L'0';
        }
        switch (round % 4) {
        case 0:
            o->GetStringProperty(cmd.c_str());
            break;
        case 1:
            o->Invoke(cmd.c_str());
            break;
        case 2:
            o->SetProperty(cmd.c_str());
            break;
        case 3: {
            auto* got = static_cast<AutoComObject*>(o->GetObjectProperty(cmd.c_str()));
            if (got) got->Release();
            break;
        }
        }
        HRESULT hr = AutoCom_GetLastErrorCode();
        if (hr == S_OK) ++succeeded;
        AutoComStatement* s = nullptr;
        if (SUCCEEDED(AutoCom_PrepareStatement(cmd.c_str(), &s))) AutoCom_FreeStatement(s);
        ASSERT_EQ(AutoCom_LiveObjectCount(), 1) << testing::PrintToString(cmd);
    }
    EXPECT_GT(succeeded, 0); // the generator does reach real members
    o->Release();
    EXPECT_EQ(RefsOf(static_cast<IDispatch*>(raw)), refs - 1);
    EXPECT_EQ(raw->Release(), 0u);
}

} // namespace
