// The type library described in a child process: the command line it gets,
// the text it hands back, and every way it can fail.
#include "app/TypeLibraryChild.h"
#include "testsupport/TestFolder.h"
#include "testsupport/TestSupport.h"
#include "typelib/TypeLibInfo.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <string>

namespace {

const std::wstring velquin = WindowsPath(VELQUIN_EXE);
const std::wstring stub = WindowsPath(STUB_EXE);
const std::wstring standInLibrary = WindowsPath(STANDIN_FIXTURE_DIR "/sapfewse.ocx");

std::string Bytes(const std::wstring& text) {
    return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
}

// Processes of this program file that are still running.
int RunningCopiesOf(const wchar_t* exeName) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return -1;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    int count = 0;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
        if (lstrcmpiW(entry.szExeFile, exeName) == 0) ++count;
    CloseHandle(snapshot);
    return count;
}

struct ChildProgram {
    explicit ChildProgram(const std::wstring& program) { TypeLibraryChildProgram = program; }
    ~ChildProgram() { TypeLibraryChildProgram.clear(); }
};

TEST(TypeLibraryChild, ArgumentsReadBackUnchanged) {
    const std::wstring cases[] = {
        L"C:\\Program Files (x86)\\SAP\\FrontEnd\\SAPgui\\sapfewse.ocx",
        L"C:\\folder\\",
        L"C:\\two\\\\",
        L"",
        L"a\"b",
        L"a\\\"b",
        L"a\\\\\"b",
        L"x\" --describe-type-library \"y",
        L"\"",
        L"tab\there and  two blanks",
        L"\u00e4\u00f6\u00fc \u20ac",
    };
    for (const std::wstring& argument : cases) {
        SCOPED_TRACE(Utf8(argument));
        const std::wstring command = L"\"C:\\p\\Velquin.exe\" " + QuoteCommandLineArgument(argument) + L" next";
        int argc = 0;
        LPWSTR* argv = CommandLineToArgvW(command.c_str(), &argc);
        ASSERT_NE(argv, nullptr);
        ASSERT_EQ(argc, 3);
        EXPECT_EQ(std::wstring(argv[1]), argument);
        EXPECT_EQ(std::wstring(argv[2]), L"next");
        LocalFree(argv);
    }
    EXPECT_EQ(QuoteCommandLineArgument(L"C:\\a b\\"), L"\"C:\\a b\\\\\"");
    EXPECT_EQ(QuoteCommandLineArgument(L"C:\\a\\b"), L"\"C:\\a\\b\"");
}

TEST(TypeLibraryChild, TextComesBackWhole) {
    ChildProgram program(stub);
    TestFolder folder;
    // A folder with blanks in its name, and a text far beyond a pipe's buffer.
    const std::wstring small = L"{Class GuiApp (IApp)};Method Go() As Long;\u00c4\u20ac";
    EXPECT_EQ(DescribeTypeLibraryInChild(folder.write(L"with blanks\\small.ocx", Bytes(small))), small);
    std::wstring large;
    while (large.size() < 1500000) large += L";Property Get Item" + std::to_wstring(large.size()) + L"() As Object";
    EXPECT_EQ(DescribeTypeLibraryInChild(folder.write(L"large.ocx", Bytes(large))), large);
    EXPECT_EQ(DescribeTypeLibraryInChild(folder.write(L"empty.ocx", "")), L"");
}

TEST(TypeLibraryChild, FailureCrashAndTimeOutGiveNothing) {
    ChildProgram program(stub);
    TestFolder folder;
    EXPECT_EQ(DescribeTypeLibraryInChild(folder.write(L"fail.ocx", "fail")), L"");
    EXPECT_EQ(DescribeTypeLibraryInChild(folder.write(L"crash.ocx", "crash")), L"");
    EXPECT_EQ(DescribeTypeLibraryInChild(folder.path() + L"missing.ocx"), L"");
    EXPECT_EQ(DescribeTypeLibraryInChild(folder.write(L"hang.ocx", "hang"), 2000), L"");
    // The child that ran out of time was ended, not left behind.
    EXPECT_EQ(RunningCopiesOf(L"describe_child_stub.exe"), 0);
    {
        ChildProgram none(folder.path() + L"no such program.exe");
        EXPECT_EQ(DescribeTypeLibraryInChild(folder.write(L"good.ocx", Bytes(L"x"))), L"");
    }
}

