#include "scripts/LanguageTable.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

// Rows must sit at the index of their language: LanguageOf indexes by it.
TEST(LanguageTable, RowsInEnumOrderWithDistinctButtons) {
    std::set<int> buttons;
    for (std::size_t i = 0; i < ScriptLanguageCount; ++i) {
        EXPECT_EQ(static_cast<std::size_t>(LanguageTable[i].language), i);
        buttons.insert(LanguageTable[i].button);
    }
    EXPECT_EQ(buttons.size(), ScriptLanguageCount);
    EXPECT_EQ(buttons.count(162), 0u);
    EXPECT_EQ(*buttons.begin(), 157);
    EXPECT_EQ(*buttons.rbegin(), 167);
}

TEST(LanguageTable, LookupByButton) {
    ASSERT_NE(LanguageOfButton(166), nullptr);
    EXPECT_EQ(LanguageOfButton(166)->language, ScriptLanguage::JShell);
    EXPECT_STREQ(LanguageOfButton(166)->recorderFileType, L"JAVA");
    EXPECT_STREQ(LanguageOfButton(166)->extension, L"jsh");
    EXPECT_EQ(LanguageOfButton(162), nullptr);
    EXPECT_EQ(LanguageOfButton(0), nullptr);
}

// The dialog filter names the language's own extension first.
TEST(LanguageTable, DialogPatternMatchesExtension) {
    for (const LanguageInfo& row : LanguageTable) {
        std::wstring ext = row.extension;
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
    EXPECT_EQ(LanguageOf(ScriptLanguage::JScript).snippetLanguage, nullptr);
}
