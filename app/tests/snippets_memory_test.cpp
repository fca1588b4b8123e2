// "Snippets.xml" read while the process's memory runs out: the box of a file
// that cannot be read, an empty list, and the program goes on. The allocator of
// this test program refuses blocks above a limit the test sets, and counts the
// bytes held, refusing beyond a second limit.
#include "app/Globals.h"
#include "app/SnippetChoosers.h"
#include "scripts/Snippets.h"
#include "testsupport/TestFolder.h"

#include <expat.h>
#include <gtest/gtest.h>

#include <malloc.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {
std::atomic<std::size_t> largestBlock{SIZE_MAX};
std::atomic<std::size_t> mostHeld{SIZE_MAX};
std::atomic<std::size_t> held{0};
} // namespace

void* operator new(std::size_t n) {
    if (n > largestBlock.load()) throw std::bad_alloc();
    void* p = std::malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    const std::size_t size = _msize(p);
    const std::size_t now = held += size;
    if (now > mostHeld.load()) {
        held -= size;
        std::free(p);
        throw std::bad_alloc();
    }
    return p;
}
void operator delete(void* p) noexcept {
    if (!p) return;
    held -= _msize(p);
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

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
        mostHeld = SIZE_MAX;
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
    // LoadSnippets allowed to hold `most` bytes more than are held now.
    int loadHolding(std::size_t most) {
        mostHeld = held.load() + most;
        const int result = LoadSnippets();
        mostHeld = SIZE_MAX;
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
        // A small file whose snippet text grows beyond it (within the parser's limits).
        {"growing text", "<!DOCTYPE s [<!ENTITY k \"" + std::string(1000, 'k') + "\">]><s><e><code>" +
                             std::string(400000, 'x') +
                             [] {
                                 std::string refs;
                                 for (int i = 0; i < 800; ++i) refs += "&k;";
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

// Files under ten megabytes whose text multiplies: entities that expand ninety
// times, a long code that every later comment or empty node copies, and millions
// of empty nodes. Each ends with the parser's words in the box, and the load
// holds no more than 160 MiB on the way (the whole process may take 512 MB).
TEST_F(SnippetsMemory, FilesThatMultiplyTheirTextAreRefusedEarly) {
    auto repeated = [](const std::string& piece, std::size_t size) {
        std::string text;
        text.reserve(size + piece.size());
        while (text.size() < size) text += piece;
        return text;
    };
    const std::size_t fileSize = 8900000;
    const std::string longCode = "<s><e><title>t</title><code>" + std::string(1 << 20, 'c') + "</code></e>";
    const struct {
        const char* what;
        std::string document;
    } cases[] = {
        {"entities ninety times the file", "<!DOCTYPE s [<!ENTITY k \"" + std::string(270, 'k') + "\">]><s><e><code>" +
                                               repeated("&k;", fileSize) + "</code></e></s>"},
        {"a long code copied by comments", longCode + repeated("<!---->", fileSize) + "</s>"},
        {"a long code copied by empty nodes", longCode + repeated("<a/>", fileSize) + "</s>"},
        {"empty nodes only", "<s>" + repeated("<a/>", fileSize) + "</s>"},
    };
    const char* const breach = XML_ErrorString(XML_ERROR_AMPLIFICATION_LIMIT_BREACH);
    ASSERT_NE(breach, nullptr);
    const std::wstring words = std::wstring(breach, breach + std::strlen(breach)) + L"\r\nError in line 1 at position ";
    const std::size_t most = 160u << 20;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_LT(c.document.size(), 10000000u);
        folder.write(L"Snippets.xml", c.document);
        boxes.clear();
        EXPECT_EQ(loadHolding(most), 0);
        EXPECT_TRUE(SnippetList.empty());
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].substr(0, words.size()), words);
    }
}

} // namespace
