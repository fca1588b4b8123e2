// The reader over real type libraries: a library written for the tests with
// every odd case, Wine's own stdole2.tlb, and broken input.
#include <windows.h>
#include <oleauto.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "FixtureText.h"
#include "TestLibraryBuilder.h"
#include "typelib/TypeLibInfo.h"

namespace {

class ComEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))); }
    void TearDown() override { CoUninitialize(); }
};
::testing::Environment* const comEnvironment = ::testing::AddGlobalTestEnvironment(new ComEnvironment);

std::wstring TempFile(const std::wstring& name) {
    wchar_t dir[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    // Process ids repeat with every fresh wineserver, so the start time is part of the name.
    static const std::wstring run = std::to_wstring(GetCurrentProcessId()) + L"_" + std::to_wstring(GetTickCount());
    return std::wstring(dir) + L"velquin_typelib_" + run + L"_" + name;
}

std::vector<char> ReadAll(const std::wstring& path) {
    std::ifstream in(path.c_str(), std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const std::wstring& path, const char* data, size_t size) {
    std::ofstream out(path.c_str(), std::ios::binary | std::ios::trunc);
    out.write(data, static_cast<std::streamsize>(size));
}

// References held on a library, read without changing them.
ULONG RefCount(IUnknown* p) {
    p->AddRef();
    return p->Release();
}

bool NoDoubleSeparator(const std::wstring& text) { return text.find(L";;") == std::wstring::npos; }

class OddCaseLibrary : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        path_ = TempFile(L"oddcases.tlb");
        std::string error;
        written_ = testlib::WriteOddCaseLibrary(path_, &error);
        error_ = error;
    }
    static void TearDownTestSuite() {
        testlib::UnregisterProgIds();
        DeleteFileW(path_.c_str());
    }
    void SetUp() override { ASSERT_TRUE(written_) << error_; }
    void TearDown() override { testlib::UnregisterProgIds(); }

    static std::wstring path_;
    static bool written_;
    static std::string error_;
};
std::wstring OddCaseLibrary::path_;
bool OddCaseLibrary::written_ = false;
std::string OddCaseLibrary::error_;

TEST_F(OddCaseLibrary, FullText) {
    std::string error;
    ASSERT_TRUE(testlib::RegisterProgIds(&error)) << error;
    fixture::ExpectText("oddcases.txt", TypeLibInfo::DescribeTypeLibrary(path_));
}

TEST_F(OddCaseLibrary, RegistryEntriesMissingLeaveOutTheProgIds) {
    const std::wstring text = TypeLibInfo::DescribeTypeLibrary(path_);
    const std::wstring full = fixture::Read("oddcases.txt");
    const size_t progIdsEnd = full.rfind(L"];");
    ASSERT_NE(progIdsEnd, std::wstring::npos) << "the fixture lists ProgIDs";
    EXPECT_EQ(text, full.substr(progIdsEnd + 2));
}

TEST_F(OddCaseLibrary, ClassOfAnInterfaceAndNoReferenceLeft) {
    ITypeLib* lib = nullptr;
    ASSERT_EQ(LoadTypeLib(path_.c_str(), &lib), S_OK);
    const ULONG before = RefCount(lib);
    EXPECT_EQ(TypeLibInfo::FindCoClassOfInterface(lib, L"IShape"), L"Circle");
    EXPECT_EQ(TypeLibInfo::FindCoClassOfInterface(lib, L"IPlain"), L"Lonely");
    EXPECT_EQ(TypeLibInfo::FindCoClassOfInterface(lib, L"IOddTypes"), L"");
    EXPECT_EQ(TypeLibInfo::FindCoClassOfInterface(lib, L"ishape"), L"");
    EXPECT_EQ(TypeLibInfo::FindCoClassOfInterface(nullptr, L"IShape"), L"");
    EXPECT_EQ(RefCount(lib), before);
    // The platform hands out the same loaded library again, so a reference
    // that the whole description forgets to give back shows here.
    std::string error;
    ASSERT_TRUE(testlib::RegisterProgIds(&error)) << error;
    EXPECT_FALSE(TypeLibInfo::DescribeTypeLibrary(path_).empty());
    EXPECT_EQ(RefCount(lib), before);
    lib->Release();
}

