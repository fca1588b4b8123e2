// Portable core of the command-string language: tokenizer, number tokens,
// escapes and modifier words. No COM here, so it is tested on its own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// "(", ")", ",", "\", "'", "=" and the blank.
extern const wchar_t CommandDelimiters[];

struct CommandSubCallTokens {
    int TokenCount = 0;
    int OpenParens = 0;
    int CloseParens = 0;
    // Views into the command text; a quoted token keeps its quotes.
    std::wstring_view Token[200];
};

// One entry per sub-call; lives only while a command is parsed.
struct CommandTokens {
    int SubCallCount = 0;
    std::vector<CommandSubCallTokens> SubCalls;                      // grows on demand, reused between commands
    CommandSubCallTokens& SubCall(int n) { return SubCalls[n - 1]; } // 1-based
    const CommandSubCallTokens& SubCall(int n) const { return SubCalls[n - 1]; }
};

// Cuts the command into sub-calls and tokens. Returns the number of sub-calls
// (1 to 64), 0 for a syntax error. The views stay valid while the command does.
int AutoCom_TokenizeCommand(std::wstring_view command, const wchar_t* delimiters, CommandTokens& tokens);

// A number token's value.
struct CommandNumber {
    enum Kind { I1, I2, I4, I8, R8 } kind = I4;
    int64_t integer = 0;
    double real = 0.0;
};
// True when the token is a number (digits, a leading sign, one "."). A digit
// string that does not fit into 64 bits counts as no number.
bool ParseCommandNumber(std::wstring_view token, CommandNumber& out);

// "$hhhh" escapes of a quoted text, rewritten in place.
void AutoCom_DecodeEscapes(std::wstring& text);

// Case-insensitive ASCII comparison of a token with a lower-case keyword.
bool TokenIs(std::wstring_view token, const char* lowerKeyword);

// VARTYPE of a type word after "as", 0 when it is none. isAutoComObject is set
// for "autocomobject".
unsigned short CommandTypeWord(std::wstring_view word, bool* isAutoComObject);
