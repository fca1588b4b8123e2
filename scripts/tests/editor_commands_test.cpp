// The line commands and the snippet insertion on a real editor component.
#include "scripts/EditorCommands.h"
#include "scripts/tests/ScintillaWindow.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Splits at every occurrence of eol and keeps empty pieces, so a text ending in eol yields a
// trailing empty string: "a\nb\n" with "\n" gives {"a", "b", ""}, one piece per editor line.
std::vector<std::string> splitLines(const std::string& text, const std::string& eol) {
    std::vector<std::string> lines;
    size_t at = 0;
    for (;;) {
        size_t next = text.find(eol, at);
        if (next == std::string::npos) {
            lines.push_back(text.substr(at));
            return lines;
        }
        lines.push_back(text.substr(at, next - at));
        // Skips the whole separator, two bytes for "\r\n", so no "\n" is left at the start of the
        // next piece.
        at = next + eol.size();
    }
}

std::string joinLines(const std::vector<std::string>& lines, const std::string& eol) {
    std::string text;
    // The separator goes between pieces only, so joinLines(splitLines(t, e), e) gives back t.
    for (size_t i = 0; i < lines.size(); ++i) text += (i ? eol : "") + lines[i];
    return text;
}

enum class Command { Comment, Uncomment, Indent2, Indent4 };

// A line command case: the anchor at (fromLine, fromColumn) and the caret at (toLine, toColumn),
// with line and byte column counted from zero; a caret before the anchor makes a backward
// selection.
struct Case {
    const char* name;
    std::string text, eol;
    int fromLine, fromColumn, toLine, toColumn;
    Command command;
    std::string prefix;
    std::vector<int> changedLines; // in the order the command changes them
    std::string expected;
};

// Maps a Command onto the public function it stands for; the prefix reaches only CommentLines and
// UncommentLines, and the indent widths are fixed at 2 and 4.
void run(SourceEditor& e, Command c, const std::string& prefix) {
    switch (c) {
    case Command::Comment:
        CommentLines(e, prefix);
        break;
    case Command::Uncomment:
        UncommentLines(e, prefix);
        break;
    case Command::Indent2:
        IndentLines(e, 2);
        break;
    case Command::Indent4:
        IndentLines(e, 4);
        break;
    }
}

// Each test gets its own editor window, made and destroyed with the fixture.
class EditorCommands : public ::testing::Test {
protected:
    ScintillaWindow editor;
};

