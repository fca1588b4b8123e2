// Snippets read from documents as "Snippets.xml" holds them, and the choosers' filters.
#include "scripts/Snippets.h"

#include <expat.h>
#include <gtest/gtest.h>

#include <cstring>

#include <string>
#include <vector>

namespace {

std::vector<Snippet> parse(const std::string& document, SnippetParse expect = SnippetParse::Loaded) {
    std::vector<Snippet> out;
    SnippetParseError error;
    EXPECT_EQ(ParseSnippets(document, out, error), expect) << std::string(error.text.begin(), error.text.end());
    return out;
}

SnippetParseError parseError(const std::string& document) {
    std::vector<Snippet> out{Snippet{L"old", L"", L"", L""}};
    SnippetParseError error;
    EXPECT_EQ(ParseSnippets(document, out, error), SnippetParse::Malformed);
    EXPECT_TRUE(out.empty());
    return error;
}

std::string snippet(const std::string& title, const std::string& language, const std::string& ui,
                    const std::string& code) {
    return "<snippet><title>" + title + "</title><language>" + language + "</language><ui>" + ui + "</ui><code>" +
           code + "</code></snippet>\n";
}

const std::string Fixture =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
    "<Snippets>\r\n"
    "  <entry><title>Start transaction</title><language>PowerShell</language><ui>SAPGUI</ui>"
    "<code>$session.StartTransaction(\"SE80\")\r\n</code></entry>\r\n"
    "  <entry><ui>SAPGUI, Web</ui><title>Größe &amp; Maß</title><language>VBScript</language>"
    "<code>If a &lt; b Then &#x20AC; &quot;x&quot;\r\n  End If</code><note>ignored</note></entry>\r\n"
    "  <!-- a comment repeats the snippet before it -->\r\n"
    "  <other><title>Read cell</title><code><![CDATA[If a < b && c > d Then]]></code></other>\r\n"
    "  <entry><title>first</title><title>second</title><language>PowerShell, Python</language><ui>All</ui>"
    "<code>keep <b>bold</b> text<!-- not this --></code></entry>\r\n"
    "</Snippets>\r\n";

TEST(Snippets, OneSnippetPerChildNodeOfTheRootInFileOrder) {
    const auto list = parse(Fixture);
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list[0].Title, L"Start transaction");
    EXPECT_EQ(list[0].Language, L"PowerShell");
    EXPECT_EQ(list[0].Ui, L"SAPGUI");
    // CR LF arrives as LF.
    EXPECT_EQ(list[0].Code, L"$session.StartTransaction(\"SE80\")\n");
    // Entities and character references resolved, non-ASCII kept, unknown children ignored.
    EXPECT_EQ(list[1].Title, L"Größe & Maß");
    EXPECT_EQ(list[1].Code, L"If a < b Then € \"x\"\n  End If");
    EXPECT_EQ(list[1].Ui, L"SAPGUI, Web");
    // The comment between two snippets yields a copy of the one before it.
    EXPECT_EQ(list[2].Title, list[1].Title);
    EXPECT_EQ(list[2].Code, list[1].Code);
    // Any element name; missing children keep the texts of the snippet before; CDATA is code.
    EXPECT_EQ(list[3].Title, L"Read cell");
    EXPECT_EQ(list[3].Language, L"VBScript");
    EXPECT_EQ(list[3].Ui, L"SAPGUI, Web");
    EXPECT_EQ(list[3].Code, L"If a < b && c > d Then");
    // The later of two equal names wins; nested elements and comments add nothing.
    EXPECT_EQ(list[4].Title, L"second");
    EXPECT_EQ(list[4].Code, L"keep  text");
}

// Entities that stand for far more text than the file holds: exponential
// ("eight levels of ten") and quadratic blow-ups end as a parse error within
// expat's limits, at once; modest entities are still expanded.
TEST(Snippets, EntityExpansionIsHeldWithinLimits) {
    // Level 0 is ten characters, each further level ten references to the one before.
    auto levels = [](int count) {
        std::string d = "<?xml version=\"1.0\"?>\n<!DOCTYPE r [\n<!ENTITY e0 \"aaaaaaaaaa\">\n";
        for (int i = 1; i <= count; ++i) {
            d += "<!ENTITY e" + std::to_string(i) + " \"";
            for (int k = 0; k < 10; ++k) d += "&e" + std::to_string(i - 1) + ";";
            d += "\">\n";
        }
        return d + "]>\n<r><s><code>&e" + std::to_string(count) + ";</code></s></r>\n";
    };
    const auto modest = parse(levels(3));
    ASSERT_EQ(modest.size(), 1u);
    EXPECT_EQ(modest[0].Code, std::wstring(10000, L'a'));

    std::string quadratic = "<!DOCTYPE r [<!ENTITY k \"" + std::string(10000, 'k') + "\">]><r><s><code>";
    for (int i = 0; i < 2000; ++i) quadratic += "&k;";
    quadratic += "</code></s></r>";
    const struct {
        const char* what;
        std::string document;
    } cases[] = {{"ten million characters from six levels", levels(6)},
                 {"twenty million characters from one entity", quadratic},
                 {"a thousand million characters from eight levels", levels(8)}};
    const char* const breach = XML_ErrorString(XML_ERROR_AMPLIFICATION_LIMIT_BREACH);
    ASSERT_NE(breach, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const SnippetParseError error = parseError(c.document);
        ASSERT_EQ(error.text, std::wstring(breach, breach + std::strlen(breach)));
        EXPECT_GE(error.line, 1u);
    }
    EXPECT_LT(levels(8).size(), 600u);
}

