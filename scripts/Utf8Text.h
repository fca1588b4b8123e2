// Conversions between the program's UTF-16 text and the editors' UTF-8 or an 8-bit code page,
// in the argument order the script layer uses; the conversion itself is common/Text.h's.
#pragma once

#include "common/Text.h"

#include <windows.h>

#include <string>

inline std::string ToCodePage(const std::wstring& text, UINT codePage) { return ToCodePage(codePage, text); }

inline std::wstring FromCodePage(const std::string& text, UINT codePage) {
    return FromCodePage(codePage, text.data(), text.size());
}
