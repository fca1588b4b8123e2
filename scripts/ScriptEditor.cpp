#include "scripts/ScriptEditor.h"

#include <Scintilla.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <memory>
#include <new>
#include <vector>

namespace {

constexpr UINT AnswerWithin = 5000; // ms

bool ask(HWND editor, UINT message, WPARAM w, LPARAM l, LRESULT& result) {
    if (GetWindowThreadProcessId(editor, nullptr) == GetCurrentThreadId()) {
        result = SendMessageW(editor, message, w, l);
        return true;
    }
    DWORD_PTR answer = 0;
    if (!SendMessageTimeoutW(editor, message, w, l, SMTO_BLOCK | SMTO_ABORTIFHUNG, AnswerWithin, &answer)) return false;
    result = static_cast<LRESULT>(answer);
    return true;
}

} // namespace

std::string ReadEditorText(HWND editor) {
    LRESULT length = 0;
    if (!editor || !IsWindow(editor) || !ask(editor, SCI_GETLENGTH, 0, 0, length) || length <= 0) return {};
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    LRESULT got = 0;
    // At most `length` bytes and a zero after them, even if the text grew meanwhile.
    if (!ask(editor, SCI_GETTEXT, static_cast<WPARAM>(length), reinterpret_cast<LPARAM>(&text[0]), got)) return {};
    text.resize(std::min(static_cast<std::size_t>(got > 0 ? got : 0), text.size() - 1));
    return text;
}