std::string repeated(const std::string& piece, int count) {
    std::string text;
    text.reserve(piece.size() * static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) text += piece;
    return text;
}

// Files whose text multiplies far beyond themselves, below expat's own
// thresholds: entities that expand ninety times, and a long code copied into
// every later node that lacks one (comments and empty elements). They end with
// the parser's words for it, long before their text is built.
TEST(Snippets, FilesThatMultiplyTheirTextAreRefused) {
    const std::string longCode = "<r><s><title>t</title><code>" + std::string(32 * 1024, 'c') + "</code></s>";
    const struct {
        const char* what;
        std::string document;
    } cases[] = {
        {"entities ninety times the file", "<!DOCTYPE r [<!ENTITY k \"" + std::string(270, 'k') + "\">]><r><s><code>" +
                                               repeated("&k;", 20000) + "</code></s></r>"},
        {"a long code copied by comments", longCode + repeated("<!---->", 1000) + "</r>"},
        {"a long code copied by empty nodes", longCode + repeated("<a/>", 1000) + "</r>"},
        {"two hundred thousand empty nodes", "<r>" + repeated("<a/>", 200000) + "</r>"},
    };
    const char* const breach = XML_ErrorString(XML_ERROR_AMPLIFICATION_LIMIT_BREACH);
    ASSERT_NE(breach, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const SnippetParseError error = parseError(c.document);
        EXPECT_EQ(error.text, std::wstring(breach, breach + std::strlen(breach)));
        EXPECT_EQ(error.line, 1u);
        EXPECT_GE(error.column, 1u);
    }
}

// A few ordinary entities, predefined and internal, in a file of some megabytes.
TEST(Snippets, OrdinaryEntitiesInALargeFileLoad) {
    const std::string entry = "<s><title>&co; &amp; sons</title><language>VBScript</language><ui>SAPGUI</ui>"
                              "<code>&head;If a &lt; b Then &#x20AC;\n" +
                              std::string(64, 'x') + "</code></s>\n";
    const std::string document = "<!DOCTYPE r [\n<!ENTITY co \"ACME Corporation\">\n"
                                 "<!ENTITY head \"' written by &co; for SAP GUI&#10;\">\n]>\n<r>\n" +
                                 repeated(entry, 20000) + "</r>\n";
    ASSERT_GT(document.size(), 3u << 20);
    const auto list = parse(document);
    ASSERT_EQ(list.size(), 20000u);
    EXPECT_EQ(list.back().Title, L"ACME Corporation & sons");
    EXPECT_EQ(list.back().Code,
              L"' written by ACME Corporation for SAP GUI\nIf a < b Then \u20AC\n" + std::wstring(64, L'x'));
}

TEST(Snippets, NodesRightInsideTheRoot) {
    const auto list = parse("<r><?pi data?><a><title>T</title></a><![CDATA[x]]>text<b/></r>");
    ASSERT_EQ(list.size(), 4u);
    // Before the first snippet all four texts are empty.
    EXPECT_EQ(list[0].Title, L"");
    EXPECT_EQ(list[1].Title, L"T");
    EXPECT_EQ(list[2].Title, L"T");
    EXPECT_EQ(list[3].Title, L"T");
    EXPECT_TRUE(parse("<root/>").empty());
    // Element names are matched with regard to case.
    EXPECT_EQ(parse("<r><s><Title>x</Title><code>c</code></s></r>")[0].Title, L"");
}

