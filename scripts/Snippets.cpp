#include "scripts/Snippets.h"

#include "common/Text.h"

#include <expat.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cwctype>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>

std::vector<Snippet> SnippetList;

namespace {

std::wstring lower(std::wstring s) {
    for (auto& c : s) c = static_cast<wchar_t>(std::towlower(c));
    return s;
}

enum Field { NoField = -1, TitleField, LanguageField, UiField, CodeField };

Field fieldOf(const XML_Char* name) {
    static const char* const names[] = {"title", "language", "ui", "code"};
    for (int i = 0; i < 4; ++i)
        if (std::strcmp(name, names[i]) == 0) return static_cast<Field>(i);
    return NoField;
}

// Snippet files have no reason to expand much. Once the parser has put out a
// mebibyte, entities may at most quadruple what it has read. And since every
// node copies the texts it lacks from the snippet before it, the list may take
// at most eight times the file's size in memory, or 16 MiB for a smaller file.
constexpr unsigned long long AmplifyingFrom = 1 << 20;
constexpr float MostAmplification = 4.0f;
constexpr size_t ListBytesPerFileByte = 8;
constexpr size_t ListBytesAtLeast = 16 << 20;

// Builds the snippets while expat reads: depth 1 is the root element, each node
// at depth 2 one snippet, and the four named elements at depth 3 its texts.
struct Reader {
    std::vector<Snippet>* out = nullptr;
    XML_Parser parser = nullptr;
    bool outOfMemory = false;
    size_t listBytes = 0; // what the snippets of `out` take, roughly
    size_t mostListBytes = 0;
    bool tooMuch = false; // the list would pass mostListBytes
    SnippetParseError where;
    std::string texts[4]; // carried from one snippet to the next
    int depth = 0;
    Field field = NoField;
    std::string fieldText;

    // No exception may pass through expat: memory running out stops the parser,
    // and ParseSnippets reports it once expat has returned.
    template <typename Body>
    static void guarded(void* data, Body body) {
        auto* r = static_cast<Reader*>(data);
        if (r->outOfMemory || r->tooMuch) return;
        try {
            body(*r);
        } catch (const std::bad_alloc&) {
            r->outOfMemory = true;
            XML_StopParser(r->parser, XML_FALSE);
        }
    }

    void appendSnippet() {
        // Twice the record, for the room the list keeps in reserve; each UTF-8 byte
        // at most one wide character.
        size_t bytes = 2 * sizeof(Snippet);
        for (const auto& t : texts) bytes += t.size() * sizeof(wchar_t);
        if (bytes > mostListBytes - listBytes) {
            tooMuch = true;
            where.line = static_cast<unsigned long>(XML_GetCurrentLineNumber(parser));
            where.column = static_cast<unsigned long>(XML_GetCurrentColumnNumber(parser)) + 1;
            XML_StopParser(parser, XML_FALSE);
            return;
        }
        listBytes += bytes;
        out->push_back(Snippet{FromUtf8(texts[TitleField]), FromUtf8(texts[LanguageField]), FromUtf8(texts[UiField]),
                               FromUtf8(texts[CodeField])});
    }

