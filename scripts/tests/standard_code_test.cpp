// Standard code texts: every language's header and footer against expected
// files written from the language descriptions, the derivation of the
// header's inputs from the session choice, and the order of the toggles.
#include "scripts/StandardCode.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

// Characters below 0x80 pass through and every other one becomes '?', so the expected files hold
// '?' wherever a header has a non-ASCII character (L"Maß" compares as "Ma?").
std::string Narrow(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

// Reads the expected file in binary so its CR LF endings reach the comparison unchanged; a missing
// file gives an empty string and a failure, and the comparing test still runs on.
std::string Expected(const std::string& name) {
    const std::string path = std::string(STANDARD_CODE_FIXTURE_DIR) + "/" + name;
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << "missing " << path;
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// A short-form folder ending in a backslash, since headers append file names straight after it.
const wchar_t Folder[] = L"C:\\PROGRA~1\\VELQUIN\\";

enum class Session { Plain, Nwbc, Empty, Vanished };
// Each case gives two index texts and the NWBC flag; Vanished gives empty texts, as lookups that
// answer "" do.
SessionInputs InputsOf(Session s) {
    switch (s) {
    case Session::Plain:
        return {L"1", L"2", false};
    case Session::Nwbc:
        return {L"0", L"1", true};
    case Session::Empty:
        return {L"0", L"0", false};
    case Session::Vanished:
        return {L"", L"", false};
    }
    // Reached only for a value outside the four enumerators.
    return {};
}
// The names are part of the fixture file names, as in "python_header_nwbc.txt".
const char* NameOf(Session s) {
    switch (s) {
    case Session::Plain:
        return "plain";
    case Session::Nwbc:
        return "nwbc";
    case Session::Empty:
        return "empty";
    case Session::Vanished:
        return "vanished";
    }
    return "";
}

struct Language {
    ScriptLanguage language;
    const char* file; // file name stem of its expected texts
};
// Both PowerShell variants share the stem "powershell", so their headers and footers must equal
// the same files.
const Language Languages[] = {
    {ScriptLanguage::PowerShellWindows, "powershell"},
    {ScriptLanguage::PowerShellCore, "powershell"},
    {ScriptLanguage::CSharpFramework, "csharp-framework"},
    {ScriptLanguage::CSharp, "csharp"},
    {ScriptLanguage::VbNet, "vbnet"},
    {ScriptLanguage::VbScript, "vbscript"},
    {ScriptLanguage::JScript, "jscript"},
    {ScriptLanguage::AutoIt, "autoit"},
    {ScriptLanguage::Python, "python"},
    {ScriptLanguage::JShell, "jshell"},
};

// The two C# variants share one footer file and one lambdas header.
bool IsCSharp(ScriptLanguage l) { return l == ScriptLanguage::CSharpFramework || l == ScriptLanguage::CSharp; }

// One table drives every language through every session case, with all
// options off and with all options on.
TEST(StandardCode, HeadersAndFootersMatchTheExpectedTexts) {
    // Ten languages, four session cases and two option settings give eighty runs, less the skipped
    // C# ones.
    for (const Language& lang : Languages) {
        for (Session session : {Session::Plain, Session::Nwbc, Session::Empty, Session::Vanished}) {
            for (bool options : {false, true}) {
                StandardCodeInputs in;
                in.pressed = {lang.language};
                in.session = InputsOf(session);
                // All three options go on together; each one is expected to change only its own
                // language's texts.
                in.csharpLambdas = in.pythonNoExit = in.jshellNoExit = options;
                // The vanished case also stands for a program folder without a short form.
                in.shortProgramFolder = session == Session::Vanished ? L"" : Folder;

                std::string headerFile = std::string(lang.file) + "_header_" + NameOf(session) + ".txt";
                if (options && IsCSharp(lang.language)) {
                    // With lambdas on, C# is compared only in the Plain case, against one file for
                    // both variants.
                    if (session != Session::Plain) continue; // the option changes only the access functions
                    headerFile = std::string(lang.file) + "_header_lambdas.txt";
                }
                // Both C# variants take their footer from the "csharp-framework" file.
                std::string footerFile =
                    std::string(IsCSharp(lang.language) ? "csharp-framework" : lang.file) + "_footer";
                // Only Python and JShell have a second footer, the one without an exit.
                if (options && (lang.language == ScriptLanguage::Python || lang.language == ScriptLanguage::JShell))
                    footerFile += "_noexit";
                footerFile += ".txt";

                SCOPED_TRACE(std::string(lang.file) + " " + NameOf(session) +
                             (options ? " options on" : " options off"));
                const std::wstring header = BuildScriptHeader(in);
                const std::wstring footer = BuildScriptFooter(in);
                EXPECT_EQ(Expected(headerFile), Narrow(header)) << headerFile;
                EXPECT_EQ(Expected(footerFile), Narrow(footer)) << footerFile;
                // The whole code is header, body and footer joined with nothing between them.
                EXPECT_EQ(header + L"x = 1" + footer, StandardCode(in, L"x = 1"));
            }
        }
    }
}

// Every line ends with CR LF and no placeholder is left; the marker lines use
// the language's comment prefix and are 72 characters long (JScript's opening
// one 73).
TEST(StandardCode, LinesAndMarkers) {
    for (const Language& lang : Languages) {
        StandardCodeInputs in;
        in.pressed = {lang.language};
        SCOPED_TRACE(lang.file);
        for (const std::wstring& text : {BuildScriptHeader(in), BuildScriptFooter(in)}) {
            // Default inputs: no session and no folder. Every text ends in CR LF, so the index
            // after each CR stays in range.
            ASSERT_GE(text.size(), 2u);
            EXPECT_EQ(L"\r\n", text.substr(text.size() - 2));
            EXPECT_EQ(std::wstring::npos, text.find(L'%'));
            for (size_t at = 0; (at = text.find(L'\n', at)) != std::wstring::npos; ++at) EXPECT_EQ(L'\r', text[at - 1]);
            for (size_t at = 0; (at = text.find(L'\r', at)) != std::wstring::npos; ++at) EXPECT_EQ(L'\n', text[at + 1]);
        }
        const std::wstring prefix = LanguageOf(lang.language).commentPrefix;
        const std::wstring header = BuildScriptHeader(in);
        const std::wstring footer = BuildScriptFooter(in);
        // The header starts with CR LF, so the begin marker is read from index 2 up to the next CR
        // LF.
        const std::wstring begin = header.substr(2, header.find(L"\r\n", 2) - 2);
        EXPECT_EQ(0u, begin.find(prefix + L"Begin -"));
        EXPECT_EQ(lang.language == ScriptLanguage::JScript ? 73u : 72u, begin.size());
        // Starting the search at size-3 skips the final CR LF, so rfind finds the line break
        // before the last line; +2 is that line's first character.
        const size_t lastLine = footer.rfind(L"\r\n", footer.size() - 3) + 2;
        const std::wstring end = footer.substr(lastLine, footer.size() - 2 - lastLine);
        EXPECT_EQ(0u, end.find(prefix + L"End -"));
        EXPECT_EQ(72u, end.size());
    }
}

TEST(StandardCode, NoLanguagePressed) {
    StandardCodeInputs in;
    EXPECT_EQ(L"", BuildScriptHeader(in));
    // With nothing pressed the footer is just the two line breaks every footer starts with.
    EXPECT_EQ(L"\r\n\r\n", BuildScriptFooter(in));
    EXPECT_EQ(L"text\r\n\r\n", StandardCode(in, L"text"));
}

// With several toggles pressed the header is the last one's in the order
// 164/165, 160, 161, 159, 157, 158, 163, 167, 166, and the footer holds the
// footers of all in the order 164/165, 160/161, 159, 157, 158, 163, 167, 166.
TEST(StandardCode, SeveralTogglesFollowTheTestingOrder) {
    auto header = [](std::vector<ScriptLanguage> pressed) {
        StandardCodeInputs in;
        in.pressed = pressed;
        return BuildScriptHeader(in);
    };
    auto footer = [](std::vector<ScriptLanguage> pressed) {
        StandardCodeInputs in;
        in.pressed = pressed;
        return BuildScriptFooter(in);
    };
    // Drops the leading "\r\n\r\n", so several footers can be compared behind one shared prefix.
    auto body = [&](ScriptLanguage l) { return footer({l}).substr(4); };
    using L = ScriptLanguage;
    // The toggle later in the order gives the header, whatever order the vector lists them in.
    EXPECT_EQ(header({L::JShell}), header({L::JShell, L::VbScript}));
    EXPECT_EQ(header({L::JShell}), header({L::VbScript, L::JShell}));
    EXPECT_EQ(header({L::CSharp}), header({L::CSharp, L::CSharpFramework}));
    EXPECT_EQ(header({L::VbNet}), header({L::PowerShellCore, L::VbNet}));
    EXPECT_EQ(header({L::PowerShellWindows}), header({L::PowerShellWindows, L::PowerShellCore}));

    EXPECT_EQ(L"\r\n\r\n" + body(L::VbScript) + body(L::JShell), footer({L::JShell, L::VbScript}));
    EXPECT_EQ(L"\r\n\r\n" + body(L::CSharp), footer({L::CSharp, L::CSharpFramework}));
    EXPECT_EQ(L"\r\n\r\n" + body(L::PowerShellCore), footer({L::PowerShellWindows, L::PowerShellCore}));
    // Four toggles listed in reverse order still yield their footers in the testing order.
    EXPECT_EQ(L"\r\n\r\n" + body(L::PowerShellCore) + body(L::CSharp) + body(L::AutoIt) + body(L::Python),
              footer({L::Python, L::AutoIt, L::CSharpFramework, L::PowerShellWindows}));
}

// Records what the derivation asks and answers from a table.
class FakeLookup : public SessionIndexLookup {
public:
    // Answers other than "0" show whether a derived index came from a lookup.
    std::wstring connectionAnswer = L"3", sessionAnswer = L"4";
    std::vector<std::wstring> calls;
    std::wstring ConnectionIndex(const std::wstring& path, bool nwbc) override {
        calls.push_back(L"con " + path + (nwbc ? L" nwbc" : L""));
        return connectionAnswer;
    }
    std::wstring SessionIndex(const std::wstring& path, bool nwbc) override {
        calls.push_back(L"ses " + path + (nwbc ? L" nwbc" : L""));
        return sessionAnswer;
    }
};

TEST(StandardCode, DeriveSessionInputs) {
    struct Case {
        const wchar_t* choice;
        std::vector<std::wstring> calls; // empty: SAP GUI is not asked
        bool nwbc;
    };
    // Per the table: blank choices ask nothing; other choices build the connection path from the
    // first two slash-separated fields and the session path from three; NWBC is taken only from
    // the exact upper-case suffix " (NWBC)" at the very end.
    const Case cases[] = {
        {L"", {}, false},
        {L"    ", {}, false},
        {L"/app/con[1]/ses[2]/wnd[0] = NPL(3)", {L"con /app/con[1]", L"ses /app/con[1]/ses[2]"}, false},
        {L"/APP/CON[0]/SES[1]/wnd[0] = NPL(2) (NWBC)", {L"con /APP/CON[0] nwbc", L"ses /APP/CON[0]/SES[1] nwbc"}, true},
        {L"  /app/con[0]/ses[0]/wnd[0] = NPL(1)  ", {L"con /app/con[0]", L"ses /app/con[0]/ses[0]"}, false},
        // Not a window id: the fields it lacks are empty, and nothing matches them.
        {L"no window id", {L"con //", L"ses ///"}, false},
        {L"/app/con[0]", {L"con /app/con[0]", L"ses /app/con[0]/"}, false},
        {L" (NWBC)", {L"con // nwbc", L"ses /// nwbc"}, true},
        {L"/app/con[0]/ses[0]/wnd[0] = NPL(1) (nwbc)", {L"con /app/con[0]", L"ses /app/con[0]/ses[0]"}, false},
        {L"/app/con[0]/ses[0]/wnd[0] = NPL(1)(NWBC)", {L"con /app/con[0]", L"ses /app/con[0]/ses[0]"}, false},
        {L"/app/con[0]/ses[0]/wnd[0] = NPL(1) (NWBC) ", {L"con /app/con[0]", L"ses /app/con[0]/ses[0]"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.choice));
        FakeLookup lookup;
        const SessionInputs in = DeriveSessionInputs(c.choice, lookup);
        EXPECT_EQ(c.calls, lookup.calls);
        EXPECT_EQ(c.nwbc, in.nwbc);
        // Asked lookups' answers are copied; unasked ones default to "0".
        EXPECT_EQ(c.calls.empty() ? L"0" : L"3", in.connectionIndex);
        EXPECT_EQ(c.calls.empty() ? L"0" : L"4", in.sessionIndex);
    }
    // The lookups' texts are taken as they come, "" included.
    FakeLookup gone;
    gone.connectionAnswer = L"";
    gone.sessionAnswer = L"";
    const SessionInputs in = DeriveSessionInputs(L"/app/con[5]/ses[0]/wnd[0] = NPL(1) (NWBC)", gone);
    EXPECT_EQ(L"", in.connectionIndex);
    EXPECT_EQ(L"", in.sessionIndex);
    StandardCodeInputs code;
    code.pressed = {ScriptLanguage::VbScript};
    code.session = in;
    const std::wstring header = BuildScriptHeader(code);
    // With empty indices the VBScript lines call Children() with no argument.
    EXPECT_NE(std::wstring::npos, header.find(L"  Set SapGuiAuto = GetObject(\"SAPGUISERVER\")\r\n"));
    EXPECT_NE(std::wstring::npos, header.find(L"  Set connection = app.Children()\r\n"));
    EXPECT_NE(std::wstring::npos, header.find(L"  Set session = connection.Children()\r\n"));
}

// The JShell class path names the short form of the program folder.
TEST(StandardCode, GetShortPath) {
    wchar_t temp[MAX_PATH];
    ASSERT_NE(0u, GetTempPathW(MAX_PATH, temp));
    const std::wstring folder = std::wstring(temp) + L"Velquin standard code folder with blanks\\";
    // Its result is ignored, so a folder left by an earlier run serves as well.
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring shortForm = GetShortPath(folder);
    ASSERT_FALSE(shortForm.empty());
    // The short form must not hold the long name with blanks, yet must keep the trailing
    // backslash.
    EXPECT_EQ(std::wstring::npos, shortForm.find(L"standard code folder"));
    EXPECT_EQ(L'\\', shortForm.back());
    wchar_t longForm[MAX_PATH];
    ASSERT_NE(0u, GetLongPathNameW(shortForm.c_str(), longForm, MAX_PATH));
    // Windows may change case in the long form, so the two are compared without regard to case.
    EXPECT_EQ(0, _wcsicmp(folder.c_str(), longForm));
    RemoveDirectoryW(folder.c_str());

    // Once the folder is gone no short form exists, and the result is empty.
    EXPECT_EQ(L"", GetShortPath(folder)); // gone now
    EXPECT_EQ(L"", GetShortPath(L""));

    StandardCodeInputs in;
    in.pressed = {ScriptLanguage::JShell};
    in.shortProgramFolder = shortForm;
    // The class path is the short folder followed at once by "jacob\jacob.jar".
    EXPECT_NE(std::wstring::npos,
              BuildScriptHeader(in).find(L"\r\n/env --class-path " + shortForm + L"jacob\\jacob.jar\r\n"));
}

} // namespace
