// Loading a text into a real editor while the process's memory runs out part
// way. The allocator of this test program refuses large blocks once the
// watched editor holds more than a limit, as a full 32-bit address space does,
// and notes the largest block the editor asks for once it holds text.
#include "scripts/ScriptEditor.h"
#include "scripts/ScriptFiles.h"
#include "scripts/tests/ScintillaWindow.h"

#include <Scintilla.h>
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>

namespace {
std::atomic<HWND> watched{nullptr};
std::atomic<std::size_t> holdsAtMost{SIZE_MAX};
std::atomic<std::size_t> largestWhileHolding{0};
constexpr std::size_t LargeBlock = 1 << 16;

std::size_t watchedLength() {
    HWND editor = watched.load();
    return editor ? static_cast<std::size_t>(SendMessageW(editor, SCI_GETLENGTH, 0, 0)) : 0;
}
bool refused(std::size_t n) { return watched.load() && n >= LargeBlock && watchedLength() >= holdsAtMost.load(); }
} // namespace

// The editor's blocks.
void* operator new(std::size_t n) {
    if (refused(n)) throw std::bad_alloc();
    if (watchedLength() > 0 && n > largestWhileHolding.load()) largestWhileHolding = n;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
// The load's own checks for room, which are not the editor's.
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return refused(n) ? nullptr : std::malloc(n ? n : 1); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

// The recorder editor's way of wrapping lines.
struct Editor : ScintillaWindow {
    Editor() { Call(SCI_SETWRAPMODE, SC_WRAP_WORD); }
};

// Memory that runs out at once, or once the editor holds part of the text: the
// load says so, the old text and whether it was modified stay, and the editor
// still takes changes and undoes them (its document is not left refusing them).
TEST(EditorMemory, ALoadThatWouldRunOutStopsInTimeAndTheEditorGoesOn) {
    // 3 MB of code page text: many pieces.
    std::string lines;
    while (lines.size() < (3u << 20)) lines += std::string(30, 'a') + "\r\n";
    const struct {
        const char* what;
        std::size_t holdsAtMost;
        bool saved;
    } cases[] = {{"at once", 0, true}, {"part way", 1u << 20, true}, {"part way, typed", 1u << 20, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Editor e;
        e.load("old");
        e.Call(SCI_SETSAVEPOINT);
        if (!c.saved) SendMessageW(e.handle(), WM_CHAR, 'z', 0);
        const std::string before = e.text();
        ScriptTextReader reader;
        ASSERT_TRUE(reader.Start(lines, 1252));
        watched = e.handle();
        holdsAtMost = c.holdsAtMost;
        EXPECT_FALSE(ReplaceEditorText(e.handle(), reader));
        watched = nullptr;
        holdsAtMost = SIZE_MAX;
        const std::string after = e.text();
        ASSERT_TRUE(after == before) << "the editor holds " << after.size() << " bytes";
        EXPECT_EQ(e.Call(SCI_GETMODIFY) != 0, !c.saved);
        EXPECT_EQ(e.Call(SCI_GETSTATUS), SC_STATUS_OK);
        // Still an editor: a typed character arrives and goes again with undo,
        // and the old history is there behind it.
        e.Call(SCI_DOCUMENTEND);
        SendMessageW(e.handle(), WM_CHAR, 'y', 0);
        EXPECT_EQ(e.text(), before + "y");
        e.Call(SCI_UNDO);
        EXPECT_EQ(e.text(), before);
        if (!c.saved) {
            e.Call(SCI_UNDO);
            EXPECT_EQ(e.text(), "old");
        }
    }
}

// The load takes the editor's room for the whole text before the first piece:
// once text arrives, the editor asks for no block larger than a piece's undo
// copy (a block grown part way could be the one that no longer fits).
TEST(EditorMemory, TheRoomForTheWholeTextIsTakenAtTheStart) {
    std::string lines;
    while (lines.size() < (3u << 20)) lines += std::string(30, 'a') + "\r\n";
    Editor e;
    e.Call(SCI_SETTEXT, 0, reinterpret_cast<intptr_t>("old text"));
    ScriptTextReader reader;
    ASSERT_TRUE(reader.Start(lines, 1252));
    largestWhileHolding = 0;
    watched = e.handle();
    EXPECT_TRUE(ReplaceEditorText(e.handle(), reader));
    watched = nullptr;
    EXPECT_EQ(static_cast<std::size_t>(e.Call(SCI_GETLENGTH)), lines.size());
    EXPECT_LT(largestWhileHolding.load(), std::size_t{1} << 20);
}

} // namespace
