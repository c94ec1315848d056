#include "Support/LogSink.h"
#include "Support/PluralTable.h"
#include "Support/StringsTable.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace duruzivoza;

TEST(StringsTable, ReadsEntriesCommentsAndEscapes) {
    const char* text = "\xEF\xBB\xBF/* A table. */\n"
                       "// a line comment\n"
                       "\"plain\" = \"Plain text\";\n"
                       "\"quote\"=\"Say \\\"hi\\\" \\\\ done\"; /* trailing */\n"
                       "\"lines\" = \"one\\ntwo\\tthree\";\n"
                       "\"accent\" = \"caf\\U00E9 \\u00fc\";\n"
                       "\"emoji\" = \"\\UD83D\\UDE00\";\n"
                       "\"lone surrogate\" = \"\\UD83D!\";\n"
                       "\"raw\" = \"G\xC3\xBCn // not a comment /* nor this */\";\n"
                       "bare.key-1 = \"bare key\";\n"
                       "\"bare value\" = value_2;\n"
                       "\"same\";\n"
                       "\"twice\" = \"first\";\n"
                       "\"twice\" = \"second\";\n"
                       "\"percent\" = \"100% and %%\";\n";
    StringsTable::Problem problem;
    std::vector<std::string> repeated;
    auto table = StringsTable::parse(text, &problem, &repeated);
    ASSERT_TRUE(table) << problem.message << " at line " << problem.line;
    EXPECT_EQ(repeated, std::vector<std::string>{"twice"});
    EXPECT_EQ(table->text("plain"), "Plain text");
    EXPECT_EQ(table->text("quote"), "Say \"hi\" \\ done");
    EXPECT_EQ(table->text("lines"), "one\ntwo\tthree");
    EXPECT_EQ(table->text("accent"), "caf\u00e9 \u00fc");
    EXPECT_EQ(table->text("emoji"), "\U0001F600");
    EXPECT_EQ(table->text("lone surrogate"), "\uFFFD!");
    EXPECT_EQ(table->text("raw"), "G\u00fcn // not a comment /* nor this */");
    EXPECT_EQ(table->text("bare.key-1"), "bare key");
    EXPECT_EQ(table->text("bare value"), "value_2");
    EXPECT_EQ(table->text("same"), "same");
    EXPECT_EQ(table->text("twice"), "second");
    EXPECT_EQ(table->text("percent"), "100% and %%");
    EXPECT_EQ(table->text("absent"), std::nullopt);
    EXPECT_EQ(table->size(), 12u);
}

TEST(StringsTable, EmptyAndCommentOnlyTextsAreEmptyTables) {
    for (const char* text : {"", "   \n\t", "/* only */ // comments\n", "\xEF\xBB\xBF"}) {
        auto table = StringsTable::parse(text);
        ASSERT_TRUE(table) << text;
        EXPECT_TRUE(table->empty());
    }
}

TEST(StringsTable, BrokenTextsSayWhereTheyBreak) {
    struct Case {
        const char* text;
        std::size_t line;
    };
    const Case cases[] = {
        {"\"a\" = \"b\"", 1},                // no semicolon
        {"\"a\" = \"b\";\n\"c\" \"d\";", 2}, // no equals sign
        {"\"a\" = \"b", 1},                  // text not closed
        {"\"a\" = ;", 1},                    // no value
        {"\"a\" = \"b\"; /* open", 1},       // comment not closed
        {"\"a\" = \"\\U12\";", 1},           // short \U escape
        {"\"a\" = \"b\\", 1},                // escape at the end
        {"= \"b\";", 1},                     // no key
        {"\"a\" = \"\xff\xfe\";", 0},        // not UTF-8
    };
    for (const auto& c : cases) {
        StringsTable::Problem problem;
        EXPECT_FALSE(StringsTable::parse(c.text, &problem)) << c.text;
        EXPECT_EQ(problem.line, c.line) << c.text;
        EXPECT_FALSE(problem.message.empty()) << c.text;
    }
}

TEST(StringsTable, ABrokenFileReadsAsEmptyWithOneErrorLine) {
    test::TemporaryFolder folder;
    const auto broken = folder.write("secret-place/Localizable.strings", "\"a\" = \"b\";\n\"c\" = \"d\"\n");
    const auto good = folder.write("good/Localizable.strings", "\"a\" = \"b\";");
    test::LogCapture log;

    auto brokenTable = StringsTable::contentsOf(broken);
    auto missingTable = StringsTable::contentsOf(folder / "missing/Localizable.strings");
    auto folderTable = StringsTable::contentsOf(folder.path());
    auto goodTable = StringsTable::contentsOf(good);

    auto seen = log.entries();
    EXPECT_TRUE(brokenTable.empty());
    EXPECT_TRUE(missingTable.empty());
    EXPECT_TRUE(folderTable.empty());
    EXPECT_EQ(goodTable.text("a"), "b");
    ASSERT_EQ(seen.size(), 2u); // the broken file and the folder; a missing file is simply empty
    EXPECT_EQ(seen[0].level, LogLevel::error);
    EXPECT_EQ(seen[0].category, "app");
    EXPECT_EQ(seen[0].message, "string table <private> is broken at line 2: expected \";\" after a value");
    EXPECT_EQ(seen[0].message.find("secret-place"), std::string::npos);
}

TEST(StringsTable, AFifoInPlaceOfATableNeverBlocks) {
    test::TemporaryFolder folder;
    const auto fifo = folder / "Localizable.strings";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_TRUE(StringsTable::contentsOf(fifo).empty());
    EXPECT_TRUE(PluralTable::contentsOf(fifo).empty());
}