// Each case: the text after the command, then undo by undo one line comes back,
// last changed line first, until the original text stands again.
TEST_F(EditorCommands, LineCommandsAndTheirUndoStepsPerLine) {
    const std::string five = "line1\nline2\nline3\nline4\nline5";
    const Case cases[] = {
        {"middle of line 2 to the start of line 4",
         five,
         "\n",
         1,
         2,
         3,
         0,
         Command::Comment,
         "# ",
         {1, 2, 3},
         "line1\n# line2\n# line3\n# line4\nline5"},
        {"AutoIt, lines 3 to 5",
         five,
         "\n",
         2,
         0,
         4,
         5,
         Command::Comment,
         "; ",
         {2, 3, 4},
         "line1\nline2\n; line3\n; line4\n; line5"},
        {"backwards selection",
         five,
         "\n",
         3,
         1,
         1,
         4,
         Command::Indent2,
         "",
         {1, 2, 3},
         "line1\n  line2\n  line3\n  line4\nline5"},
        {"empty lines get the prefix too",
         "a\n\n\nb",
         "\n",
         0,
         0,
         3,
         1,
         Command::Comment,
         "// ",
         {0, 1, 2, 3},
         "// a\n// \n// \n// b"},
        {"CRLF line ends",
         "one\r\ntwo\r\nthree\r\n",
         "\r\n",
         0,
         1,
         2,
         2,
         Command::Comment,
         "' ",
         {0, 1, 2},
         "' one\r\n' two\r\n' three\r\n"},
        {"CRLF: selection ending at the start of the next line",
         "one\r\ntwo\r\nthree",
         "\r\n",
         0,
         0,
         1,
         0,
         Command::Indent4,
         "",
         {0, 1},
         "    one\r\n    two\r\nthree"},
        {"multi-byte UTF-8",
         "Größe\n日本語\n€",
         "\n",
         0,
         3,
         2,
         1,
         Command::Comment,
         "# ",
         {0, 1, 2},
         "# Größe\n# 日本語\n# €"},
        {"uncomment multi-byte UTF-8",
         "# Größe\n#日本\n# €",
         "\n",
         0,
         0,
         2,
         0,
         Command::Uncomment,
         "# ",
         {0, 2},
         "Größe\n#日本\n€"},
        {"uncomment needs the exact prefix at the very start",
         "#abc\n  # x\n# y\n#",
         "\n",
         0,
         0,
         3,
         1,
         Command::Uncomment,
         "# ",
         {2},
         "#abc\n  # x\ny\n#"},
        {"a last line shorter than the prefix stays",
         "// a\n/",
         "\n",
         0,
         0,
         1,
         1,
         Command::Uncomment,
         "// ",
         {0},
         "a\n/"},
        {"an empty last line stays", "; a\n", "\n", 0, 0, 1, 0, Command::Uncomment, "; ", {0}, "a\n"},
        {"empty selection: the caret's line only",
         five,
         "\n",
         2,
         3,
         2,
         3,
         Command::Indent4,
         "",
         {2},
         "line1\nline2\n    line3\nline4\nline5"},
        {"CRLF uncomment", "' a\r\n' b\r\nc", "\r\n", 0, 0, 2, 1, Command::Uncomment, "' ", {0, 1}, "a\r\nb\r\nc"},
    };
    // Loading each case's text also empties the undo history, so no case sees an earlier case's
    // steps.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        editor.load(c.text);
        editor.select(editor.position(c.fromLine, c.fromColumn), editor.position(c.toLine, c.toColumn));
        run(editor, c.command, c.prefix);
        EXPECT_EQ(editor.text(), c.expected);
        // Undo takes the lines back one at a time, the last changed line first.
        std::vector<std::string> expectedLines = splitLines(c.expected, c.eol);
        const std::vector<std::string> originalLines = splitLines(c.text, c.eol);
        // k-- > 0 tests before decrementing, so a size_t index walks size-1 down to 0 without
        // wrapping: for three changed lines k takes 2, 1, 0.
        for (size_t k = c.changedLines.size(); k-- > 0;) {
            ASSERT_TRUE(editor.Call(SCI_CANUNDO));
            editor.Call(SCI_UNDO);
            const int line = c.changedLines[k];
            // Line indices match in both texts because the commands add or remove text within
            // lines, never line breaks.
            expectedLines[static_cast<size_t>(line)] = originalLines[static_cast<size_t>(line)];
            EXPECT_EQ(editor.text(), joinLines(expectedLines, c.eol)) << "after undoing line " << line;
        }
        // After one undo per changed line nothing is left to undo: the command makes exactly one
        // step per line and none besides.
        EXPECT_FALSE(editor.Call(SCI_CANUNDO));
        EXPECT_EQ(editor.text(), c.text);
    }
}

TEST_F(EditorCommands, CommentTwiceThenUncommentOnce) {
    editor.load("a\nb\nc\nd\ne\n");
    auto selectLines3To5 = [&] { editor.select(editor.position(2, 0), editor.position(4, 1)); };
    selectLines3To5();
    CommentLines(editor, "; ");
    selectLines3To5();
    CommentLines(editor, "; ");
    // Commenting does not look for an existing prefix, so two runs stack it; one uncomment then
    // removes a single copy.
    EXPECT_EQ(editor.text(), "a\nb\n; ; c\n; ; d\n; ; e\n");
    selectLines3To5();
    UncommentLines(editor, "; ");
    EXPECT_EQ(editor.text(), "a\nb\n; c\n; d\n; e\n");
}

