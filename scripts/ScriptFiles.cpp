/*
 * Converts script files between their bytes and UTF-8, reads and writes them, and starts an
 * external editor on them. Text is recognised by its byte-order mark; UTF-16 and UTF-32 are
 * decoded into a string, UTF-8 is kept in place, and a single-byte code page goes through a
 * 256-entry byte table, or otherwise through UTF-16 in pieces. ScriptTextReader::Start picks one
 * of these forms and computes the UTF-8 size; Lines and Next then measure and hand out the text.
 * Two of the forms point into the bytes given to Start, so those must outlive the reader. Saves go
 * through a temporary file that is moved over the target.
 */
#include "scripts/ScriptFiles.h"
#include "common/Text.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <new>

namespace {

// Conversions go through UTF-16 in pieces of this many input bytes, so a large
// file needs no second full-size copy.
constexpr std::size_t Piece = 1 << 20;

// Whether a piece boundary may fall between any two bytes of text in `cp`.
bool singleByteCodePage(unsigned cp) {
    // GetCPInfo fails for an unknown code page, which counts as not single-byte.
    CPINFO info{};
    return GetCPInfo(cp, &info) && info.MaxCharSize == 1;
}

void appendUtf8(const wchar_t* text, std::size_t count, std::string& out) {
    // Each piece is converted and appended at once, so no UTF-8 copy of the whole text exists
    // besides `out`.
    while (count) {
        std::size_t n = std::min(count, Piece);
        // A surrogate pair stays in one piece.
        if (n < count && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;
        AppendToCodePage(CP_UTF8, text, n, out);
        text += n;
        count -= n;
    }
}

// Bytes of one piece to convert: whole characters only.
std::size_t pieceOf(const char* bytes, std::size_t count, unsigned cp, bool splittable) {
    // Code pages that cannot be split safely are converted in one piece.
    if (!splittable || count <= Piece) return count;
    // bytes[n] exists because count > Piece. Example: if bytes[Piece] and bytes[Piece-1] are
    // continuation bytes and bytes[Piece-2] is a lead byte, n becomes Piece-2, so the piece ends
    // just before that character.
    std::size_t n = Piece;
    // Not inside a sequence; a longer run of continuation bytes is no character anyway.
    if (cp == CP_UTF8)
        for (int back = 0; back < 3 && (static_cast<unsigned char>(bytes[n]) & 0xC0) == 0x80; ++back) --n;
    return n;
}

// A word ANDed with this is zero only when all eight bytes are below 0x80.
constexpr std::uint64_t HighBits = 0x8080808080808080ull;

std::uint64_t eightBytes(const unsigned char* p) {
    std::uint64_t w;
    // memcpy reads eight bytes at any alignment.
    std::memcpy(&w, p, sizeof w);
    return w;
}

// The UTF-8 length of 8-bit text through the table. Runs of bytes below 0x80
// go eight at a time when the code page keeps them.
std::size_t sizeThroughTable(const CodePageByteTable& table, const unsigned char* p, std::size_t count) {
    std::size_t size = 0, i = 0;
    if (table.asciiKept)
        for (; i + 8 <= count; i += 8) {
            // Example: ten ASCII bytes add 8 here for the first word, and the last two go through
            // the table below.
            if (!(eightBytes(p + i) & HighBits)) {
                size += 8;
                continue;
            }
            for (std::size_t k = i; k < i + 8; ++k) size += table.length[p[k]];
        }
    for (; i < count; ++i) size += table.length[p[i]];
    return size;
}

// Writes the UTF-8 of `count` bytes at `out`, which has room for it; returns the end.
char* convertThroughTable(const CodePageByteTable& table, const unsigned char* p, std::size_t count, char* out) {
    // Writes table.length[b] bytes (1 to 3); `out` must have the room that sizeThroughTable
    // computed.
    auto put = [&out, &table](unsigned char b) {
        const char* u = table.utf8[b];
        *out++ = u[0];
        if (table.length[b] > 1) *out++ = u[1];
        if (table.length[b] > 2) *out++ = u[2];
    };
    std::size_t i = 0;
    if (table.asciiKept)
        for (; i + 8 <= count; i += 8) {
            if (!(eightBytes(p + i) & HighBits)) {
                std::memcpy(out, p + i, 8);
                out += 8;
                continue;
            }
            for (std::size_t k = i; k < i + 8; ++k) put(p[k]);
        }
    for (; i < count; ++i) put(p[i]);
    return out;
}

void appendCodePoint(unsigned long c, std::string& out) {
    // Values beyond U+10FFFF and lone surrogate values become U+FFFD, so the output is always
    // well-formed UTF-8.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        // Example: U+00E9 gives 0xC0|3 = 0xC3, then 0x80|0x29 = 0xA9.
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

void decodeUtf16(const unsigned char* p, std::size_t count, bool bigEndian, std::string& out) {
    std::wstring units;
    units.reserve(count / 2);
    // A trailing odd byte is ignored, because a unit needs both i and i+1.
    for (std::size_t i = 0; i + 1 < count; i += 2) {
        wchar_t u =
            bigEndian ? static_cast<wchar_t>((p[i] << 8) | p[i + 1]) : static_cast<wchar_t>(p[i] | (p[i + 1] << 8));
        // The first zero unit ends the text, just as a zero byte does for 8-bit files.
        if (u == 0) break;
        units += u;
    }
    appendUtf8(units.data(), units.size(), out);
}

void decodeUtf32(const unsigned char* p, std::size_t count, bool bigEndian, std::string& out) {
    // Each code point gives at least one byte, so count/4 is a lower bound.
    out.reserve(count / 4);
    // One to three trailing bytes that do not form a unit are ignored.
    for (std::size_t i = 0; i + 3 < count; i += 4) {
        unsigned long c =
            bigEndian ? (static_cast<unsigned long>(p[i]) << 24) | (p[i + 1] << 16) | (p[i + 2] << 8) | p[i + 3]
                      : (static_cast<unsigned long>(p[i + 3]) << 24) | (p[i + 2] << 16) | (p[i + 1] << 8) | p[i];
        if (c == 0) break;
        appendCodePoint(c, out);
    }
}

// Atomic so the fatal-error path can load the provider from any thread.
std::atomic<PanicTextProvider> panicTextProvider{nullptr};

std::size_t fileNameStart(const std::wstring& path) {
    // Example: "C:\a\b.vbs" has its last backslash at 4, giving 5; a path without a separator
    // gives 0.
    std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? 0 : slash + 1;
}

} // namespace

// Fills the table with each byte's UTF-8 (at most 3 bytes, since each byte maps to one UTF-16
// unit) and its length. It fails for a multi-byte code page, when the 256 bytes do not give
// exactly 256 units, or when any byte maps to a surrogate, which 3 bytes cannot encode alone.
bool MakeCodePageByteTable(unsigned codePage, CodePageByteTable& table) {
    if (codePage == CP_ACP) codePage = GetACP();
    if (!singleByteCodePage(codePage)) return false;
    char all[256];
    for (int i = 0; i < 256; ++i) all[i] = static_cast<char>(i);
    // All bytes in one text: exactly one character each, as in any file.
    const std::wstring wide = FromCodePage(codePage, all, 256);
    if (wide.size() != 256) return false;
    table.asciiKept = true;
    for (int i = 0; i < 256; ++i) {
        const unsigned c = wide[i];
        char* u = table.utf8[i];
        if (c >= 0xD800 && c <= 0xDFFF) return false;
        if (c < 0x80) {
            u[0] = static_cast<char>(c);
            u[1] = u[2] = 0;
            table.length[i] = 1;
        } else if (c < 0x800) {
            u[0] = static_cast<char>(0xC0 | (c >> 6));
            u[1] = static_cast<char>(0x80 | (c & 0x3F));
            u[2] = 0;
            table.length[i] = 2;
        } else {
            u[0] = static_cast<char>(0xE0 | (c >> 12));
            u[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            u[2] = static_cast<char>(0x80 | (c & 0x3F));
            table.length[i] = 3;
        }
        // asciiKept is cleared as soon as any byte below 0x80 maps elsewhere, which turns off the
        // eight-at-a-time copies.
        if (i < 0x80 && c != static_cast<unsigned>(i)) table.asciiKept = false;
    }
    return true;
}

bool Utf8FromCodePage(const char* bytes, std::size_t count, unsigned codePage, std::string& utf8) {
    utf8.clear();
    // An empty input succeeds for any valid code page and leaves `utf8` empty.
    if (!count) return IsValidCodePage(codePage) || codePage == CP_ACP;
    if (codePage == CP_ACP) codePage = GetACP();
    CodePageByteTable table;
    if (MakeCodePageByteTable(codePage, table)) {
        const auto* p = reinterpret_cast<const unsigned char*>(bytes);
        // Two passes over the bytes, size then fill, so the result is allocated exactly once.
        utf8.resize(sizeThroughTable(table, p, count));
        convertThroughTable(table, p, count, &utf8[0]);
        return true;
    }
    bool splittable = codePage == CP_UTF8 || singleByteCodePage(codePage);
    // A code page that cannot be split is converted in one piece, so an input longer than INT_MAX
    // is refused.
    if (!splittable && count > static_cast<std::size_t>(INT_MAX)) return false;
    utf8.reserve(count);
    std::wstring wide;
    while (count) {
        std::size_t n = pieceOf(bytes, count, codePage, splittable);
        wide.clear();
        if (!AppendFromCodePage(codePage, bytes, n, wide)) return false;
        appendUtf8(wide.data(), wide.size(), utf8);
        bytes += n;
        count -= n;
    }
    return true;
}

// Reads the UTF-8 in whole-character pieces and converts each through UTF-16; `lossy` becomes true
// once any piece needed the code page's default character. It fails for an invalid code page or
// when a piece cannot be converted.
bool CodePageFromUtf8(const std::string& utf8, unsigned codePage, std::string& bytes, bool* lossy) {
    bytes.clear();
    if (lossy) *lossy = false;
    if (codePage == CP_ACP) codePage = GetACP();
    if (!IsValidCodePage(codePage)) return false;
    bytes.reserve(utf8.size());
    std::wstring wide;
    const char* p = utf8.data();
    std::size_t count = utf8.size();
    while (count) {
        std::size_t n = pieceOf(p, count, CP_UTF8, true);
        wide.clear();
        if (!AppendFromCodePage(CP_UTF8, p, n, wide)) return false;
        // The code page's own default character for what it lacks, never a look-alike.
        bool usedDefault = false;
        if (!AppendToCodePage(codePage, wide.data(), wide.size(), bytes, true, &usedDefault)) return false;
        if (lossy && usedDefault) *lossy = true;
        p += n;
        count -= n;
    }
    return true;
}

FileTextKind DetectFileText(const std::string& bytes) {
    auto starts = [&](const char* mark, std::size_t n) {
        return bytes.size() >= n && std::memcmp(bytes.data(), mark, n) == 0;
    };
    if (starts("\xEF\xBB\xBF", 3)) return {FileTextForm::Utf8, 3};
    // FF FE 00 00 is tested before FF FE, otherwise a UTF-32 LE file would be taken as UTF-16 LE.
    if (starts("\xFF\xFE\0\0", 4)) return {FileTextForm::Utf32Le, 4};
    if (starts("\xFF\xFE", 2)) return {FileTextForm::Utf16Le, 2};
    if (starts("\0\0\xFE\xFF", 4)) return {FileTextForm::Utf32Be, 4};
    if (starts("\xFE\xFF", 2)) return {FileTextForm::Utf16Be, 2};
    // Without a mark the bytes are code-page text and nothing is skipped.
    return {FileTextForm::CodePage, 0};
}

bool ScriptTextReader::Start(const std::string& bytes, unsigned codePage) {
    // Every field is reset first, so one reader can be started again for another file.
    size_ = 0;
    whole_.clear();
    next_ = end_ = nullptr;
    throughTable_ = false;
    wholeGiven_ = true;
    const FileTextKind kind = DetectFileText(bytes);
    const char* start = bytes.data() + kind.markLength;
    const std::size_t count = bytes.size() - kind.markLength;
    const auto* units = reinterpret_cast<const unsigned char*>(start);
    auto upToZero = [&] {
        const void* zero = std::memchr(start, 0, count);
        return zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - start) : count;
    };
    switch (kind.form) {
    case FileTextForm::Utf8:
        // Taken as it is: the editor shows what is not valid UTF-8, and a save writes it back unchanged.
        next_ = units;
        // The UTF-8 text ends at the first zero byte; it points into `bytes` and is not copied.
        end_ = units + upToZero();
        size_ = static_cast<std::size_t>(end_ - next_);
        return true;
    case FileTextForm::Utf16Le:
        decodeUtf16(units, count, false, whole_);
        break;
    case FileTextForm::Utf16Be:
        decodeUtf16(units, count, true, whole_);
        break;
    case FileTextForm::Utf32Le:
        decodeUtf32(units, count, false, whole_);
        break;
    case FileTextForm::Utf32Be:
        decodeUtf32(units, count, true, whole_);
        break;
    case FileTextForm::CodePage:
        if (MakeCodePageByteTable(codePage, table_)) {
            throughTable_ = true;
            next_ = units;
            end_ = units + upToZero();
            // The size is the UTF-8 size, known before any conversion, so the editor can reserve
            // its room first.
            size_ = sizeThroughTable(table_, next_, static_cast<std::size_t>(end_ - next_));
            return true;
        }
        if (!Utf8FromCodePage(start, upToZero(), codePage, whole_)) return false;
        break;
    }
    // whole_ now holds the text and is handed out once by Next; in the pointer forms wholeGiven_
    // stays true because whole_ has nothing to give.
    wholeGiven_ = false;
    size_ = whole_.size();
    return true;
}

namespace {

// The lines of `count` bytes whose line ends are the bytes CR and LF, with
// `length` giving a stretch's length in the editor's bytes. Each line is
// measured with its line end, as the editor lays it out.
template <typename Length>
TextLines measureLines(const char* text, std::size_t count, Length length) {
    TextLines lines;
    const char* const end = text + count;
    const char* start = text;
    // Counts one line end and keeps the longest line, measured from `start` up to and including
    // its end.
    auto endLine = [&](const char* next) {
        ++lines.ends;
        lines.longest = std::max(lines.longest, length(start, next));
        start = next;
    };
    for (const char* p = text; p < end;) {
        const char* lf = static_cast<const char*>(std::memchr(p, '\n', end - p));
        if (!lf) lf = end;
        // CRs before the LF end lines of their own, but for one right before it (CR LF).
        for (const char* cr; (cr = static_cast<const char*>(std::memchr(p, '\r', lf - p))) != nullptr; p = cr + 1) {
            // The lf != end test lets a CR that is the text's last byte still end a line. Example:
            // "a\r\nb\rc\n" gives lines of 3, 2 and 2 bytes, so ends 3 and longest 3.
            if (cr + 1 == lf && lf != end) break;
            endLine(cr + 1);
        }
        if (lf == end) break;
        endLine(lf + 1);
        p = lf + 1;
    }
    // A last line without a line end counts towards longest but not towards ends.
    lines.longest = std::max(lines.longest, length(start, end));
    return lines;
}

} // namespace

TextLines MeasureLines(const char* text, std::size_t count) {
    return measureLines(text, count,
                        [](const char* from, const char* to) { return static_cast<std::size_t>(to - from); });
}

TextLines ScriptTextReader::Lines() const {
    // whole_ is already UTF-8; the plain pointer form is the file's own UTF-8 bytes.
    if (!wholeGiven_) return MeasureLines(whole_.data(), whole_.size());
    const auto* text = reinterpret_cast<const char*>(next_);
    const std::size_t count = static_cast<std::size_t>(end_ - next_);
    if (!throughTable_) return MeasureLines(text, count);
    // When ASCII is kept, CR and LF are their own bytes, so the byte scan applies and only the
    // lengths go through the table.
    if (table_.asciiKept)
        return measureLines(text, count, [this](const char* from, const char* to) {
            return sizeThroughTable(table_, reinterpret_cast<const unsigned char*>(from),
                                    static_cast<std::size_t>(to - from));
        });
    // A code page whose line ends are other bytes: byte by byte.
    auto is = [this](unsigned char b, char c) { return table_.length[b] == 1 && table_.utf8[b][0] == c; };
    TextLines lines;
    std::size_t line = 0;
    for (const unsigned char* p = next_; p < end_; ++p) {
        line += table_.length[*p];
        // A CR directly followed by an LF ends no line; the LF after it does.
        if (is(*p, '\n') || (is(*p, '\r') && !(p + 1 < end_ && is(p[1], '\n')))) {
            ++lines.ends;
            lines.longest = std::max(lines.longest, line);
            line = 0;
        }
    }
    lines.longest = std::max(lines.longest, line);
    return lines;
}

bool ScriptTextReader::Next(const char*& data, std::size_t& count) {
    if (!wholeGiven_) {
        wholeGiven_ = true;
        data = whole_.data();
        count = whole_.size();
        // An empty whole_ yields no piece at all.
        return count > 0;
    }
    if (next_ == end_) return false;
    if (!throughTable_) {
        // The file's own bytes, in one piece.
        data = reinterpret_cast<const char*>(next_);
        count = static_cast<std::size_t>(end_ - next_);
        next_ = end_;
        return true;
    }
    // A piece about as large as the slices the editor takes (fewer pieces, fewer
    // inserts); whole characters, as each byte is one.
    const std::size_t take = std::min(static_cast<std::size_t>(end_ - next_), PieceInput);
    // Each byte gives at most 3 UTF-8 bytes, so 3 * PieceInput always has room. The buffer is
    // reused, so the data handed out holds only until the next call.
    if (piece_.size() < 3 * PieceInput) piece_.resize(3 * PieceInput);
    char* stop = convertThroughTable(table_, next_, take, &piece_[0]);
    next_ += take;
    data = piece_.data();
    count = static_cast<std::size_t>(stop - piece_.data());
    return true;
}

bool DecodeScriptFile(const std::string& bytes, unsigned codePage, std::string& utf8) {
    utf8.clear();
    ScriptTextReader reader;
    if (!reader.Start(bytes, codePage)) return false;
    // Size is the exact UTF-8 length, so the appends never reallocate.
    utf8.reserve(reader.Size());
    const char* data = nullptr;
    std::size_t count = 0;
    while (reader.Next(data, count)) utf8.append(data, count);
    return true;
}

bool HasZeroCharacter(const std::string& bytes) {
    FileTextKind kind = DetectFileText(bytes);
    std::size_t unit = 1;
    if (kind.form == FileTextForm::Utf16Le || kind.form == FileTextForm::Utf16Be) unit = 2;
    if (kind.form == FileTextForm::Utf32Le || kind.form == FileTextForm::Utf32Be) unit = 4;
    const char* p = bytes.data() + kind.markLength;
    const std::size_t count = bytes.size() - kind.markLength;
    // In 8-bit and UTF-8 text any zero byte counts.
    if (unit == 1) return std::memchr(p, 0, count) != nullptr;
    // A trailing part of a unit is no character, as the decoding skips it.
    for (std::size_t i = 0; i + unit <= count; i += unit)
        if (std::all_of(p + i, p + i + unit, [](char c) { return c == 0; })) return true;
    return false;
}

FileResult ReadWholeFile(const std::wstring& path, std::string& bytes) {
    bytes.clear();
    // Sharing write as well lets a file that another program holds open for writing still be read.
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (f == INVALID_HANDLE_VALUE) return FileResult::CannotOpen;
    LARGE_INTEGER size{};
    bool ok = GetFileSizeEx(f, &size) && static_cast<unsigned long long>(size.QuadPart) < bytes.max_size();
    try {
        if (ok) bytes.resize(static_cast<std::size_t>(size.QuadPart));
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    std::size_t done = 0;
    while (ok && done < bytes.size()) {
        // ReadFile takes a DWORD count, so reads go in chunks of at most 64 MiB.
        DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 26));
        DWORD got = 0;
        // Zero bytes read before the expected size count as failure (the file became shorter).
        ok = ReadFile(f, &bytes[done], want, &got, nullptr) && got > 0;
        done += got;
    }
    CloseHandle(f);
    if (!ok) {
        // Swapping with an empty string gives the memory back, not just the length.
        std::string().swap(bytes);
        return FileResult::CannotOpen;
    }
    return FileResult::Ok;
}

bool EncodeScriptText(const std::string& utf8, ScriptEncoding encoding, unsigned codePage, std::string& bytes,
                      bool* lossy) {
    switch (encoding) {
    case ScriptEncoding::Utf8Bom:
        if (lossy) *lossy = false;
        bytes.reserve(utf8.size() + 3);
        // The mark goes first and the text follows unchanged, so this form is never lossy.
        bytes.assign("\xEF\xBB\xBF");
        bytes += utf8;
        return true;
    case ScriptEncoding::System8Bit:
        return CodePageFromUtf8(utf8, SystemCodePage, bytes, lossy);
    case ScriptEncoding::CodePage8Bit:
        return CodePageFromUtf8(utf8, codePage, bytes, lossy);
    }
    return false;
}

namespace {

// "~vq<hex>_<hex>.tmp": the name WriteFileSafely gives its temporary files.
bool isOwnTemporaryName(const wchar_t* name) {
    // Example: "~vq1a2b_3.tmp" matches; "~vq_3.tmp" does not, as each hex run must hold at least
    // one digit.
    if (wcsncmp(name, L"~vq", 3) != 0) return false;
    const wchar_t* p = name + 3;
    auto hexRun = [&p] {
        const wchar_t* start = p;
        while (iswxdigit(*p)) ++p;
        return p > start;
    };
    if (!hexRun() || *p++ != L'_' || !hexRun()) return false;
    return wcscmp(p, L".tmp") == 0;
}

// Left-overs of saves that were interrupted (a kill, a power cut). A save that
// is still writing holds its file without sharing, so deleting it fails.
void removeInterruptedSaves(const std::wstring& folder) {
    WIN32_FIND_DATAW data;
    // The wildcard also matches other names, so each is checked by isOwnTemporaryName before
    // deletion.
    HANDLE find = FindFirstFileW((folder + L"~vq*.tmp").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && isOwnTemporaryName(data.cFileName))
            DeleteFileW((folder + data.cFileName).c_str());
    } while (FindNextFileW(find, &data));
    FindClose(find);
}

} // namespace

