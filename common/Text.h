// Text helpers shared by the program and its stand-ins: UTF-8 conversion and
// splitting at a separator, each written once.
#pragma once

#include <string>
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

// The fields of `text` between the separators: n separators give n + 1 fields,
// so "" gives one empty field and "/a" an empty first field.
std::vector<std::wstring> SplitText(const std::wstring& text, wchar_t separator);