TEST(Snippets, EncodingsTheDocumentDeclares) {
    // UTF-16 with a byte-order mark.
    const std::u16string text = u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><r><s><title>Größe €</title></s></r>";
    std::string utf16 = "\xFF\xFE";
    for (char16_t c : text) {
        utf16 += static_cast<char>(c & 0xFF);
        utf16 += static_cast<char>(c >> 8);
    }
    ASSERT_EQ(parse(utf16).size(), 1u);
    EXPECT_EQ(parse(utf16)[0].Title, L"Größe €");
    // An 8-bit code page of Windows.
    const std::string cp1252 = "<?xml version=\"1.0\" encoding=\"windows-1252\"?><r><s><title>Gr\xF6\xDF"
                               "e \x80</title></s></r>";
    EXPECT_EQ(parse(cp1252).at(0).Title, L"Größe €");
    const std::string latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r><s><title>\xE4</title></s></r>";
    EXPECT_EQ(parse(latin1).at(0).Title, L"ä");
    // Without a declaration: UTF-8.
    EXPECT_EQ(parse("<r><s><title>\xC3\xA4</title></s></r>").at(0).Title, L"ä");
}

// Double-byte code pages of East Asia, by the names files declare: lead bytes
// take the next byte with them, also a trail byte that looks like ASCII
// ("\x5C", "\x40"), and single bytes (half-width katakana) stand alone.
TEST(Snippets, DoubleByteEncodingsTheDocumentDeclares) {
    const struct {
        const char* encoding;
        std::string bytes;
        const wchar_t* text;
    } cases[] = {
        {"Shift_JIS", "\x93\xFA\x96\x7B\x8C\xEA\x95\x5C\xB1", L"\u65E5\u672C\u8A9E\u8868\uFF71"},
        {"GBK", "\xD6\xD0\xCE\xC4\x81\x40", L"\u4E2D\u6587\u4E02"},
        {"Big5", "\xA4\xA4\xA4\xE5\xB3\x5C", L"\u4E2D\u6587\u8A31"},
        {"EUC-KR", "\xC7\xD1\xB1\xB9\xBE\xEE", L"\uD55C\uAD6D\uC5B4"},
        {"cp932", "\x93\xFA", L"\u65E5"},
        {"Windows-31J", "\x93\xFA", L"\u65E5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.encoding);
        const std::string document = std::string("<?xml version=\"1.0\" encoding=\"") + c.encoding +
                                     "\"?>\r\n<r><s><title>" + c.bytes + "</title><code>x " + c.bytes +
                                     " \\</code></s></r>";
        const auto list = parse(document);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].Title, c.text);
        EXPECT_EQ(list[0].Code, std::wstring(L"x ") + c.text + L" \\");
    }
    // A lead byte without a trail byte its code page knows is no text.
    const SnippetParseError broken =
        parseError("<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><r><s><title>\x81\x20</title></s></r>");
    EXPECT_EQ(broken.text, L"not well-formed (invalid token)");
    // EUC-JP writes the characters of JIS X 0212 in three bytes, "\x8F" first: a code
    // page that reads two bytes at most would misread them, so the name stays unknown.
    const SnippetParseError threeBytes =
        parseError("<?xml version=\"1.0\" encoding=\"EUC-JP\"?><r><s><title>\xB0\xA1\x8F\xB0\xA1</title></s></r>");
    EXPECT_EQ(threeBytes.text, L"unknown encoding");
    EXPECT_EQ(threeBytes.line, 1u);
    EXPECT_EQ(threeBytes.column, 31u);
    // Encodings of more than two bytes a character stay unknown.
    for (const char* name : {"GB18030", "UTF-7", "cp65001", "cp54936", "EUC-JP", "euc-jp"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(parseError(std::string("<?xml version=\"1.0\" encoding=\"") + name + "\"?><r/>").text,
                  L"unknown encoding");
    }
}

TEST(Snippets, MalformedDocumentsTellWhereAndLeaveNothing) {
    const struct {
        const char* name;
        std::string document;
        const wchar_t* text;
        unsigned long line, column;
    } cases[] = {
        {"mismatched tag", "<r>\n  <s><title>x</titel></s>\n</r>", L"mismatched tag", 2, 16},
        {"truncated inside an element", "<r>\n<s><title>abc", L"no element found", 2, 14},
        {"not XML", "just text", L"syntax error", 1, 1},
        {"blanks only", "  \n ", L"no element found", 2, 2},
        {"unknown encoding", "<?xml version=\"1.0\" encoding=\"x-made-up\"?><r/>", L"unknown encoding", 1, 31},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SnippetParseError e = parseError(c.document);
        EXPECT_EQ(e.text, c.text);
        EXPECT_EQ(e.line, c.line);
        EXPECT_EQ(e.column, c.column);
    }
    std::vector<Snippet> out{Snippet{L"old", L"", L"", L""}};
    SnippetParseError error;
    EXPECT_EQ(ParseSnippets("", out, error), SnippetParse::Empty);
    EXPECT_TRUE(out.empty());
}