    static void XMLCALL start(void* data, const XML_Char* name, const XML_Char**) {
        auto* r = static_cast<Reader*>(data);
        ++r->depth;
        if (r->depth == 3) {
            r->field = fieldOf(name);
            r->fieldText.clear();
        }
    }
    static void XMLCALL end(void* data, const XML_Char*) {
        guarded(data, [](Reader& r) {
            if (r.depth == 3 && r.field != NoField) {
                r.texts[r.field] = std::move(r.fieldText); // a later element of one name wins
                r.field = NoField;
            } else if (r.depth == 2) {
                r.appendSnippet();
            }
        });
        --static_cast<Reader*>(data)->depth;
    }
    // Only the element's own text: nothing from elements nested deeper.
    static void XMLCALL text(void* data, const XML_Char* s, int len) {
        guarded(data, [s, len](Reader& r) {
            if (r.depth == 3 && r.field != NoField) r.fieldText.append(s, static_cast<size_t>(len));
        });
    }
    // Comments, processing instructions and CDATA sections right inside the root
    // are nodes of their own and so repeat the snippet before them.
    static void XMLCALL comment(void* data, const XML_Char*) {
        guarded(data, [](Reader& r) {
            if (r.depth == 1) r.appendSnippet();
        });
    }
    static void XMLCALL instruction(void* data, const XML_Char*, const XML_Char*) { comment(data, nullptr); }
    static void XMLCALL cdataStart(void* data) { comment(data, nullptr); }
};

struct NamedCodePage {
    int number = 0;       // 0: none
    unsigned longest = 1; // bytes of the encoding's longest character
};

// The code page of an encoding name that expat does not know itself: Windows
// code pages by number ("windows-1252", "cp850", "cp932"), the ISO 8859 parts,
// and the usual names of the East Asian encodings. Number 0 for others.
NamedCodePage codePageOf(const XML_Char* name) {
    std::string n(name);
    for (auto& c : n) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto number = [&](size_t from) -> int {
        if (from >= n.size()) return 0;
        char* end = nullptr;
        long v = std::strtol(n.c_str() + from, &end, 10);
        return (*end == '\0' && v > 0 && v < 65536) ? static_cast<int>(v) : 0;
    };
    int byNumber = 0;
    if (n.rfind("windows-", 0) == 0) byNumber = number(8);
    if (n.rfind("cp", 0) == 0) byNumber = number(2);
    if (n.rfind("iso-8859-", 0) == 0) {
        int part = number(9);
        byNumber = part ? 28590 + part : 0;
    }
    if (byNumber) return NamedCodePage{byNumber, 1};
    // EUC-JP writes the characters of JIS X 0212 in three bytes.
    static const struct {
        const char* name;
        NamedCodePage codePage;
    } named[] = {
        {"shift_jis", {932, 2}},      {"shift-jis", {932, 2}},   {"sjis", {932, 2}},     {"x-sjis", {932, 2}},
        {"ms_kanji", {932, 2}},       {"windows-31j", {932, 2}}, {"gbk", {936, 2}},      {"gb2312", {936, 2}},
        {"x-gbk", {936, 2}},          {"big5", {950, 2}},        {"x-big5", {950, 2}},   {"euc-kr", {949, 2}},
        {"ks_c_5601-1987", {949, 2}}, {"uhc", {949, 2}},         {"euc-jp", {20932, 3}},
    };
    for (const auto& entry : named)
        if (n == entry.name) return entry.codePage;
    return NamedCodePage{};
}

// The character of one lead byte and its trail byte, or -1 for a pair the code
// page does not define. `data` carries the code page.
int XMLCALL convertPair(void* data, const char* bytes) {
    const auto codePage = static_cast<UINT>(reinterpret_cast<uintptr_t>(data));
    wchar_t wc[2] = {};
    if (MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes, 2, wc, 2) != 1) return -1;
    return wc[0];
}

// Encodings of Windows code pages with one or two bytes a character: the byte
// table says which bytes stand alone and which lead a pair, and expat asks the
// code page for each pair. A code page whose characters are shorter than the
// named encoding's longest would misread those (Windows' 20932 reads the first
// byte of EUC-JP's three as a character of its own): such a name stays unknown.
int XMLCALL unknownEncoding(void*, const XML_Char* name, XML_Encoding* info) {
    const NamedCodePage named = codePageOf(name);
    const int codePage = named.number;
    CPINFO cp{};
    if (!codePage || !GetCPInfo(static_cast<UINT>(codePage), &cp) || cp.MaxCharSize > 2 ||
        cp.MaxCharSize < named.longest)
        return XML_STATUS_ERROR;
    bool lead[256] = {};
    for (int i = 0; i + 1 < MAX_LEADBYTES && cp.LeadByte[i]; i += 2)
        for (int b = cp.LeadByte[i]; b <= cp.LeadByte[i + 1]; ++b) lead[b] = true;
    if (cp.MaxCharSize == 2 && std::none_of(std::begin(lead), std::end(lead), [](bool l) { return l; }))
        return XML_STATUS_ERROR; // two bytes a character, but no lead bytes to tell them by
    for (int b = 0; b < 256; ++b) {
        char byte = static_cast<char>(b);
        wchar_t wc = 0;
        if (lead[b])
            info->map[b] = -2;
        else if (MultiByteToWideChar(static_cast<UINT>(codePage), MB_ERR_INVALID_CHARS, &byte, 1, &wc, 1) == 1)
            info->map[b] = wc;
        else
            info->map[b] = -1;
    }
    info->data = reinterpret_cast<void*>(static_cast<uintptr_t>(codePage));
    info->convert = cp.MaxCharSize == 2 ? convertPair : nullptr;
    info->release = nullptr;
    return XML_STATUS_OK;
}

std::vector<std::wstring> sortedUnique(std::vector<std::wstring> texts, const wchar_t* skip) {
    std::stable_sort(texts.begin(), texts.end(),
                     [](const std::wstring& a, const std::wstring& b) { return lower(a) < lower(b); });
    std::vector<std::wstring> result;
    std::wstring last;
    for (auto& t : texts) {
        if (t == last || (skip && t == skip)) continue;
        result.push_back(t);
        last = t;
    }
    return result;
}

bool forSapGui(const Snippet& s) { return SnippetTextContains(s.Ui, L"SAPGUI") || SnippetTextContains(s.Ui, L"All"); }

bool forUi(const Snippet& s, const std::wstring& ui) {
    return SnippetTextContains(s.Ui, ui) || SnippetTextContains(s.Ui, L"All");
}

} // namespace

