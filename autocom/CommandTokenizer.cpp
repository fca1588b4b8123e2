/*
 * Splits an automation command string into sub-calls separated by "\" and, inside each, into
 * tokens held as views into the caller's text. It checks parentheses, quotes and a single "=" as
 * it goes. AutoCom_TokenizeCommand fills a reusable CommandTokens. The other functions then work
 * on single tokens: ParseCommandNumber turns a numeric token into an integer of the smallest
 * fitting kind or a double, AutoCom_DecodeEscapes rewrites "$hhhh" escapes in place, and TokenIs
 * and CommandTypeWord match keywords regardless of ASCII case. No state is kept between calls
 * beyond the CommandTokens the caller passes in.
 */
#include "autocom/CommandTokenizer.h"

#include <charconv>
#include <cmath>
#include <cstring>

// Used whenever the caller passes no delimiter set; the switch in AutoCom_TokenizeCommand gives
// each of these characters its meaning.
const wchar_t CommandDelimiters[] = L"(),\\'= ";

namespace {

// Linear scan up to the set's terminator, so a NUL character in the command is never a delimiter
// and becomes part of a token.
bool IsDelimiter(const wchar_t* delimiters, wchar_t c) {
    for (const wchar_t* d = delimiters; *d; ++d)
        if (*d == c) return true;
    return false;
}

// A sub-call may be closed (by "\" or the end) when its parentheses balance,
// there is at most one pair and it holds a token.
bool SubCallComplete(const CommandSubCallTokens& s) {
    return s.OpenParens == s.CloseParens && s.OpenParens <= 1 && s.TokenCount > 0;
}

// Value of one hex digit in either case, or -1 for anything else, which AutoCom_DecodeEscapes
// takes as "not an escape".
int HexValue(wchar_t c) {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    return -1;
}

} // namespace

// Example: "Items(2)\Value" gives sub-call 1 with "Items", "(", "2", ")" (one balanced pair) and
// sub-call 2 with "Value", and returns 2. An empty command, a trailing "\" or an unmatched "("
// leave the last sub-call incomplete and return 0.
int AutoCom_TokenizeCommand(std::wstring_view command, const wchar_t* delimiters, CommandTokens& tokens) {
    if (!delimiters) delimiters = CommandDelimiters;
    tokens.SubCallCount = 1;
    // Entries are reused between commands and only their counters are reset, so Token views past
    // TokenCount may still point into an earlier command.
    if (tokens.SubCalls.empty()) tokens.SubCalls.resize(1);
    auto resetSubCall = [](CommandSubCallTokens& s) {
        s.TokenCount = 0;
        s.OpenParens = 0;
        s.CloseParens = 0;
    };
    resetSubCall(tokens.SubCalls[0]);
    // Counted over the whole command, not per sub-call: a second "=" anywhere, or a "\" after one,
    // is a syntax error.
    int equalsSeen = 0;
    size_t pendingStart = 0, pendingLen = 0;
    const size_t n = command.size();

    // Stores a token; false once the sub-call is full, which stops reading.
    auto store = [&](size_t start, size_t len) {
        CommandSubCallTokens& s = tokens.SubCall(tokens.SubCallCount);
        s.Token[s.TokenCount++] = command.substr(start, len);
        // 200 matches the length of the Token array; stopping at this count keeps the next write
        // inside it.
        return s.TokenCount < 200;
    };

    for (size_t i = 0; i < n; ++i) {
        wchar_t c = command[i];
        if (!IsDelimiter(delimiters, c)) {
            if (pendingLen == 0) pendingStart = i;
            ++pendingLen;
            // A token that reaches the end of the command has no delimiter after it to flush it,
            // so it is stored here.
            if (i + 1 == n) {
                if (!store(pendingStart, pendingLen)) break;
                pendingLen = 0;
            }
            continue;
        }
        // A delimiter ends any pending token before its own meaning is handled, so "a(" yields "a"
        // and then "(".
        if (pendingLen) {
            bool more = store(pendingStart, pendingLen);
            pendingLen = 0;
            if (!more) break;
        }
        CommandSubCallTokens& s = tokens.SubCall(tokens.SubCallCount);
        bool more = true;
        switch (c) {
        case L'\'': {
            // A quote opens a string only when "'" is in the delimiter set. The token runs to the
            // next quote with both quotes kept, and i jumps past it so delimiters inside are
            // ignored. With no closing quote the whole command fails.
            size_t close = command.find(L'\'', i + 1);
            if (close == std::wstring_view::npos) return 0;
            more = store(i, close - i + 1);
            i = close;
            break;
        }
        case L' ':
            break;
        case L'(':
            ++s.OpenParens;
            more = store(i, 1);
            break;
        case L')':
            // A ")" with no "(" before it fails at once; more ")" than "(" is caught later by
            // SubCallComplete.
            if (s.OpenParens == 0) return 0;
            ++s.CloseParens;
            more = store(i, 1);
            break;
        case L'=':
            if (++equalsSeen > 1) return 0;
            more = store(i, 1);
            break;
        case L',':
            more = store(i, 1);
            break;
        case L'\\':
            // A sub-call may only be closed when it is complete, while fewer than 64 exist, and
            // when no "=" has been seen; for example, "a=b\c" returns 0.
            if (tokens.SubCallCount >= 64 || !SubCallComplete(s) || equalsSeen) return 0;
            ++tokens.SubCallCount;
            // The vector may move here, so the new sub-call is fetched afresh rather than through
            // s.
            if ((int)tokens.SubCalls.size() < tokens.SubCallCount) tokens.SubCalls.resize(tokens.SubCallCount);
            resetSubCall(tokens.SubCall(tokens.SubCallCount));
            break;
        default: // a delimiter of the caller's own set: it only separates
            break;
        }
        if (!more) break;
    }
    // The last sub-call is checked too, which is where an empty command or a trailing "\" fails.
    if (!SubCallComplete(tokens.SubCall(tokens.SubCallCount))) return 0;
    return tokens.SubCallCount;
}