TEST_F(EditorCommands, WhatRemainsSelectedAfterwards) {
    editor.load("abc\ndef\nghi");
    editor.select(editor.position(0, 1), editor.position(1, 2));
    CommentLines(editor, "# ");
    // After commenting, the selection is expected to be empty.
    EXPECT_EQ(editor.Call(SCI_GETSELECTIONSTART), editor.Call(SCI_GETSELECTIONEND));

    editor.load("# abc\n# def\nghi");
    // Column 3 of "# abc" and column 4 of "# def" sit after "a" and "de"; removing the two-byte
    // prefix from each line moves them to columns 1 and 2, which the checks below expect.
    editor.select(editor.position(0, 3), editor.position(1, 4));
    UncommentLines(editor, "# ");
    EXPECT_EQ(editor.text(), "abc\ndef\nghi");
    // The selection stays, shortened by the removed prefixes.
    EXPECT_EQ(editor.Call(SCI_GETSELECTIONSTART), editor.position(0, 1));
    EXPECT_EQ(editor.Call(SCI_GETSELECTIONEND), editor.position(1, 2));
}

TEST_F(EditorCommands, NothingHappensWithoutAPrefixOtherCountsOrOnAReadOnlyEditor) {
    editor.load("a\nb");
    // Bytes 0 to 3 cover the whole of "a\nb".
    editor.select(0, 3);
    CommentLines(editor, "");
    UncommentLines(editor, "");
    // Widths other than 2 and 4, like an empty prefix, are expected to change nothing and add no
    // undo step.
    IndentLines(editor, 3);
    IndentLines(editor, 0);
    EXPECT_EQ(editor.text(), "a\nb");
    EXPECT_FALSE(editor.Call(SCI_CANUNDO));

    editor.load("# a\nb");
    // Set after load, which itself clears read-only.
    editor.Call(SCI_SETREADONLY, 1);
    editor.select(0, 5);
    for (Command c : {Command::Comment, Command::Uncomment, Command::Indent2, Command::Indent4}) run(editor, c, "# ");
    EXPECT_EQ(editor.text(), "# a\nb");
}

TEST_F(EditorCommands, CommentPrefixesOfTheLanguages) {
    // No language gives an empty prefix, which the commands treat as nothing to do.
    EXPECT_EQ(CommentPrefixOf(std::nullopt), L"");
    const struct {
        ScriptLanguage language;
        const wchar_t* prefix;
    } cases[] = {
        {ScriptLanguage::PowerShellWindows, L"# "},
        {ScriptLanguage::PowerShellCore, L"# "},
        {ScriptLanguage::Python, L"# "},
        {ScriptLanguage::VbScript, L"' "},
        {ScriptLanguage::VbNet, L"' "},
        {ScriptLanguage::AutoIt, L"; "},
        {ScriptLanguage::JShell, L"// "},
        {ScriptLanguage::CSharpFramework, L"// "},
        {ScriptLanguage::CSharp, L"// "},
        {ScriptLanguage::JScript, L"// "},
    };
    for (const auto& c : cases) EXPECT_EQ(CommentPrefixOf(c.language), c.prefix);
}

// A 100,000-line selection: every line commented, and undone one line at a time.
TEST_F(EditorCommands, HundredThousandLinesCommentedAndUndoneLineByLine) {
    // Each generated line ends in "\n", so the document holds lines + 1 lines, the last one empty.
    const int lines = 100000;
    std::string text;
    for (int i = 0; i < lines; ++i)
        text += "$session.findById(\"wnd[0]/usr/txt" + std::to_string(i) + "\").text = \"x\"\n";
    editor.load(text);
    editor.Call(SCI_SELECTALL);
    CommentLines(editor, "# ");
    // Every line, the empty last one too, gets the two-byte "# ": the length grows by 2 × 100,001
    // = 200,002.
    EXPECT_EQ(editor.Call(SCI_GETLENGTH), static_cast<intptr_t>(text.size()) + 2 * (lines + 1));
    editor.Call(SCI_UNDO);
    // The last line (empty, after the final line break) comes back first.
    EXPECT_EQ(editor.Call(SCI_GETLENGTH), static_cast<intptr_t>(text.size()) + 2 * lines);
    // The remaining undo steps are one per non-empty line, 100,000 of them.
    EXPECT_EQ(editor.undoAll(), lines);
    EXPECT_EQ(editor.text(), text);
}

