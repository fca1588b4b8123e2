// The command-string tokenizer, numbers and escapes, without COM.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "autocom/CommandTokenizer.h"

namespace {

// Joins a sub-call's tokens with "|" so that a whole sub-call compares against one string from the
// table.
std::wstring Joined(const CommandSubCallTokens& s) {
    std::wstring out;
    for (int i = 0; i < s.TokenCount; ++i) {
        if (i) out += L"|";
        out += s.Token[i];
    }
    return out;
}

struct TokenCase {
    const wchar_t* command;
    int subCalls;            // 0: syntax error
    const wchar_t* first;    // tokens of sub-call 1
    const wchar_t* lastCall; // tokens of the last sub-call (null: same as first)
};

// In the rows, quoted text stays one token with its quotes, even with blanks, commas or "\"
// inside. Blanks around tokens are dropped. An empty command, a leading or trailing "\", a
// sub-call after an assignment, a second "=", and doubled or nested parentheses give 0.
const TokenCase kTokenCases[] = {
    {L"Children(3 As Long)", 1, L"Children|(|3|As|Long|)", nullptr},
    {L"Children()", 1, L"Children|(|)", nullptr},
    {L"GetScriptingEngine()\\Children(0 As Long)", 2, L"GetScriptingEngine|(|)", L"Children|(|0|As|Long|)"},
    {L"A\\B\\C", 3, L"A", L"C"},
    {L"Name (1)", 1, L"Name|(|1|)", nullptr},
    {L"Name('a b, c')", 1, L"Name|(|'a b, c'|)", nullptr},
    {L"Name('')", 1, L"Name|(|''|)", nullptr},
    {L"Name = 5", 1, L"Name|=|5", nullptr},
    {L"Name(2) = 5", 1, L"Name|(|2|)|=|5", nullptr},
    {L"  Name  ", 1, L"Name", nullptr},
    {L"Name(1,2)", 1, L"Name|(|1|,|2|)", nullptr},
    {L"A('x\\y')\\B", 2, L"A|(|'x\\y'|)", L"B"},
    // syntax errors
    {L"", 0, nullptr, nullptr},
    {L"   ", 0, nullptr, nullptr},
    {L"\\A", 0, nullptr, nullptr},
    {L"A\\", 0, nullptr, nullptr},
    {L"A = 1\\B", 0, nullptr, nullptr},
    {L"A = 1 = 2", 0, nullptr, nullptr},
    {L"Name('abc", 0, nullptr, nullptr},
    {L"Name)", 0, nullptr, nullptr},
    {L"Name(", 0, nullptr, nullptr},
    {L"Name()()", 0, nullptr, nullptr},
    {L"Name((1))", 0, nullptr, nullptr},
    {L"A(\\B)", 0, nullptr, nullptr},
};

TEST(Tokenizer, Table) {
    for (const TokenCase& c : kTokenCases) {
        SCOPED_TRACE(testing::Message() << "command: " << testing::PrintToString(std::wstring(c.command)));
        CommandTokens tokens;
        // Returns the number of sub-calls, or 0 on a syntax error. SubCall is counted from 1, so
        // SubCall(n) is the last.
        int n = AutoCom_TokenizeCommand(c.command, CommandDelimiters, tokens);
        EXPECT_EQ(n, c.subCalls);
        if (n && c.first) {
            EXPECT_EQ(Joined(tokens.SubCall(1)), c.first);
            // A one-sub-call row compares the same sub-call twice, against `first` both times.
            EXPECT_EQ(Joined(tokens.SubCall(n)), c.lastCall ? c.lastCall : c.first);
        }
    }
}

TEST(Tokenizer, SubCallLimitIsAnErrorNotACut) {
    std::wstring cmd = L"A";
    // "A" plus 63 "\A" makes 64 sub-calls, which are accepted. The 65th makes the whole command an
    // error rather than being dropped.
    for (int i = 1; i < 64; ++i) cmd += L"\\A";
    CommandTokens tokens;
    EXPECT_EQ(AutoCom_TokenizeCommand(cmd, CommandDelimiters, tokens), 64);
    cmd += L"\\A";
    EXPECT_EQ(AutoCom_TokenizeCommand(cmd, CommandDelimiters, tokens), 0);
}

TEST(Tokenizer, SubCallIsCutAtTwoHundredTokens) {
    // Name + "(" + 99 x (value ",") fills 200 tokens exactly: the rest is not read.
    std::wstring cmd = L"Name(";
    for (int i = 0; i < 99; ++i) cmd += L"1,";
    std::wstring balanced = cmd + L"1)";
    CommandTokens tokens;
    EXPECT_EQ(AutoCom_TokenizeCommand(balanced, CommandDelimiters, tokens), 0); // cut before ")"
    // One value less: ")" is the 200th token and still counts.
    std::wstring shorter = L"Name(";
    for (int i = 0; i < 98; ++i) shorter += L"1,";
    shorter += L"1)";
    // Here "Name" and "(" make 2 tokens, 98 × ("1", ",") make 196 more, and "1" and ")" bring the
    // count to exactly 200.
    ASSERT_EQ(AutoCom_TokenizeCommand(shorter, CommandDelimiters, tokens), 1);
    EXPECT_EQ(tokens.SubCall(1).TokenCount, 200);
    // The cut also stops a following "\": nothing after token 200 counts.
    std::wstring cut = L"A";
    // "A" and 199 "x" fill 200 tokens, so the "\B\C" after them is never read.
    for (int i = 0; i < 199; ++i) cut += L" x";
    cut += L"\\B\\C";
    ASSERT_EQ(AutoCom_TokenizeCommand(cut, CommandDelimiters, tokens), 1);
    EXPECT_EQ(tokens.SubCall(1).TokenCount, 200);
}

struct NumberCase {
    const wchar_t* token;
    bool isNumber;
    CommandNumber::Kind kind;
    long long integer;
    double real;
};

// Per the rows, a nonzero integer takes the narrowest kind that holds it (127 and -128 are I1, 128
// is I2, -32769 is I4, 2147483648 is I8). Zero, "-0" and a lone sign give I4 with value 0, and a
// lone "." gives R8 0. Exponents, hex, trailing signs or letters, a second point and values beyond
// 64 bits are not numbers.
const NumberCase kNumberCases[] = {
    {L"-5", true, CommandNumber::I1, -5, 0},
    {L"127", true, CommandNumber::I1, 127, 0},
    {L"-128", true, CommandNumber::I1, -128, 0},
    {L"128", true, CommandNumber::I2, 128, 0},
    {L"200", true, CommandNumber::I2, 200, 0},
    {L"40000", true, CommandNumber::I4, 40000, 0},
    {L"-32769", true, CommandNumber::I4, -32769, 0},
    {L"0", true, CommandNumber::I4, 0, 0},
    {L"-0", true, CommandNumber::I4, 0, 0},
    {L"+7", true, CommandNumber::I1, 7, 0},
    {L"2147483648", true, CommandNumber::I8, 2147483648LL, 0},
    {L"-2147483648", true, CommandNumber::I4, -2147483648LL, 0},
    {L"9223372036854775807", true, CommandNumber::I8, 9223372036854775807LL, 0},
    {L"-9223372036854775808", true, CommandNumber::I8, (-9223372036854775807LL - 1), 0},
    {L"9223372036854775808", false, CommandNumber::I4, 0, 0}, // beyond 64 bits
    {L"99999999999999999999999", false, CommandNumber::I4, 0, 0},
    {L"1.5", true, CommandNumber::R8, 0, 1.5},
    {L"-.25", true, CommandNumber::R8, 0, -0.25},
    {L"5.", true, CommandNumber::R8, 0, 5.0},
    {L"+", true, CommandNumber::I4, 0, 0},
    {L"-", true, CommandNumber::I4, 0, 0},
    {L".", true, CommandNumber::R8, 0, 0.0},
    {L"1.2.3", false, CommandNumber::I4, 0, 0},
    {L"5-", false, CommandNumber::I4, 0, 0},
    {L"1e5", false, CommandNumber::I4, 0, 0},
    {L"0x10", false, CommandNumber::I4, 0, 0},
    {L"12a", false, CommandNumber::I4, 0, 0},
};

TEST(Tokenizer, Numbers) {
    for (const NumberCase& c : kNumberCases) {
        SCOPED_TRACE(testing::Message() << "token: " << testing::PrintToString(std::wstring(c.token)));
        CommandNumber n;
        // The value fields are checked only for tokens that parse as numbers.
        ASSERT_EQ(ParseCommandNumber(c.token, n), c.isNumber);
        if (!c.isNumber) continue;
        EXPECT_EQ(n.kind, c.kind);
        // R8 values compare within a few ULPs, integers exactly.
        if (c.kind == CommandNumber::R8)
            EXPECT_DOUBLE_EQ(n.real, c.real);
        else
            EXPECT_EQ(n.integer, c.integer);
    }
}

// Decimals beyond the range of a double convert as a string-to-double
// conversion does: to zero, to infinity or to the nearest value, sign kept.
TEST(Tokenizer, DecimalsBeyondDoubleRange) {
    // The runs of zeros push a digit past the double range: 1e-401 underflows to 0 and 1e400
    // overflows to infinity. 3e-324 lies above half of denorm_min (about 2.47e-324), so it rounds
    // up to denorm_min, while 2e-324 lies below and rounds to 0.
    const std::wstring z400(400, L'0'), z320(320, L'0'), z323(323, L'0');
    const struct {
        std::wstring token;
        double value;
    } cases[] = {
        {L"0." + z400 + L"1", 0.0},
        {L"-0." + z400 + L"1", -0.0},
        {L"." + z400 + L"1", 0.0},
        {L"1" + z400 + L".0", HUGE_VAL},
        {L"+1" + z400 + L".", HUGE_VAL},
        {L"-1" + z400 + L".0", -HUGE_VAL},
        {L"0." + z320 + L"1", 1e-321},                                    // a subnormal
        {L"0." + z323 + L"3", std::numeric_limits<double>::denorm_min()}, // nearer to it than to 0
        {L"-0." + z323 + L"2", -0.0},                                     // nearer to 0
        {L"0." + z400, 0.0},
    };
    for (const auto& c : cases) {
        // Only the size and the first 12 characters are printed, since the tokens run past 400
        // characters.
        SCOPED_TRACE(testing::Message() << "token of " << c.token.size()
                                        << " characters: " << testing::PrintToString(c.token.substr(0, 12)));
        CommandNumber n;
        ASSERT_TRUE(ParseCommandNumber(c.token, n));
        EXPECT_EQ(n.kind, CommandNumber::R8);
        EXPECT_EQ(n.real, c.value);
        // 0.0 and -0.0 compare equal, so the sign is checked on its own.
        EXPECT_EQ(std::signbit(n.real), std::signbit(c.value));
    }
}

TEST(Tokenizer, Escapes) {
    // A "$" followed by four hex digits becomes one character, of which only the low byte counts.
    // Fewer digits followed by other text are kept as typed, but an escape cut off by the end of
    // the text is dropped.
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"it$0027s", L"it's"},
        {L"$0127", L"'"},   // only the low byte counts
        {L"$12x", L"$12x"}, // not four hex digits: kept
        {L"ab$12", L"ab"},  // text ends inside the escape
        {L"ab$", L"ab"},
        {L"$$0041", L"$A"}, // the first "$" is kept, the second decodes
        {L"$00e9t$00E9", L"\u00e9t\u00e9"},
        {L"a$0000b", std::wstring(L"a") + L'\0' + L"b"}, // the NUL ends the BSTR later
        {L"no escapes", L"no escapes"},
    };
    for (const auto& c : cases) {
        std::wstring text = c.first;
        // Decodes in place.
        AutoCom_DecodeEscapes(text);
        EXPECT_EQ(text, c.second) << testing::PrintToString(c.first);
    }
}

TEST(Tokenizer, TypeWordsIgnoreCase) {
    bool acom = false;
    // Matching ignores case and needs the whole word, so "longs" gives 0. The flag is set for
    // AutoComObject and cleared for IDispatch, though both give 9, and it may be null.
    EXPECT_EQ(CommandTypeWord(L"LONG", &acom), 3);
    EXPECT_EQ(CommandTypeWord(L"AutoComObject", &acom), 9);
    EXPECT_TRUE(acom);
    EXPECT_EQ(CommandTypeWord(L"IDispatch", &acom), 9);
    EXPECT_FALSE(acom);
    EXPECT_EQ(CommandTypeWord(L"uqword", nullptr), 21);
    EXPECT_EQ(CommandTypeWord(L"longs", nullptr), 0);
}

} // namespace
