// "Snippets.xml" read while the process's memory runs out: the box of a file
// that cannot be read, an empty list, and the program goes on. The allocator of
// this test program refuses blocks above a limit the test sets.
#include "app/Globals.h"
#include "app/SnippetChoosers.h"
#include "scripts/Snippets.h"
#include "testsupport/TestFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

namespace {
std::atomic<std::size_t> largestBlock{SIZE_MAX};
} // namespace

void* operator new(std::size_t n) {
    if (n > largestBlock.load()) throw std::bad_alloc();
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

std::vector<std::wstring> boxes;
void noteBox(const std::wstring& text) { boxes.push_back(text); }

class SnippetsMemory : public ::testing::Test {
protected:
    void SetUp() override {
        SetProgramFolder(folder.path());
        ShowSnippetsError = noteBox;
        boxes.clear();
    }
    void TearDown() override {
        largestBlock = SIZE_MAX;
        ShowSnippetsError = SnippetsErrorBox;
        SetProgramFolder(L"");
    }
    // LoadSnippets with blocks above `limit` refused.
    int load(std::size_t limit) {
        largestBlock = limit;
        const int result = LoadSnippets();
        largestBlock = SIZE_MAX;
        return result;
    }
    TestFolder folder;
};

const std::string Small = "<s><e><title>kept</title><language>PowerShell</language><ui>Web</ui><code>x</code></e></s>";

TEST_F(SnippetsMemory, RunningOutOfMemoryIsAReadErrorAndTheProgramGoesOn) {
    const std::size_t limit = 1 << 20;
    const struct {
        const char* what;
        std::string document;
    } cases[] = {
        // The file alone is larger than the process can hold.
        {"large file", "<s><e><code>" + std::string(3 << 20, 'x') + "</code></e></s>"},
        // A small file whose snippet text grows beyond it (within expat's own limits).
        {"growing text", "<!DOCTYPE s [<!ENTITY k \"" + std::string(1000, 'k') + "\">]><s><e><code>" +
                             [] {
                                 std::string refs;
                                 for (int i = 0; i < 2000; ++i) refs += "&k;";
                                 return refs;
                             }() +
                             "</code></e></s>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        boxes.clear();
        folder.write(L"Snippets.xml", Small);
        ASSERT_EQ(load(SIZE_MAX), 1);
        ASSERT_EQ(SnippetList.size(), 1u);
        folder.write(L"Snippets.xml", c.document);
        EXPECT_EQ(load(limit), 0);
        EXPECT_TRUE(SnippetList.empty());
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0], L"file read error\r\nError in line 0 at position 0");
        // The file is closed again: the user can mend it.
        HANDLE f = CreateFileW((folder.path() + L"Snippets.xml").c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_NE(f, INVALID_HANDLE_VALUE);
        if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
        // With the memory it needs, the same file is read.
        boxes.clear();
        EXPECT_EQ(load(SIZE_MAX), 1);
        ASSERT_EQ(SnippetList.size(), 1u);
        EXPECT_GE(SnippetList[0].Code.size(), 1000000u);
        EXPECT_TRUE(boxes.empty());
    }
}

} // namespace
