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

// Builds the snippets while expat reads: depth 1 is the root element, each node
// at depth 2 one snippet, and the four named elements at depth 3 its texts.
struct Reader {
    std::vector<Snippet>* out = nullptr;
    XML_Parser parser = nullptr;
    bool outOfMemory = false;
    std::string texts[4]; // carried from one snippet to the next
    int depth = 0;
    Field field = NoField;
    std::string fieldText;

    // No exception may pass through expat: memory running out stops the parser,
    // and ParseSnippets reports it once expat has returned.
    template <typename Body>
    static void guarded(void* data, Body body) {
        auto* r = static_cast<Reader*>(data);
        if (r->outOfMemory) return;
        try {
            body(*r);
        } catch (const std::bad_alloc&) {
            r->outOfMemory = true;
            XML_StopParser(r->parser, XML_FALSE);
        }
    }

    void appendSnippet() {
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

// The code page of an encoding name that expat does not know itself: Windows
// code pages by number ("windows-1252", "cp850", "cp932"), the ISO 8859 parts,
// and the usual names of the East Asian double-byte encodings. 0 for others.
int codePageOf(const XML_Char* name) {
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
    if (byNumber) return byNumber;
    static const struct {
        const char* name;
        int codePage;
    } named[] = {
        {"shift_jis", 932},   {"shift-jis", 932}, {"sjis", 932},           {"x-sjis", 932}, {"ms_kanji", 932},
        {"windows-31j", 932}, {"gbk", 936},       {"gb2312", 936},         {"x-gbk", 936},  {"big5", 950},
        {"x-big5", 950},      {"euc-kr", 949},    {"ks_c_5601-1987", 949}, {"uhc", 949},    {"euc-jp", 20932},
    };
    for (const auto& entry : named)
        if (n == entry.name) return entry.codePage;
    return 0;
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
// code page for each pair.
int XMLCALL unknownEncoding(void*, const XML_Char* name, XML_Encoding* info) {
    const int codePage = codePageOf(name);
    CPINFO cp{};
    if (!codePage || !GetCPInfo(static_cast<UINT>(codePage), &cp) || cp.MaxCharSize > 2) return XML_STATUS_ERROR;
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
    if (!ok) {
        const XML_LChar* words = XML_ErrorString(XML_GetErrorCode(parser));
        error.text = FromUtf8(words ? words : "");
        error.line = static_cast<unsigned long>(XML_GetCurrentLineNumber(parser));
        error.column = static_cast<unsigned long>(XML_GetCurrentColumnNumber(parser)) + 1;
        out.clear();
    }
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