FileResult WriteFileSafely(const std::wstring& path, const std::string& bytes) {
    std::size_t nameStart = fileNameStart(path);
    // A path ending in a separator names no file.
    if (nameStart >= path.size()) return FileResult::CannotCreate;
    DWORD attributes = GetFileAttributesW(path.c_str());
    bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (exists && (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY))) return FileResult::CannotCreate;

    // Static and atomic, so saves within one process never try the same name twice.
    static std::atomic<unsigned> counter{0};
    const std::wstring folder = path.substr(0, nameStart);
    removeInterruptedSaves(folder);
    std::wstring temp;
    HANDLE f = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 100 && f == INVALID_HANDLE_VALUE; ++attempt) {
        wchar_t name[48];
        wsprintfW(name, L"~vq%lx_%x.tmp", GetCurrentProcessId(), counter++);
        temp = folder + name;
        // CREATE_NEW with no sharing: an existing name is never overwritten, and the file stays
        // locked while written.
        f = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        // Only a name collision is worth another attempt; any other error ends the search.
        if (f == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS)
            break;
    }
    if (f == INVALID_HANDLE_VALUE) return FileResult::CannotCreate;

    bool ok = true;
    for (std::size_t done = 0; ok && done < bytes.size();) {
        // WriteFile takes a DWORD, so writes go in chunks of at most 16 MiB; a short write fails
        // the save.
        DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 24));
        DWORD put = 0;
        ok = WriteFile(f, bytes.data() + done, want, &put, nullptr) && put == want;
        done += put;
    }
    ok = ok && FlushFileBuffers(f);
    CloseHandle(f);
    if (ok) {
        // The target is replaced only when it existed at the check; a file that appeared since
        // then makes the move fail, and the temporary file is deleted.
        ok = MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH | (exists ? MOVEFILE_REPLACE_EXISTING : 0));
    }
    if (!ok) {
        DeleteFileW(temp.c_str());
        return FileResult::CannotCreate;
    }
    return FileResult::Ok;
}

