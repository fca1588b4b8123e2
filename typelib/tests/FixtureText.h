// Expected texts kept as fixture files: the text with a line break after
// every ";", so that a difference shows entry by entry. Setting the
// environment variable VELQUIN_WRITE_FIXTURES=1 writes the actual text into
// the fixture instead (for reviewing a new fixture by hand).
#pragma once

#include "common/Text.h"

#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace fixture {

inline std::string Utf8(const std::wstring& w) { return ToUtf8(w); }

inline std::wstring Wide(const std::string& s) { return FromUtf8(s); }

inline std::string Split(const std::string& text) {
    std::string out;
    for (char c : text) {
        out += c;
        if (c == ';') out += '\n';
    }
    return out;
}

inline std::string Path(const char* name) { return std::string(TYPELIB_FIXTURE_DIR) + "/" + name; }

// Compares `actual` with the fixture `name` as a whole.
inline void ExpectText(const char* name, const std::wstring& actual) {
    const std::string split = Split(Utf8(actual));
    const char* write = std::getenv("VELQUIN_WRITE_FIXTURES");
    if (write && *write == '1') {
        std::ofstream(Path(name), std::ios::binary) << split << "\n";
    }
    std::ifstream in(Path(name), std::ios::binary);
    ASSERT_TRUE(in.good()) << "fixture missing: " << Path(name);
    std::stringstream buf;
    buf << in.rdbuf();
    std::string expected;
    for (char c : buf.str())
        if (c != '\n' && c != '\r') expected += c;
    EXPECT_EQ(Split(expected), split) << "fixture " << name;
}

// Byte-for-byte comparison of a large text; a difference is shown as its
// first position, the entry it falls in and a slice of both texts there,
// instead of two texts of a megabyte each.
inline void ExpectSameBytes(const std::string& what, const std::string& expected, const std::string& actual) {
    if (expected == actual) return;
    size_t at = 0;
    while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) ++at;
    size_t entry = 0;
    for (size_t k = 0; k < at; ++k)
        if (expected[k] == ';') ++entry;
    const size_t from = at > 80 ? at - 80 : 0;
    ADD_FAILURE() << what << ": texts differ at byte " << at << " (entry " << entry << "); sizes " << expected.size()
                  << " expected, " << actual.size() << " actual\n"
                  << "expected ..." << expected.substr(from, 200) << "...\n"
                  << "actual   ..." << actual.substr(from, 200) << "...";
}

inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buf;
    buf << in.rdbuf();
    return buf.str();
}

inline std::wstring Read(const char* name) {
    std::ifstream in(Path(name), std::ios::binary);
    std::stringstream buf;
    buf << in.rdbuf();
    std::string expected;
    for (char c : buf.str())
        if (c != '\n' && c != '\r') expected += c;
    return Wide(expected);
}

} // namespace fixture
