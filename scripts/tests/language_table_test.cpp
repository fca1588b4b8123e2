/*
 * Checks the language table against the rules code that reads it relies on: each row sits at the
 * index of its language's value, the host fields agree with the host kind, each language has its
 * own standard code text except the two PowerShell ones, every dialog filter is built from the
 * row's extension, and a few encoding and snippet fields differ by language. All tests read the
 * static table alone, without a window or file.
 */
#include "scripts/LanguageTable.h"
#include "scripts/StandardCodeTexts.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

// Rows must sit at the index of their language: LanguageOf indexes by it.
TEST(LanguageTable, RowsInEnumOrder) {
    // Row i must hold the language whose value is i, since LanguageOf indexes the table directly.
    for (std::size_t i = 0; i < ScriptLanguageCount; ++i)
        EXPECT_EQ(static_cast<std::size_t>(LanguageTable[i].language), i);
    EXPECT_STREQ(LanguageOf(ScriptLanguage::JShell).recorderFileType, L"JAVA");
    EXPECT_STREQ(LanguageOf(ScriptLanguage::JShell).extension, L"jsh");
}

// What the host and the standard code of each language come from.
TEST(LanguageTable, HostsAndStandardCode) {
    std::set<const StandardCodeText*> texts;
    for (const LanguageInfo& row : LanguageTable) {
        SCOPED_TRACE(row.tooltip);
        ASSERT_NE(row.standardCode, nullptr);
        texts.insert(row.standardCode);
        // Comparing two booleans makes the rule two-way: runHost is null exactly when the kind is
        // ScriptHost.
        EXPECT_EQ(row.runHost == nullptr, row.runHostKind == RunHostKind::ScriptHost);
        // Likewise HostArguments::None goes with ProgramFolderFile and with no other kind.
        EXPECT_EQ(row.hostArguments == HostArguments::None, row.runHostKind == RunHostKind::ProgramFolderFile);
    }
    // Both PowerShell languages share one text.
    EXPECT_EQ(texts.size(), ScriptLanguageCount - 1);
    // The set of text pointers holds one fewer than there are languages because this pair shares
    // one text.
    EXPECT_EQ(LanguageOf(ScriptLanguage::PowerShellWindows).standardCode,
              LanguageOf(ScriptLanguage::PowerShellCore).standardCode);
    // The two C# languages have separate texts whose footers compare equal.
    EXPECT_EQ(LanguageOf(ScriptLanguage::CSharp).standardCode->footer,
              LanguageOf(ScriptLanguage::CSharpFramework).standardCode->footer);
}

// The dialog filter names the language's own extension first.
TEST(LanguageTable, DialogPatternMatchesExtension) {
    for (const LanguageInfo& row : LanguageTable) {
        std::wstring ext = row.extension;
        // For extension "jsh" this is "Script file (*.jsh)|*.jsh|All files (*.*)|*.*".
        std::wstring expected = L"Script file (*." + ext + L")|*." + ext + L"|All files (*.*)|*.*";
        EXPECT_EQ(row.dialogPattern, expected) << row.tooltip;
    }
}

TEST(LanguageTable, EncodingsThatDiffer) {
    EXPECT_EQ(LanguageOf(ScriptLanguage::VbScript).saveFileEncoding, ScriptEncoding::CodePage8Bit);
    EXPECT_EQ(LanguageOf(ScriptLanguage::JScript).runFileEncoding, ScriptEncoding::System8Bit);
    EXPECT_EQ(LanguageOf(ScriptLanguage::JScript).editFileEncoding, ScriptEncoding::Utf8Bom);
    EXPECT_EQ(LanguageOf(ScriptLanguage::JShell).editFileEncoding, ScriptEncoding::System8Bit);
    EXPECT_EQ(LanguageOf(ScriptLanguage::JShell).saveFileEncoding, ScriptEncoding::Utf8Bom);
    // JScript has no snippet language: the field is null.
    EXPECT_EQ(LanguageOf(ScriptLanguage::JScript).snippetLanguage, nullptr);
}
