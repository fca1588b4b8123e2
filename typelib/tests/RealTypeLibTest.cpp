// The reader over real type libraries: a library written for the tests with
// every odd case, Wine's own stdole2.tlb, and broken input.
#include <windows.h>
#include <oleauto.h>

#include <gtest/gtest.h>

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

TEST_F(OddCaseLibrary, TruncatedAndCorruptedCopies) {
  const std::vector<char> bytes = ReadAll(path_);
  ASSERT_GT(bytes.size(), 512u);
  const std::wstring full = TypeLibInfo::DescribeTypeLibrary(path_);
  // Cut at the header, inside the tables and one byte short of the end.
  const size_t cuts[] = {0, 4, 16, 64, bytes.size() / 4, bytes.size() / 2, bytes.size() - 64, bytes.size() - 1};
  int n = 0;
  for (size_t cut : cuts) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    const std::wstring copy = TempFile(L"cut" + std::to_wstring(n++) + L".tlb");
    WriteAll(copy, bytes.data(), cut);
    const std::wstring text = TypeLibInfo::DescribeTypeLibrary(copy);
    EXPECT_TRUE(NoDoubleSeparator(text));
    EXPECT_LE(text.size(), full.size() * 2);
    DeleteFileW(copy.c_str());
  }
  // Overwrite spans of the file with junk, deterministically.
  unsigned seed = 12345;
  for (int round = 0; round < 24; ++round) {
    SCOPED_TRACE("corruption round " + std::to_string(round));
    std::vector<char> broken = bytes;
    for (int k = 0; k < 8; ++k) {
      seed = seed * 1103515245u + 12345u;
      const size_t at = (seed >> 8) % broken.size();
      seed = seed * 1103515245u + 12345u;
      broken[at] = static_cast<char>(seed >> 16);
    }
    const std::wstring copy = TempFile(L"junk" + std::to_wstring(round) + L".tlb");
    WriteAll(copy, broken.data(), broken.size());
    const std::wstring text = TypeLibInfo::DescribeTypeLibrary(copy);
    EXPECT_TRUE(NoDoubleSeparator(text));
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
  GetSystemDirectoryW(dir, MAX_PATH);  // the 32-bit system folder for this 32-bit program
  return std::wstring(dir) + L"\\" + name;
}

TEST(TypeLibFiles, WineStdole2) {
  fixture::ExpectText("stdole2.txt", TypeLibInfo::DescribeTypeLibrary(SystemFile(L"stdole2.tlb")));
}

}  // namespace