namespace {

// A text that stopped part way (memory ran out) must not stand in place of the
// old one. The load's undo step brings the old text back with its history; where
// even that fails, the old text is put back with its modified state, without
// history (recording the part text's removal could run out of memory again).
void giveBack(HWND editor, const std::string& before, bool wasModified) {
    SendMessageW(editor, SCI_UNDO, 0, 0);
    SendMessageW(editor, SCI_SETSTATUS, SC_STATUS_OK, 0);
    if (static_cast<std::size_t>(SendMessageW(editor, SCI_GETLENGTH, 0, 0)) == before.size() &&
        ReadEditorText(editor) == before)
        return;
    SendMessageW(editor, SCI_SETUNDOCOLLECTION, 0, 0);
    SendMessageW(editor, SCI_CLEARALL, 0, 0);
    SendMessageW(editor, SCI_EMPTYUNDOBUFFER, 0, 0);
    SendMessageW(editor, SCI_SETUNDOCOLLECTION, 1, 0);
    SendMessageW(editor, SCI_SETTEXT, 0, reinterpret_cast<LPARAM>(before.c_str()));
    if (!wasModified) SendMessageW(editor, SCI_SETSAVEPOINT, 0, 0);
    SendMessageW(editor, SCI_SETSTATUS, SC_STATUS_OK, 0);
}

// The editor's undo record keeps a copy of every piece; pieces no larger than
// this keep that copy from needing one block as large as the text.
constexpr std::size_t SliceBytes = 1 << 18;
// For what the editor needs besides (views, notifications), on top of the estimate.
constexpr std::size_t SpareBytes = 16u << 20;

// The undo record's copies of `bytes` of text, slice by slice, added to `blocks`.
void addSlices(std::vector<std::size_t>& blocks, std::size_t bytes) {
    for (; bytes; bytes -= blocks.back()) blocks.push_back(std::min(bytes, SliceBytes));
}

// Whether blocks of all these sizes can be had at once; they are given back.
bool canHold(const std::vector<std::size_t>& sizes) {
    try {
        std::vector<std::unique_ptr<char[]>> held;
        held.reserve(sizes.size());
        for (std::size_t n : sizes) {
            held.emplace_back(new (std::nothrow) char[n]);
            if (!held.back()) return false;
        }
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// The editor's document cannot take back a change that ran out of memory part
// way: it then refuses every later change, undo included, and keeps the part
// text for good. So a load makes sure of its room before it starts and as it
// goes, and stops in time instead, while undo still works.
class TextRoom {
public:
    TextRoom(std::size_t size, TextLines lines, std::size_t cleared)
        : size_(size), lines_(lines.ends + 4), index_(lines_ * sizeof(std::ptrdiff_t)), longest_(lines.longest),
          cleared_(cleared) {}

    // The text and its style bytes, the load's undo record in slices with the
    // cleared text, the line index (and a view's own per-line index while it
    // grows), spare, and the layout of the longest line.
    bool beforeLoad() const {
        constexpr std::size_t most = static_cast<std::size_t>(-1) / 8;
        if (size_ >= most || lines_ >= most / sizeof(std::ptrdiff_t)) return false;
        // The editor keeps a line's length as an int; its positions are counted below.
        if (longest_ > std::min<std::size_t>(INT_MAX, most) - 2) return false;
        std::vector<std::size_t> blocks{size_ + 1, size_ + 1, cleared_ + 1, index_, spare()};
        addSlices(blocks, size_);
        // A line the editor cannot lay out shows as nothing, and its idle
        // wrapping tries again without end. The layout holds a line whole:
        // its bytes, their styles and a position (a double) per byte, each in
        // one block (its sub-line starts are small beside them).
        blocks.insert(blocks.end(), {longest_ + 1, longest_ + 1, (longest_ + 2) * sizeof(double)});
        return canHold(blocks);
    }
    // Grows the editor's text, style and line index to their final size at once.
    bool allocate(HWND editor) const {
        SendMessageW(editor, SCI_SETSTATUS, SC_STATUS_OK, 0);
        SendMessageW(editor, SCI_ALLOCATE, size_ + 1, 0);
        SendMessageW(editor, SCI_ALLOCATELINES, lines_, 0);
        const bool ok = SendMessageW(editor, SCI_GETSTATUS, 0, 0) == SC_STATUS_OK;
        SendMessageW(editor, SCI_SETSTATUS, SC_STATUS_OK, 0);
        return ok;
    }
    // Before a slice of `count` bytes, with `left` bytes of the text (the slice
    // among them) still to come. Every slice makes sure of its undo copy; the
    // spare, which costs as much as the text of a stretch, is made sure of once
    // a stretch, together with the undo copies of the stretch's slices.
    bool forSlice(std::size_t count, std::size_t left) {
        if (count > sure_) {
            const std::size_t stretch = std::min(left, std::max(spare(), SpareBytes));
            std::vector<std::size_t> blocks{spare()};
            addSlices(blocks, stretch);
            if (!canHold(blocks)) return false;
            sure_ = stretch;
        } else if (!canHold({count})) {
            return false;
        }
        sure_ -= count;
        return true;
    }

private:
    std::size_t spare() const { return SpareBytes + 2 * index_; }
    std::size_t size_, lines_, index_, longest_, cleared_;
    std::size_t sure_ = 0; // bytes still to come whose room the last stretch made sure of
};

// The length of the slice of `count` bytes of UTF-8 to take now: whole characters
// where the text allows it.
std::size_t sliceOf(const char* data, std::size_t count) {
    if (count <= SliceBytes) return count;
    std::size_t n = SliceBytes;
    for (int back = 0; back < 3 && (static_cast<unsigned char>(data[n]) & 0xC0) == 0x80; ++back) --n;
    return (static_cast<unsigned char>(data[n]) & 0xC0) == 0x80 ? SliceBytes : n;
}

// The editor is not drawn while the slices arrive: each would redraw its
// scroll bars, which costs far more than the slice itself. An editor that is
// hidden itself stays so (turning drawing back on would show it).
class Undrawn {
public:
    explicit Undrawn(HWND editor)
        : editor_(editor), shown_((GetWindowLongPtrW(editor, GWL_STYLE) & WS_VISIBLE) != 0) {
        if (shown_) SendMessageW(editor_, WM_SETREDRAW, FALSE, 0);
    }
    ~Undrawn() {
        if (!shown_) return;
        SendMessageW(editor_, WM_SETREDRAW, TRUE, 0);
        RedrawWindow(editor_, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME);
    }
    Undrawn(const Undrawn&) = delete;
    Undrawn& operator=(const Undrawn&) = delete;

private:
    HWND editor_;
    bool shown_;
};

// The pieces of a text of `size` bytes and these lines in place of the editor's text.
template <typename Pieces>
bool putPieces(HWND editor, std::size_t size, TextLines lines, Pieces&& nextPiece) {
    if (!editor) return false;
    // A read-only editor ignores the clear and the append without any error status.
    if (SendMessageW(editor, SCI_GETREADONLY, 0, 0)) return false;
    // Kept to be given back should the text stop part way; a text too large to
    // copy fails here, before anything changed.
    const std::string before = ReadEditorText(editor);
    const bool wasModified = SendMessageW(editor, SCI_GETMODIFY, 0, 0) != 0;
    // Room first: a text too large for memory must not cost the text the editor holds.
    TextRoom room(size, lines, before.size());
    if (!room.beforeLoad()) return false;
    // One undo step takes the editor back to the text before the file. The
    // room is taken after the clear, which gives back all the editor held.
    const Undrawn undrawn(editor);
    SendMessageW(editor, SCI_BEGINUNDOACTION, 0, 0);
    SendMessageW(editor, SCI_CLEARALL, 0, 0);
    bool roomy = room.allocate(editor);
    const char* data = nullptr;
    std::size_t count = 0, left = size;
    while (roomy && nextPiece(data, count))
        for (std::size_t n = 0; count; data += n, count -= n, left -= std::min(left, n)) {
            n = sliceOf(data, count);
            if (!(roomy = room.forSlice(n, std::max(left, n)))) break;
            SendMessageW(editor, SCI_APPENDTEXT, n, reinterpret_cast<LPARAM>(data));
        }
    SendMessageW(editor, SCI_ENDUNDOACTION, 0, 0);
    const bool whole = roomy && SendMessageW(editor, SCI_GETSTATUS, 0, 0) == SC_STATUS_OK &&
                       static_cast<std::size_t>(SendMessageW(editor, SCI_GETLENGTH, 0, 0)) == size;
    SendMessageW(editor, SCI_SETSTATUS, SC_STATUS_OK, 0);
    if (!whole) giveBack(editor, before, wasModified);
    return whole;
}

} // namespace

bool PutEditorText(HWND editor, const std::string& utf8) {
    bool given = false;
    return putPieces(editor, utf8.size(), MeasureLines(utf8.data(), utf8.size()),
                     [&](const char*& data, std::size_t& count) {
        if (given) return false;
        given = true;
        data = utf8.data();
        count = utf8.size();
        return true;
    });
}

bool PutEditorText(HWND editor, ScriptTextReader& text) {
    return putPieces(editor, text.Size(), text.Lines(),
                     [&](const char*& data, std::size_t& count) { return text.Next(data, count); });
}

bool ReplaceEditorText(HWND editor, const std::string& utf8) {
    // Only a whole text counts as the file's.
    if (!PutEditorText(editor, utf8)) return false;
    SendMessageW(editor, SCI_SETSAVEPOINT, 0, 0);
    return true;
}

bool ReplaceEditorText(HWND editor, ScriptTextReader& text) {
    if (!PutEditorText(editor, text)) return false;
    SendMessageW(editor, SCI_SETSAVEPOINT, 0, 0);
    return true;
}