TEST(TypeLibraryChild, ProgramDescribesLikeTheReader) {
    ChildProgram program(velquin);
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const std::wstring here = TypeLibInfo::DescribeTypeLibrary(standInLibrary);
    CoUninitialize();
    ASSERT_NE(here, L"");
    EXPECT_EQ(DescribeTypeLibraryInChild(standInLibrary), here);
    TestFolder folder;
    EXPECT_EQ(DescribeTypeLibraryInChild(folder.write(L"plain.ocx", "no type library")), L"");
}

// The switch wants exactly one path; anything else ends the program with
// code 2, before any window.
TEST(TypeLibraryChild, SwitchWithoutOneArgumentEndsTheProgram) {
    for (const std::wstring& args :
         {std::wstring(TypeLibraryChildSwitch), std::wstring(TypeLibraryChildSwitch) + L" \"a\" \"b\""}) {
        SCOPED_TRACE(Utf8(args));
        std::wstring command = QuoteCommandLineArgument(velquin) + L" " + args;
        STARTUPINFOW si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        ASSERT_TRUE(
            CreateProcessW(velquin.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
        EXPECT_EQ(WaitForSingleObject(pi.hProcess, 60000), WAIT_OBJECT_0);
        DWORD code = 0;
        GetExitCodeProcess(pi.hProcess, &code);
        EXPECT_EQ(code, 2u);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
}

// A parent (the stub) describes a library in a child that stays busy; the
// parent is killed, plain or inside a job of its own, and the child must end
// with it.
TEST(TypeLibraryChild, ChildEndsWithItsKilledParent) {
    for (const bool parentInJob : {false, true}) {
        SCOPED_TRACE(parentInJob ? "parent in a job" : "parent alone");
        TestFolder folder;
        const std::wstring library = folder.write(L"busy.ocx", "busy");
        std::wstring command = QuoteCommandLineArgument(stub) + L" --parent " + QuoteCommandLineArgument(library);
        HANDLE outerJob = parentInJob ? CreateJobObjectW(nullptr, nullptr) : nullptr;
        if (parentInJob) {
            ASSERT_NE(outerJob, nullptr);
        }
        STARTUPINFOW si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION parent{};
        ASSERT_TRUE(CreateProcessW(stub.c_str(), command.data(), nullptr, nullptr, FALSE,
                                   CREATE_NO_WINDOW | CREATE_SUSPENDED, nullptr, nullptr, &si, &parent));
        if (outerJob) {
            EXPECT_TRUE(AssignProcessToJobObject(outerJob, parent.hProcess));
        }
        ResumeThread(parent.hThread);
        CloseHandle(parent.hThread);

        // The child writes its id once it runs.
        DWORD childId = 0;
        for (int i = 0; i < 1200 && childId == 0; ++i) {
            const std::string id = folder.read(L"busy.ocx.pid");
            if (!id.empty())
                childId = std::stoul(id);
            else
                Sleep(50);
        }
        HANDLE child = childId ? OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, childId) : nullptr;
        // The parent still waits for the child: it is killed, not ended.
        EXPECT_EQ(WaitForSingleObject(parent.hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT));
        TerminateProcess(parent.hProcess, 9);
        WaitForSingleObject(parent.hProcess, INFINITE); // terminated: it ends
        CloseHandle(parent.hProcess);
        if (outerJob) CloseHandle(outerJob);
        ASSERT_NE(child, nullptr);

        EXPECT_TRUE(test_support::EndedWithin(child, 60000)) << "the child outlived its parent";
        CloseHandle(child);
    }
}

} // namespace