// Describes the file named by VELQUIN_DESCRIBE_FILE into VELQUIN_DESCRIBE_OUT
// when run as the child of BrokenCopies; skipped otherwise.
TEST(BrokenFileChild, Describe) {
    wchar_t file[MAX_PATH], out[MAX_PATH];
    if (!GetEnvironmentVariableW(L"VELQUIN_DESCRIBE_FILE", file, MAX_PATH) ||
        !GetEnvironmentVariableW(L"VELQUIN_DESCRIBE_OUT", out, MAX_PATH))
        GTEST_SKIP() << "runs only as the child of the broken-file tests";
    const std::string text = fixture::Utf8(TypeLibInfo::DescribeTypeLibrary(file));
    WriteAll(out, text.data(), text.size());
}

// Each broken file is described in a process of its own, as the program
// does once at start-up: a platform loader that damages its own state on
// one file must not decide the outcome for the next. The child must end
// normally within the time limit.
struct ChildResult {
    bool finished = false;
    DWORD exitCode = 1;
    std::wstring text;
};

ChildResult DescribeInChild(const std::wstring& file) {
    ChildResult result;
    const std::wstring out = file + L".txt";
    DeleteFileW(out.c_str());
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring command = L"\"" + std::wstring(self) + L"\" --gtest_filter=BrokenFileChild.Describe";
    SetEnvironmentVariableW(L"VELQUIN_DESCRIBE_FILE", file.c_str());
    SetEnvironmentVariableW(L"VELQUIN_DESCRIBE_OUT", out.c_str());
    // The child's own test report is of no interest here.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE nul =
        CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = nul;
    si.hStdError = nul;
    PROCESS_INFORMATION pi{};
    const BOOL started = CreateProcessW(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
    if (nul != INVALID_HANDLE_VALUE) CloseHandle(nul);
    SetEnvironmentVariableW(L"VELQUIN_DESCRIBE_FILE", nullptr);
    SetEnvironmentVariableW(L"VELQUIN_DESCRIBE_OUT", nullptr);
    if (!started) return result;
    if (WaitForSingleObject(pi.hProcess, 60000) == WAIT_OBJECT_0) {
        result.finished = true;
        GetExitCodeProcess(pi.hProcess, &result.exitCode);
    } else {
        TerminateProcess(pi.hProcess, 1);
        WaitForSingleObject(pi.hProcess, 5000);
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    const std::vector<char> bytes = ReadAll(out);
    result.text = fixture::Wide(std::string(bytes.begin(), bytes.end()));
    DeleteFileW(out.c_str());
    return result;
}

TEST_F(OddCaseLibrary, TruncatedAndCorruptedCopies) {
    const std::vector<char> bytes = ReadAll(path_);
    ASSERT_GT(bytes.size(), 1024u);
    struct Broken {
        std::string what;
        std::vector<char> bytes;
    };
    std::vector<Broken> cases;
    // Cut inside the header, inside the tables, and one byte short of the end.
    for (size_t cut : {size_t{4}, size_t{64}, bytes.size() / 2, bytes.size() - 1})
        cases.push_back({"cut at " + std::to_string(cut), std::vector<char>(bytes.begin(), bytes.begin() + cut)});
    auto overwritten = [&](size_t at, size_t count, char with) {
        std::vector<char> b = bytes;
        for (size_t k = at; k < at + count && k < b.size(); ++k) b[k] = with;
        return b;
    };
    cases.push_back({"header counts and offsets all ones", overwritten(0x10, 0x40, '\xff')});
    cases.push_back({"a block in the middle zeroed", overwritten(bytes.size() / 3, 96, '\0')});
    cases.push_back({"a block near the end all ones", overwritten(bytes.size() - 400, 64, '\xff')});

    int n = 0;
    for (const Broken& c : cases) {
        SCOPED_TRACE(c.what);
        const std::wstring copy = TempFile(L"broken" + std::to_wstring(n++) + L".tlb");
        WriteAll(copy, c.bytes.data(), c.bytes.size());
        const ChildResult r = DescribeInChild(copy);
        EXPECT_TRUE(r.finished) << "no result within the time limit";
        EXPECT_EQ(r.exitCode, 0u) << "the describing process did not end normally";
        EXPECT_TRUE(NoDoubleSeparator(r.text)) << fixture::Utf8(r.text);
        DeleteFileW(copy.c_str());
    }
}

TEST(TypeLibFiles, NoTypeLibraryGivesNothing) {
    const std::wstring text = TempFile(L"plain.txt"), empty = TempFile(L"empty.tlb"), folder = TempFile(L"folder");
    const char content[] = "This is no type library; {Class X}";
    WriteAll(text, content, sizeof content - 1);
    WriteAll(empty, "", 0);
    CreateDirectoryW(folder.c_str(), nullptr);
    EXPECT_EQ(TypeLibInfo::DescribeTypeLibrary(text), L"");
    EXPECT_EQ(TypeLibInfo::DescribeTypeLibrary(empty), L"");
    EXPECT_EQ(TypeLibInfo::DescribeTypeLibrary(folder), L"");
    EXPECT_EQ(TypeLibInfo::DescribeTypeLibrary(TempFile(L"missing.tlb")), L"");
    EXPECT_EQ(TypeLibInfo::DescribeTypeLibrary(L""), L"");
    DeleteFileW(text.c_str());
    DeleteFileW(empty.c_str());
    RemoveDirectoryW(folder.c_str());
}

std::wstring SystemFile(const wchar_t* name) {
    wchar_t dir[MAX_PATH];
    GetSystemDirectoryW(dir, MAX_PATH); // the 32-bit system folder for this 32-bit program
    return std::wstring(dir) + L"\\" + name;
}

TEST(TypeLibFiles, WineStdole2) {
    fixture::ExpectText("stdole2.txt", TypeLibInfo::DescribeTypeLibrary(SystemFile(L"stdole2.tlb")));
}

uint64_t Fnv1a64(const std::vector<char>& bytes) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (char c : bytes) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
    return h;
}

// A large library (393 types, about 24,000 members) against the text it gave
// before the description was reworked for speed. The expected text belongs
// to one build of the library file: Wine's 64-bit mshtml.tlb of Wine 8.0 in
// a fresh prefix, whose registry names one ProgID. Another file is skipped.
// To make a new expected text, run with VELQUIN_WRITE_FIXTURES=1 and pack the
// written file as tests/fixtures/mshtml-x64.txt.tar.xz (tar with xz), after
// checking it against the text of the code before the change.
TEST(TypeLibFiles, WineMshtmlUnchanged) {
    constexpr size_t kLibrarySize = 1228800;
    constexpr uint64_t kLibraryHash = 0x2465926aafa95368ull; // FNV-1a, 64 bits
    const std::wstring library = SystemFile(L"mshtml.tlb");
    const std::vector<char> bytes = ReadAll(library);
    if (bytes.size() != kLibrarySize || Fnv1a64(bytes) != kLibraryHash)
        GTEST_SKIP() << fixture::Utf8(library) << " (" << bytes.size() << " bytes, FNV-1a 0x" << std::hex
                     << Fnv1a64(bytes) << ") is not the file the expected text was made from (" << std::dec
                     << kLibrarySize << " bytes, 0x" << std::hex << kLibraryHash << ")";

    const std::string golden = std::string(TYPELIB_UNPACKED_FIXTURE_DIR) + "/mshtml-x64.txt";
    const std::string actual = fixture::Utf8(TypeLibInfo::DescribeTypeLibrary(library));
    const char* write = std::getenv("VELQUIN_WRITE_FIXTURES");
    if (write && *write == '1') std::ofstream(golden, std::ios::binary) << actual;
    const std::string expected = fixture::ReadBytes(golden);
    ASSERT_FALSE(expected.empty()) << "expected text missing: " << golden;
    fixture::ExpectSameBytes("mshtml.tlb", expected, actual);
}

} // namespace