// Example: "-129" becomes I2 with integer -129, "3000000000" becomes I8, "0" becomes I4 and "1.5"
// becomes R8.
bool ParseCommandNumber(std::wstring_view token, CommandNumber& out) {
    if (token.empty()) return false;
    size_t i = 0;
    bool negative = false;
    if (token[0] == L'+' || token[0] == L'-') {
        negative = token[0] == L'-';
        i = 1;
    }
    int dots = 0;
    size_t digits = 0;
    for (size_t k = i; k < token.size(); ++k) {
        wchar_t c = token[k];
        if (c == L'.') {
            if (++dots > 1) return false;
        } else if (c >= L'0' && c <= L'9') {
            ++digits;
        } else {
            return false;
        }
    }
    if (dots) {
        out.kind = CommandNumber::R8;
        out.integer = 0;
        if (digits == 0) { // a lone "." (with or without a sign)
            out.real = 0.0;
            return true;
        }
        // The loop above allowed only ASCII digits and one ".", so narrowing each character to
        // char loses nothing. Only "-" is rebuilt as a sign because std::from_chars does not
        // accept a leading "+".
        std::string narrow;
        narrow.reserve(token.size());
        if (negative) narrow.push_back('-');
        for (size_t k = i; k < token.size(); ++k) narrow.push_back((char)token[k]);
        double v = 0.0;
        auto r = std::from_chars(narrow.data(), narrow.data() + narrow.size(), v);
        // Any part that from_chars did not consume means the token is not a number.
        if (r.ptr != narrow.data() + narrow.size()) return false;
        if (r.ec == std::errc::result_out_of_range) {
            // Beyond a double: as a string-to-double conversion gives it, infinity
            // when a digit before the point is not 0, else zero; the sign stays.
            bool large = false;
            for (size_t k = i; k < token.size() && token[k] != L'.'; ++k) large |= token[k] != L'0';
            v = large ? HUGE_VAL : 0.0;
            if (negative) v = -v;
        } else if (r.ec != std::errc()) {
            return false;
        }
        out.real = v;
        return true;
    }
    // Integer: accumulate as a negative number so INT64_MIN fits.
    int64_t v = 0;
    for (size_t k = i; k < token.size(); ++k) {
        int d = token[k] - L'0';
        // Tests v * 10 - d >= INT64_MIN without overflowing, since division truncates toward zero.
        // For v = -922337203685477580, d = 8 gives a bound equal to v and passes (the result is
        // INT64_MIN), while d = 9 gives a bound of -922337203685477579 and fails.
        if (v < (INT64_MIN + d) / 10) return false; // beyond 64 bits: no number
        v = v * 10 - d;
    }
    if (!negative) {
        // "9223372036854775808" reaches INT64_MIN but has no positive counterpart, so only its
        // negative form is a number.
        if (v == INT64_MIN) return false;
        v = -v;
    }
    out.real = 0.0;
    out.integer = v;
    // Zero is tested first, so it is I4 even though it would fit I1.
    if (v == 0)
        out.kind = CommandNumber::I4;
    else if (v >= -128 && v <= 127)
        out.kind = CommandNumber::I1;
    else if (v >= -32768 && v <= 32767)
        out.kind = CommandNumber::I2;
    else if (v >= INT32_MIN && v <= INT32_MAX)
        out.kind = CommandNumber::I4;
    else
        out.kind = CommandNumber::I8;
    return true;
}