// An insertion case: the caret at (line, column), and the line on whose column 0 the caret is
// expected after inserting code.
struct InsertCase {
    const char* name;
    std::string text;
    int line, column;
    std::string code;
    std::string expected;
    int caretLine;
};

TEST_F(EditorCommands, InsertedCodeLeavesTheCaretAtTheStartOfItsLastLine) {
    std::string twelve;
    for (int i = 1; i <= 12; ++i) twelve += "line" + std::to_string(i) + "\n";
    std::string afterTwoLines = twelve;
    afterTwoLines.insert(static_cast<size_t>(twelve.find("line10") + 5), "one\ntwo\n");
    const InsertCase cases[] = {
        {"two lines ending with a line break at column 5 of line 10", twelve, 9, 5, "one\ntwo\n", afterTwoLines, 11},
        {"empty code: start of the caret's own line", "abc\ndefg", 1, 3, "", "abc\ndefg", 1},
        {"code without a line break", "abc\ndef", 0, 1, "XY", "aXYbc\ndef", 0},
        {"multi-byte code", "ab", 0, 1, "Größe\n€", "aGröße\n€b", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        editor.load(c.text);
        const intptr_t at = editor.position(c.line, c.column);
        editor.select(at, at);
        InsertCodeAtCaret(editor, c.code);
        EXPECT_EQ(editor.text(), c.expected);
        // Even code without a line break leaves the caret at the start of its line: for "XY"
        // inserted at (0, 1) that is position 0, not after the inserted text.
        EXPECT_EQ(editor.Call(SCI_GETCURRENTPOS), editor.position(c.caretLine, 0));
        EXPECT_EQ(editor.Call(SCI_GETSELECTIONSTART), editor.Call(SCI_GETSELECTIONEND));
    }
}

TEST_F(EditorCommands, InsertionKeepsASelectionsTextAndRespectsReadOnly) {
    editor.load("abc\ndef");
    editor.select(editor.position(0, 1), editor.position(0, 3)); // "bc", caret at its end
    InsertCodeAtCaret(editor, "X\n");
    // The code goes in at the caret, the selection's end, and "bc" stays: "abc" + "X\n" + "\ndef".
    EXPECT_EQ(editor.text(), "abcX\n\ndef");
    EXPECT_EQ(editor.Call(SCI_GETCURRENTPOS), editor.position(1, 0));

    editor.load("abc\ndef");
    editor.Call(SCI_SETREADONLY, 1);
    // On a read-only editor no text is added, yet the caret is still expected to move to the start
    // of its line.
    editor.select(editor.position(1, 2), editor.position(1, 2));
    InsertCodeAtCaret(editor, "X\nY\n");
    EXPECT_EQ(editor.text(), "abc\ndef");
    EXPECT_EQ(editor.Call(SCI_GETCURRENTPOS), editor.position(1, 0));
}

TEST_F(EditorCommands, OnlyTheCharacterAddedNotificationClosesAnUndoStep) {
    EXPECT_TRUE(IsCharacterAdded(SCN_CHARADDED));
    EXPECT_FALSE(IsCharacterAdded(SCN_MODIFIED));
    EXPECT_FALSE(IsCharacterAdded(SCN_UPDATEUI));
    // Two adjacent inserts merge into one undo step, unless the step is closed between them.
    editor.load("");
    editor.Call(SCI_ADDTEXT, 1, reinterpret_cast<intptr_t>("a"));
    editor.Call(SCI_ADDTEXT, 1, reinterpret_cast<intptr_t>("b"));
    // Without a close between them, two adjacent adds merge into a single undo step.
    EXPECT_EQ(editor.undoAll(), 1);
    editor.load("");
    editor.Call(SCI_ADDTEXT, 1, reinterpret_cast<intptr_t>("a"));
    // Closing the typing step between the adds leaves two separate undo steps.
    CloseTypingUndoStep(editor);
    editor.Call(SCI_ADDTEXT, 1, reinterpret_cast<intptr_t>("b"));
    EXPECT_EQ(editor.undoAll(), 2);
}

} // namespace