std::wstring ScriptSavePath(const std::wstring& chosen, ScriptLanguage language) {
    if (IsBlank(chosen)) return {};
    const LanguageInfo& info = LanguageOf(language);
    std::size_t nameStart = fileNameStart(chosen);
    // A dot before nameStart lies in a folder name and gives no extension: "C:\a.b\name" has none.
    std::size_t dot = chosen.rfind(L'.');
    std::wstring extension = dot == std::wstring::npos || dot < nameStart ? std::wstring() : chosen.substr(dot + 1);
    int word = static_cast<int>(wcslen(info.saveExtensionWord));
    // Ordinal and case-insensitive; a matching extension keeps the chosen path, anything else gets
    // "." and the language's extension appended.
    if (CompareStringOrdinal(extension.c_str(), static_cast<int>(extension.size()), info.saveExtensionWord, word,
                             TRUE) == CSTR_EQUAL)
        return chosen;
    return chosen + L"." + info.extension;
}

void SetPanicTextProvider(PanicTextProvider provider) { panicTextProvider.store(provider); }

void PanicSave(const std::wstring& programFolder) {
    PanicTextProvider provider = panicTextProvider.load();
    if (!provider) return;
    try {
        std::string text = provider();
        // Each rescue starts on a new line of the file, which is appended to and created if
        // missing.
        std::string bytes = "\r\n";
        std::string converted;
        // Text the code page cannot take is still rescued, as it was in the editor.
        bytes += CodePageFromUtf8(text, SystemCodePage, converted) ? converted : text;
        HANDLE f =
            CreateFileW((programFolder + L"Panic.sav").c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (f == INVALID_HANDLE_VALUE) return;
        for (std::size_t done = 0; done < bytes.size();) {
            DWORD put = 0;
            DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 24));
            // A failed or zero-byte write ends the loop, leaving what was already written.
            if (!WriteFile(f, bytes.data() + done, want, &put, nullptr) || !put) break;
            done += put;
        }
        CloseHandle(f);
    } catch (...) {
        // Inside the fatal-error handler: the box comes next whatever happens here.
    }
}