// Each "$" followed by four hex digits becomes one character holding the low byte of the value.
// "A$0041B" shrinks to three characters with 0x41 in the middle, and "$1234" keeps only 0x34.
void AutoCom_DecodeEscapes(std::wstring& text) {
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] != L'$') {
            ++i;
            continue;
        }
        int value = 0;
        size_t k = 1;
        bool bad = false;
        // Reads at most four digits and stops early when the text ends, which leaves k at 4 or
        // below.
        for (; k <= 4 && i + k < text.size(); ++k) {
            int h = HexValue(text[i + k]);
            if (h < 0) {
                bad = true;
                break;
            }
            value = value * 16 + h;
        }
        if (bad) { // not an escape: keep the "$"
            ++i;
            continue;
        }
        // For example, "ab$12" and a trailing lone "$" are both cut off at the "$".
        if (k <= 4) { // the text ends inside the escape
            text.erase(i);
            return;
        }
        text[i] = (wchar_t)(value & 0xFF);
        text.erase(i + 1, 4);
        // Skipping the decoded character keeps a decoded "$" (from "$0024") from starting a new
        // escape.
        ++i;
    }
}

// Only A–Z are folded, and only on the token side, so a keyword with an upper-case letter never
// matches.
bool TokenIs(std::wstring_view token, const char* lowerKeyword) {
    size_t len = std::strlen(lowerKeyword);
    if (token.size() != len) return false;
    for (size_t k = 0; k < len; ++k) {
        wchar_t c = token[k];
        if (c >= L'A' && c <= L'Z') c = c - L'A' + L'a';
        if (c != (wchar_t)(unsigned char)lowerKeyword[k]) return false;
    }
    return true;
}

// The first matching entry wins. Several words share a value: "string" and "bstr" both give 8, and
// "object", "idispatch" and "autocomobject" all give 9, so the flag is the only way to tell the
// last one apart.
unsigned short CommandTypeWord(std::wstring_view word, bool* isAutoComObject) {
    struct Entry {
        const char* word;
        unsigned short vt;
    };
    static const Entry table[] = {
        {"boolean", 11}, {"string", 8}, {"bstr", 8},    {"byte", 16},     {"ubyte", 17},        {"word", 2},
        {"uword", 18},   {"long", 3},   {"dword", 3},   {"ulong", 19},    {"udword", 19},       {"quad", 20},
        {"qword", 20},   {"uquad", 21}, {"uqword", 21}, {"integer", 22},  {"int", 22},          {"uinteger", 23},
        {"uint", 23},    {"date", 7},   {"object", 9},  {"idispatch", 9}, {"autocomobject", 9}, {"iunknown", 13},
        {"float", 4},    {"single", 4}, {"double", 5},  {"variant", 12},
    };
    if (isAutoComObject) *isAutoComObject = false;
    for (const Entry& e : table) {
        if (TokenIs(word, e.word)) {
            if (isAutoComObject) *isAutoComObject = std::strcmp(e.word, "autocomobject") == 0;
            return e.vt;
        }
    }
    return 0;
}