SnippetParse ParseSnippets(const std::string& document, std::vector<Snippet>& out, SnippetParseError& error) {
    out.clear();
    if (document.empty()) return SnippetParse::Empty;
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (!parser) {
        error = SnippetParseError{L"out of memory", 0, 0};
        return SnippetParse::Malformed;
    }
    Reader reader;
    reader.out = &out;
    reader.parser = parser;
    XML_SetUserData(parser, &reader);
    XML_SetElementHandler(parser, Reader::start, Reader::end);
    XML_SetCharacterDataHandler(parser, Reader::text);
    XML_SetCommentHandler(parser, Reader::comment);
    XML_SetProcessingInstructionHandler(parser, Reader::instruction);
    XML_SetStartCdataSectionHandler(parser, Reader::cdataStart);
    XML_SetUnknownEncodingHandler(parser, unknownEncoding, nullptr);
    XML_SetBillionLaughsAttackProtectionActivationThreshold(parser, AmplifyingFrom);
    XML_SetBillionLaughsAttackProtectionMaximumAmplification(parser, MostAmplification);
    reader.mostListBytes = document.size() > SIZE_MAX / ListBytesPerFileByte
                               ? SIZE_MAX
                               : std::max(ListBytesAtLeast, document.size() * ListBytesPerFileByte);
    // Fed in pieces: expat takes an int length.
    const size_t piece = 1 << 20;
    bool ok = true;
    for (size_t at = 0; ok && at < document.size(); at += piece) {
        const size_t n = std::min(piece, document.size() - at);
        ok = XML_Parse(parser, document.data() + at, static_cast<int>(n), XML_FALSE) == XML_STATUS_OK;
    }
    if (ok) ok = XML_Parse(parser, nullptr, 0, XML_TRUE) == XML_STATUS_OK;
    const bool outOfMemory = reader.outOfMemory || (!ok && XML_GetErrorCode(parser) == XML_ERROR_NO_MEMORY);
    if (outOfMemory) {
        XML_ParserFree(parser);
        std::vector<Snippet>().swap(out);
        throw std::bad_alloc();
    }
    if (reader.tooMuch) {
        // The list outgrew its room: the parser's words for text that multiplies.
        const XML_LChar* words = XML_ErrorString(XML_ERROR_AMPLIFICATION_LIMIT_BREACH);
        error = reader.where;
        error.text = FromUtf8(words ? words : "");
    } else if (!ok) {
        const XML_LChar* words = XML_ErrorString(XML_GetErrorCode(parser));
        error.text = FromUtf8(words ? words : "");
        error.line = static_cast<unsigned long>(XML_GetCurrentLineNumber(parser));
        error.column = static_cast<unsigned long>(XML_GetCurrentColumnNumber(parser)) + 1;
    }
    ok = ok && !reader.tooMuch;
    if (!ok) std::vector<Snippet>().swap(out);
    XML_ParserFree(parser);
    return ok ? SnippetParse::Loaded : SnippetParse::Malformed;
}

bool SnippetTextContains(const std::wstring& a, const std::wstring& b) {
    if (a.empty() || b.empty()) return false;
    return lower(a).find(lower(b)) != std::wstring::npos;
}

std::vector<std::wstring> RecorderSnippetTitles(const std::vector<Snippet>& list, const std::wstring& snippetLanguage) {
    std::vector<std::wstring> titles;
    for (const auto& s : list)
        if (SnippetTextContains(s.Language, snippetLanguage) && forSapGui(s)) titles.push_back(s.Title);
    return titles;
}

const Snippet* FindRecorderSnippet(const std::vector<Snippet>& list, const std::wstring& snippetLanguage,
                                   const std::wstring& title) {
    for (const auto& s : list)
        if (SnippetTextContains(s.Language, snippetLanguage) && SnippetTextContains(s.Title, title) && forSapGui(s))
            return &s;
    return nullptr;
}

std::vector<std::wstring> SnippetUiTypes(const std::vector<Snippet>& list) {
    std::vector<std::wstring> uis;
    for (const auto& s : list) uis.push_back(s.Ui);
    return sortedUnique(std::move(uis), L"All");
}

std::vector<std::wstring> SnippetLanguagesForUi(const std::vector<Snippet>& list, const std::wstring& ui) {
    std::vector<std::wstring> languages;
    for (const auto& s : list)
        if (SnippetTextContains(s.Ui, ui)) languages.push_back(s.Language);
    return sortedUnique(std::move(languages), nullptr);
}

std::vector<std::wstring> SnippetTitlesFor(const std::vector<Snippet>& list, const std::wstring& ui,
                                           const std::wstring& language) {
    std::vector<std::wstring> titles;
    for (const auto& s : list)
        if (SnippetTextContains(s.Language, language) && forUi(s, ui)) titles.push_back(s.Title);
    return titles;
}

const Snippet* FindComposerSnippet(const std::vector<Snippet>& list, const std::wstring& ui,
                                   const std::wstring& language, const std::wstring& title) {
    for (const auto& s : list)
        if (SnippetTextContains(s.Language, language) && SnippetTextContains(s.Title, title) && forUi(s, ui)) return &s;
    return nullptr;
}
