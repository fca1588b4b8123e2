// Snippets: named pieces of script code from "Snippets.xml", and the filters
// that the recorder's and the composer's choosers apply to them.
#pragma once

#include <string>
#include <vector>

struct Snippet {
    std::wstring Title;
    std::wstring Language; // e.g. "PowerShell", "VBScript", "Java"
    std::wstring Ui;       // holds "SAPGUI", "All" or another word such as "Web"
    std::wstring Code;
};

// The process-wide list, in file order; filled once at start-up.
extern std::vector<Snippet> SnippetList;

struct SnippetParseError {
    std::wstring text; // the XML parser's words
    unsigned long line = 0;
    unsigned long column = 0; // counted from 1
};

enum class SnippetParse { Loaded, Empty, Malformed };

// Reads a snippets document (in the encoding it declares, UTF-8 by default).
// Every child node of the root element gives one snippet; a node lacking one of
// "title", "language", "ui", "code" keeps that text of the snippet before it.
// Loaded and Empty leave the snippets in `out`; Malformed leaves `out` empty
// and fills `error`. Text that multiplies far beyond the file, by entities or by
// nodes copying the texts before them, is Malformed with the parser's words for
// it. Throws std::bad_alloc, with `out` empty, when memory runs out.
SnippetParse ParseSnippets(const std::string& document, std::vector<Snippet>& out, SnippetParseError& error);

// "A contains B": B occurs in A, compared without regard to case; nothing
// contains an empty B and an empty A contains nothing.
bool SnippetTextContains(const std::wstring& a, const std::wstring& b);

// The titles of the recorder's chooser: snippets of `snippetLanguage` meant for
// SAP GUI ("SAPGUI" or "All" in their ui), in list order.
std::vector<std::wstring> RecorderSnippetTitles(const std::vector<Snippet>& list, const std::wstring& snippetLanguage);
// The first snippet the recorder's chooser means by `title`; nullptr for none.
const Snippet* FindRecorderSnippet(const std::vector<Snippet>& list, const std::wstring& snippetLanguage,
                                   const std::wstring& title);

// The composer's UI types: sorted without regard to case, without repeats,
// without "" and without "All".
std::vector<std::wstring> SnippetUiTypes(const std::vector<Snippet>& list);
// The languages of the snippets whose ui contains `ui`, sorted, without repeats.
std::vector<std::wstring> SnippetLanguagesForUi(const std::vector<Snippet>& list, const std::wstring& ui);
// The titles of the snippets of `language` whose ui contains `ui` or "All", in list order.
std::vector<std::wstring> SnippetTitlesFor(const std::vector<Snippet>& list, const std::wstring& ui,
                                           const std::wstring& language);
// The first snippet the composer's choosers mean; nullptr for none.
const Snippet* FindComposerSnippet(const std::vector<Snippet>& list, const std::wstring& ui,
                                   const std::wstring& language, const std::wstring& title);
