// Text helpers shared by the program and its stand-ins: UTF-8 conversion,
// splitting at a separator and trimming blanks, each written once.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// 8-bit text of a code page (CP_ACP, CP_UTF8, ...) to UTF-16; invalid sequences
// become replacement characters, the rest is still read.
std::wstring FromCodePage(unsigned codePage, const char* bytes, size_t size);
// UTF-8 to UTF-16 and back; bytes that are no UTF-8 become U+FFFD.
std::wstring FromUtf8(const char* bytes, size_t size);
std::wstring FromUtf8(const std::string& bytes);
std::string ToUtf8(const std::wstring& text);
// UTF-16 to the 8-bit text of a code page; characters it cannot hold become "?".
std::string ToCodePage(unsigned codePage, const std::wstring& text);

// The conversions themselves, appending to `out`; every function above is made
// of these, and so are the script files' piecewise readers. At most INT_MAX
// units at once; false when the system cannot convert the text.
bool AppendFromCodePage(unsigned codePage, const char* bytes, size_t size, std::wstring& out);
// `exact`: what the code page lacks becomes `replacement` (nullptr: the code
// page's own default character), never a look-alike, and `usedDefault` (when
// given) tells whether that happened. A code page that takes no such request
// converts plainly.
bool AppendToCodePage(unsigned codePage, const wchar_t* text, size_t size, std::string& out, bool exact = false,
                      bool* usedDefault = nullptr, const char* replacement = nullptr);

// The fields of `text` between the separators: n separators give n + 1 fields,
// so "" gives one empty field and "/a" an empty first field.
std::vector<std::wstring> SplitText(const std::wstring& text, wchar_t separator);

// Which ends TrimBlanks trims.
enum class TrimEnds { Both, Start, End };
// `text` without the characters of `blanks` at the ends chosen.
std::wstring TrimBlanks(const std::wstring& text, const wchar_t* blanks = L" ", TrimEnds ends = TrimEnds::Both);
// Whether `text` is nothing but the characters of `blanks` (or empty).
inline bool IsBlank(std::wstring_view text, const wchar_t* blanks = L" \t") {
    return text.find_first_not_of(blanks) == std::wstring_view::npos;
}
