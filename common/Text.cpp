#include "common/Text.h"

#include <windows.h>

#include <climits>

std::wstring FromCodePage(unsigned codePage, const char* bytes, size_t size) {
    if (size == 0 || size > INT_MAX) return {};
    const int length = static_cast<int>(size);
    int n = MultiByteToWideChar(codePage, 0, bytes, length, nullptr, 0);
    if (n <= 0) return {};
    std::wstring text(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(codePage, 0, bytes, length, text.data(), n);
    return text;
}

std::wstring FromUtf8(const char* bytes, size_t size) { return FromCodePage(CP_UTF8, bytes, size); }

std::wstring FromUtf8(const std::string& bytes) { return FromUtf8(bytes.data(), bytes.size()); }

std::string ToCodePage(unsigned codePage, const std::wstring& text) {
    if (text.empty() || text.size() > INT_MAX) return {};
    const int length = static_cast<int>(text.size());
    int n = WideCharToMultiByte(codePage, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string bytes(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(codePage, 0, text.data(), length, bytes.data(), n, nullptr, nullptr);
    return bytes;
}

std::string ToUtf8(const std::wstring& text) { return ToCodePage(CP_UTF8, text); }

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
