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
    // What the code page lacks becomes "?", never a look-alike letter. The UTF
    // forms lack nothing, and some code pages take no flags: those convert plainly.
    DWORD flags = WC_NO_BEST_FIT_CHARS;
    const char* replacement = "?";
    if (codePage == CP_UTF8 || codePage == CP_UTF7) {
        flags = 0;
        replacement = nullptr;
    }
    int n = WideCharToMultiByte(codePage, flags, text.data(), length, nullptr, 0, replacement, nullptr);
    if (n <= 0 && flags && (GetLastError() == ERROR_INVALID_FLAGS || GetLastError() == ERROR_INVALID_PARAMETER)) {
        flags = 0;
        replacement = nullptr;
        n = WideCharToMultiByte(codePage, flags, text.data(), length, nullptr, 0, replacement, nullptr);
    }
    if (n <= 0) return {};
    std::string bytes(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(codePage, flags, text.data(), length, bytes.data(), n, replacement, nullptr);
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
