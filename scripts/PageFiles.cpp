/*
 * Turns page-file bytes into UTF-8 editor text and back, reads whole files, and writes them
 * without ever leaving a partial target. Decoding picks its form by the leading byte-order mark,
 * with local decoders for UTF-16 and UTF-32 and the Utf8Text conversions for the rest. Writing
 * goes through a uniquely named file in the target's folder, which is flushed and then renamed
 * over the target. A text pass rewrites C# WebDriver calls for PowerShell.
 */
#include "scripts/PageFiles.h"

#include "scripts/Utf8Text.h"

#include <windows.h>

#include <algorithm>
#include <cwctype>

namespace {

// The length is passed because the marks hold zero bytes, at which a plain C-string comparison
// would stop.
bool startsWith(const std::string& bytes, const char* mark, size_t length) {
    return bytes.size() >= length && bytes.compare(0, length, mark, length) == 0;
}

// UTF-16 units from the bytes after the mark; an odd last byte becomes U+FFFD.
std::wstring utf16Of(const std::string& bytes, size_t from, bool bigEndian) {
    std::wstring text;
    text.reserve((bytes.size() - from) / 2 + 1);
    size_t at = from;
    // The test needs both bytes of a pair: five bytes read from 2 give one unit from bytes 2 and
    // 3, then U+FFFD for the lone byte at 4.
    for (; at + 1 < bytes.size(); at += 2) {
        const auto a = static_cast<unsigned char>(bytes[at]), b = static_cast<unsigned char>(bytes[at + 1]);
        // Surrogate units are copied as they come, paired or not.
        text.push_back(static_cast<wchar_t>(bigEndian ? (a << 8) | b : (b << 8) | a));
    }
    if (at < bytes.size()) text.push_back(L'\xFFFD');
    return text;
}

// Code points from the bytes after the mark; one that is no character, or a
// trailing piece shorter than four bytes, becomes U+FFFD.
std::wstring utf32Of(const std::string& bytes, size_t from, bool bigEndian) {
    std::wstring text;
    text.reserve((bytes.size() - from) / 4 + 1);
    size_t at = from;
    for (; at + 3 < bytes.size(); at += 4) {
        unsigned long c = 0;
        for (size_t i = 0; i < 4; ++i) {
            const auto byte = static_cast<unsigned char>(bytes[at + (bigEndian ? i : 3 - i)]);
            c = (c << 8) | byte;
        }
        // Values above U+10FFFF and the surrogate range U+D800 to U+DFFF are not characters, so
        // both become U+FFFD.
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
        // Split into a surrogate pair, e.g. U+1F600: 0x1F600 - 0x10000 = 0xF600, high 0xD800 +
        // 0x3D = 0xD83D, low 0xDC00 + 0x200 = 0xDE00.
        if (c >= 0x10000) {
            c -= 0x10000;
            text.push_back(static_cast<wchar_t>(0xD800 + (c >> 10)));
            text.push_back(static_cast<wchar_t>(0xDC00 + (c & 0x3FF)));
        } else {
            text.push_back(static_cast<wchar_t>(c));
        }
    }
    if (at < bytes.size()) text.push_back(L'\xFFFD');
    return text;
}

std::wstring folderOf(const std::wstring& path) {
    const size_t slash = path.find_last_of(L"\\/");
    // The folder keeps its final separator; a path with none gives "", so the temporary name is
    // relative and lands in the same current folder as the target.
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

bool writeAll(HANDLE h, const std::string& bytes) {
    size_t at = 0;
    while (at < bytes.size()) {
        // At most 16 MiB per call, which keeps each count within a DWORD.
        const DWORD want = static_cast<DWORD>(std::min<size_t>(bytes.size() - at, 1u << 24));
        DWORD written = 0;
        // Zero bytes written counts as failure, so the loop cannot spin forever.
        if (!WriteFile(h, bytes.data() + at, want, &written, nullptr) || written == 0) return false;
        at += written;
    }
    // The data reaches the disk before the caller renames the file into place.
    return FlushFileBuffers(h) != 0;
}

// ASCII letters only: the patterns are plain ASCII.
bool sameNoCase(const std::wstring& text, size_t at, const std::wstring& pattern) {
    if (text.size() - at < pattern.size()) return false;
    for (size_t i = 0; i < pattern.size(); ++i)
        if (std::towlower(text[at + i]) != std::towlower(pattern[i])) return false;
    return true;
}

std::wstring replaceNoCase(const std::wstring& text, const std::wstring& pattern, const std::wstring& by) {
    std::wstring result;
    result.reserve(text.size());
    size_t at = 0;
    while (at < text.size()) {
        // After a match, scanning resumes behind it, so inserted text is never scanned again and
        // matches never overlap.
        if (sameNoCase(text, at, pattern)) {
            result += by;
            at += pattern.size();
        } else {
            result.push_back(text[at++]);
        }
    }
    return result;
}

} // namespace

bool DecodePageFile(const std::string& bytes, std::string& utf8) {
    // UTF-32 LE is tried before UTF-16 LE because its mark begins with the UTF-16 LE mark.
    if (startsWith(bytes, "\xFF\xFE\0\0", 4)) {
        utf8 = ToUtf8(utf32Of(bytes, 4, false));
    } else if (startsWith(bytes, "\xFF\xFE", 2)) {
        utf8 = ToUtf8(utf16Of(bytes, 2, false));
    } else if (startsWith(bytes, "\xEF\xBB\xBF", 3)) {
        // The UTF-8 bytes are kept as they are, only the mark removed; nothing checks that they
        // are valid.
        utf8 = bytes.substr(3);
    } else if (startsWith(bytes, "\xFE\xFF", 2)) {
        utf8 = ToUtf8(utf16Of(bytes, 2, true));
    } else if (startsWith(bytes, "\0\0\xFE\xFF", 4)) {
        utf8 = ToUtf8(utf32Of(bytes, 4, true));
    } else {
        // No mark: the bytes go through UTF-16 in the system ANSI code page, and false tells the
        // caller there was no mark.
        utf8 = ToUtf8(FromCodePage(bytes, CP_ACP));
        return false;
    }
    return true;
}

std::string EncodePageFile(const std::string& utf8, bool withMark) {
    if (withMark) return "\xEF\xBB\xBF" + utf8;
    return ToCodePage(FromUtf8(utf8), CP_ACP);
}

bool ReadPageFile(const std::wstring& path, std::string& bytes) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size{};
    // A size the string cannot hold fails before anything is read.
    bool ok = GetFileSizeEx(h, &size) != 0 && static_cast<unsigned long long>(size.QuadPart) <= bytes.max_size();
    if (ok) {
        bytes.assign(static_cast<size_t>(size.QuadPart), '\0');
        size_t at = 0;
        while (ok && at < bytes.size()) {
            DWORD got = 0;
            const DWORD want = static_cast<DWORD>(std::min<size_t>(bytes.size() - at, 1u << 24));
            // A read of zero bytes ends the loop as failure, so a file that shrank after its size
            // was taken cannot loop forever.
            ok = ReadFile(h, bytes.data() + at, want, &got, nullptr) && got > 0;
            at += got;
        }
    }
    CloseHandle(h);
    return ok;
}