std::wstring EditorFilePath(const std::wstring& tempFolder, ScriptLanguage language) {
    std::wstring folder = tempFolder;
    // A separator is added only when missing; an empty folder gives the bare file name.
    if (!folder.empty() && folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
    return folder + L"Velquin_EditScript." + LanguageOf(language).extension;
}

std::wstring EditorCommandLine(const std::wstring& editorCommand, const std::wstring& filePath) {
    // Both parts are quoted so that paths with spaces stay one argument each.
    return L"\"" + editorCommand + L"\" \"" + filePath + L"\"";
}

std::wstring EditorWorkingFolder(const std::wstring& editorCommand) {
    // An empty result, for a command without a folder, lets the new process keep the current
    // folder.
    return editorCommand.substr(0, fileNameStart(editorCommand));
}

bool StartExternalEditor(const std::wstring& editorCommand, const std::wstring& filePath) {
    if (IsBlank(editorCommand)) return false;
    std::wstring commandLine = EditorCommandLine(editorCommand, filePath);
    std::wstring folder = EditorWorkingFolder(editorCommand);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // With no application name, the quoted first token of the command line names the program. Both
    // handles are closed at once, since the editor is never waited for.
    if (!CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                        folder.empty() ? nullptr : folder.c_str(), &si, &pi))
        return false;
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return true;
}