TEST(Snippets, TenMegabytesOfCode) {
    const std::string big(10 * 1024 * 1024, 'x');
    const auto list =
        parse("<r>" + snippet("Big", "PowerShell", "SAPGUI", big) + snippet("After", "", "", "") + "</r>");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].Code.size(), big.size());
    EXPECT_EQ(list[1].Title, L"After");
}

TEST(Snippets, ContainsIgnoresCaseAndNeverMatchesEmptyTexts) {
    EXPECT_TRUE(SnippetTextContains(L"PowerShell, Python", L"python"));
    EXPECT_TRUE(SnippetTextContains(L"JavaScript", L"Java"));
    EXPECT_FALSE(SnippetTextContains(L"", L"x"));
    EXPECT_FALSE(SnippetTextContains(L"abc", L""));
    EXPECT_FALSE(SnippetTextContains(L"", L""));
}

const std::vector<Snippet> Choosers = {
    {L"Copy cell", L"PowerShell", L"SAPGUI", L"copy cell"},
    {L"Copy", L"PowerShell", L"SAPGUI", L"copy"},
    {L"Both", L"PowerShell, Python", L"SAPGUI, Web", L"both"},
    {L"Everywhere", L"PowerShell", L"All", L"all"},
    {L"Lower all", L"VBScript", L"all", L"lower"},
    {L"Web only", L"PowerShell", L"Web", L"web"},
    {L"Web JS", L"JavaScript", L"web", L"js"},
    {L"Java all", L"Java", L"All", L"java"},
    {L"Ruby all", L"Ruby", L"All", L"ruby"},
    {L"No ui", L"PowerShell", L"", L"none"},
};

using Titles = std::vector<std::wstring>;

TEST(Snippets, RecorderChooserOffersSapGuiAndAllSnippetsOfTheLanguage) {
    EXPECT_EQ(RecorderSnippetTitles(Choosers, L"PowerShell"), (Titles{L"Copy cell", L"Copy", L"Both", L"Everywhere"}));
    EXPECT_EQ(RecorderSnippetTitles(Choosers, L"Python"), (Titles{L"Both"}));
    EXPECT_EQ(RecorderSnippetTitles(Choosers, L"VBScript"), (Titles{L"Lower all"}));
    EXPECT_EQ(RecorderSnippetTitles(Choosers, L"Java"), (Titles{L"Java all"}));
    // JScript has no snippet language.
    EXPECT_TRUE(RecorderSnippetTitles(Choosers, L"").empty());
    // A title inside an earlier snippet's title finds the earlier one.
    ASSERT_NE(FindRecorderSnippet(Choosers, L"PowerShell", L"Copy"), nullptr);
    EXPECT_EQ(FindRecorderSnippet(Choosers, L"PowerShell", L"Copy")->Code, L"copy cell");
    EXPECT_EQ(FindRecorderSnippet(Choosers, L"PowerShell", L"Web only"), nullptr);
    EXPECT_EQ(FindRecorderSnippet(Choosers, L"PowerShell", L""), nullptr);
}

TEST(Snippets, ComposerChoosers) {
    // Sorted without regard to case, exact repeats dropped, "All" and "" left out, "all" kept.
    EXPECT_EQ(SnippetUiTypes(Choosers), (Titles{L"all", L"SAPGUI", L"SAPGUI, Web", L"Web", L"web"}));
    // "All" does not count for the languages of a UI type.
    EXPECT_EQ(SnippetLanguagesForUi(Choosers, L"Web"), (Titles{L"JavaScript", L"PowerShell", L"PowerShell, Python"}));
    EXPECT_TRUE(SnippetLanguagesForUi(Choosers, L"").empty());
    // Titles: the language, and the UI type or "All" (in any case).
    EXPECT_EQ(SnippetTitlesFor(Choosers, L"Web", L"PowerShell"), (Titles{L"Both", L"Everywhere", L"Web only"}));
    EXPECT_EQ(SnippetTitlesFor(Choosers, L"Web", L"Java"), (Titles{L"Web JS", L"Java all"}));
    EXPECT_TRUE(SnippetTitlesFor(Choosers, L"Web", L"").empty());
    // An "All" snippet in a language no snippet of the UI type has is never listed for it.
    const Titles webLanguages = SnippetLanguagesForUi(Choosers, L"Web");
    for (const auto& language : webLanguages)
        for (const auto& title : SnippetTitlesFor(Choosers, L"Web", language)) EXPECT_NE(title, L"Ruby all");
    ASSERT_NE(FindComposerSnippet(Choosers, L"Web", L"PowerShell", L"Every"), nullptr);
    EXPECT_EQ(FindComposerSnippet(Choosers, L"Web", L"PowerShell", L"Every")->Code, L"all");
    EXPECT_EQ(FindComposerSnippet(Choosers, L"SAPGUI", L"PowerShell", L"Web only"), nullptr);
}

} // namespace