bool WritePageFileSafely(const std::wstring& path, const std::string& bytes) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    // A missing target is allowed and becomes a new file; a read-only target or a folder fails
    // before anything is written.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)))
        return false;
    // The new text goes beside the target first: a rename within one folder
    // replaces the target whole or not at all.
    const std::wstring stem = folderOf(path) + L"~velquin" + std::to_wstring(GetCurrentProcessId()) + L"_";
    std::wstring temp;
    HANDLE h = INVALID_HANDLE_VALUE;
    // Up to 100 names are tried; CREATE_NEW refuses a name already taken, which moves on to the
    // next, while any other error ends at once.
    for (unsigned attempt = 0; attempt < 100 && h == INVALID_HANDLE_VALUE; ++attempt) {
        temp = stem + std::to_wstring(GetTickCount() + attempt) + L".tmp";
        h = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) return false;
    }
    if (h == INVALID_HANDLE_VALUE) return false;
    const bool written = writeAll(h, bytes);
    CloseHandle(h);
    // MOVEFILE_WRITE_THROUGH returns only once the move is on disk; on any failure the temporary
    // file is deleted and the target is left as it was.
    if (written && MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    DeleteFileW(temp.c_str());
    return false;
}

std::wstring CSharpToPowerShellText(const std::wstring& text) {
    // The order matters: "driver.FindElement(By.Id("x")).Click()" becomes
    // "$script:driver.FindElementById("x")).Click()" and then
    // "$script:driver.FindElementById("x").Click()".
    return replaceNoCase(replaceNoCase(text, L"driver.FindElement(By.", L"$script:driver.FindElementBy"), L")).", L").");
}
