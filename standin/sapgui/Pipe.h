// Framing of the control channel: each message is a 32-bit byte count
// followed by that many bytes of UTF-8 text.
#pragma once

#include "common/Text.h"

#include <windows.h>

#include <string>

namespace sapgui_standin {
namespace pipe {

// Loops because WriteFile may take fewer bytes than asked. A failed call or a zero-byte write
// returns false, and an unknown part of the data may already be sent.
inline bool WriteAll(HANDLE h, const void* data, DWORD size) {
    const char* p = static_cast<const char*>(data);
    while (size) {
        DWORD n = 0;
        if (!WriteFile(h, p, size, &n, nullptr) || n == 0) return false;
        p += n;
        size -= n;
    }
    return true;
}

// A read of zero bytes (the other end closed) counts as failure, so a message that is cut short is
// never returned as complete.
inline bool ReadAll(HANDLE h, void* data, DWORD size) {
    char* p = static_cast<char*>(data);
    while (size) {
        DWORD n = 0;
        if (!ReadFile(h, p, size, &n, nullptr) || n == 0) return false;
        p += n;
        size -= n;
    }
    return true;
}

inline bool WriteMessage(HANDLE h, const std::wstring& text) {
    const std::string bytes = ToUtf8(text);
    DWORD size = (DWORD)bytes.size();
    // Empty text sends only the 4-byte count of zero, and the reader then skips its body read.
    return WriteAll(h, &size, sizeof size) && (size == 0 || WriteAll(h, bytes.data(), size));
}

inline bool ReadMessage(HANDLE h, std::wstring* text) {
    DWORD size = 0;
    // Counts above 64 << 20 = 67,108,864 bytes are refused before any buffer is allocated for
    // them.
    if (!ReadAll(h, &size, sizeof size) || size > (64u << 20)) return false;
    std::string bytes(size, '\0');
    if (size && !ReadAll(h, &bytes[0], size)) return false;
    *text = FromUtf8(bytes);
    return true;
}

} // namespace pipe
} // namespace sapgui_standin
