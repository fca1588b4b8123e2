// Conversions between the program's UTF-16 text and the editors' UTF-8 or an 8-bit code page.
#pragma once

#include <windows.h>

#include <string>

inline std::string ToCodePage(const std::wstring& text, UINT codePage) {
    if (text.empty()) return {};
    int n = WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), s.data(), n, nullptr, nullptr);
    return s;
}

inline std::wstring FromCodePage(const std::string& text, UINT codePage) {
    if (text.empty()) return {};
    int n = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), w.data(), n);
    return w;
}

inline std::string ToUtf8(const std::wstring& text) { return ToCodePage(text, CP_UTF8); }
inline std::wstring FromUtf8(const std::string& text) { return FromCodePage(text, CP_UTF8); }
