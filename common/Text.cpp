/*
 * Converts between code pages and UTF-16 through the two Append functions, and splits and trims
 * wide text. Each conversion makes two system calls: one to measure the size, then one to write
 * into the grown string.
 */
#include "common/Text.h"

#include <windows.h>

#include <climits>

bool AppendFromCodePage(unsigned codePage, const char* bytes, size_t size, std::wstring& out) {
    if (size == 0) return true;
    // The system calls take int lengths, so larger input fails rather than being truncated.
    if (size > INT_MAX) return false;
    const int length = static_cast<int>(size);
    int n = MultiByteToWideChar(codePage, 0, bytes, length, nullptr, 0);
    if (n <= 0) return false;
    // Existing content of `out` is kept and the new text is appended after it.
    const size_t at = out.size();
    out.resize(at + static_cast<size_t>(n));
    MultiByteToWideChar(codePage, 0, bytes, length, &out[at], n);
    return true;
}

bool AppendToCodePage(unsigned codePage, const wchar_t* text, size_t size, std::string& out, bool exact,
                      bool* usedDefault, const char* replacement) {
    if (usedDefault) *usedDefault = false;
    if (size == 0) return true;
    if (size > INT_MAX) return false;
    const int length = static_cast<int>(size);
    // UTF-7 and UTF-8 take neither flag nor default character.
    const bool unicode = codePage == CP_UTF8 || codePage == CP_UTF7;
    // An exact conversion asks for no best-fit characters and reports use of the default character
    // only for non-Unicode code pages.
    DWORD flags = exact && !unicode ? WC_NO_BEST_FIT_CHARS : 0;
    BOOL defaulted = FALSE;
    BOOL* used = exact && !unicode ? &defaulted : nullptr;
    if (!flags) replacement = nullptr;
    int n = WideCharToMultiByte(codePage, flags, text, length, nullptr, 0, replacement, used);
    // When the code page rejects the no-best-fit flag, or the replacement character, the
    // conversion is measured again plainly instead of failing.
    if (n <= 0 && flags &&
        (GetLastError() == ERROR_INVALID_FLAGS || (replacement && GetLastError() == ERROR_INVALID_PARAMETER))) {
        // Such a code page takes neither a default character nor the question for it.
        if (replacement) used = nullptr;
        flags = 0;
        replacement = nullptr;
        n = WideCharToMultiByte(codePage, flags, text, length, nullptr, 0, replacement, used);
    }
    if (n <= 0) return false;
    const size_t at = out.size();
    out.resize(at + static_cast<size_t>(n));
    // The writing pass uses the same flags, replacement and report pointer as the pass that
    // measured n.
    WideCharToMultiByte(codePage, flags, text, length, &out[at], n, replacement, used);
    // `defaulted` stays FALSE when nothing asked for it, so the report is false then.
    if (usedDefault) *usedDefault = defaulted != FALSE;
    return true;
}

std::wstring FromCodePage(unsigned codePage, const char* bytes, size_t size) {
    std::wstring text;
    // A failed conversion gives "" rather than part of the text.
    if (!AppendFromCodePage(codePage, bytes, size, text)) return {};
    return text;
}

std::wstring FromUtf8(const char* bytes, size_t size) { return FromCodePage(CP_UTF8, bytes, size); }

std::wstring FromUtf8(const std::string& bytes) { return FromUtf8(bytes.data(), bytes.size()); }

std::string ToCodePage(unsigned codePage, const std::wstring& text) {
    // What the code page lacks becomes "?", never a look-alike letter.
    std::string bytes;
    if (!AppendToCodePage(codePage, text.data(), text.size(), bytes, true, nullptr, "?")) return {};
    return bytes;
}

std::string ToUtf8(const std::wstring& text) { return ToCodePage(CP_UTF8, text); }

// Each pass takes the field up to the next separator. Pushing the field before testing for npos
// keeps the last field: "a,,b" at ',' gives "a", "", "b".
std::vector<std::wstring> SplitText(const std::wstring& text, wchar_t separator) {
    std::vector<std::wstring> fields;
    size_t start = 0;
    for (;;) {
        size_t at = text.find(separator, start);
        fields.push_back(text.substr(start, at == std::wstring::npos ? std::wstring::npos : at - start));
        if (at == std::wstring::npos) break;
        start = at + 1;
    }
    return fields;
}

// "  ab " trimmed at both ends gives "ab", and at the start only gives "ab ". An all-blank text
// gives "".
std::wstring TrimBlanks(const std::wstring& text, const wchar_t* blanks, TrimEnds ends) {
    const size_t first = ends == TrimEnds::End ? 0 : text.find_first_not_of(blanks);
    if (first == std::wstring::npos) return std::wstring();
    // For the Start case the text cannot be empty here, because an empty text already returned at
    // npos above, so size() - 1 cannot wrap.
    const size_t last = ends == TrimEnds::Start ? text.size() - 1 : text.find_last_not_of(blanks);
    if (last == std::wstring::npos) return std::wstring();
    return text.substr(first, last - first + 1);
}
