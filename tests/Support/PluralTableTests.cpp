#include "Support/LocalizedFormat.h"
#include "Support/PluralTable.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <plist/plist.h>

#include <cstdlib>
#include <fstream>

using namespace duruzivoza;
using nlohmann::json;

namespace {

json variable(const char* valueType, json categories) {
    json result = std::move(categories);
    result["NSStringFormatSpecTypeKey"] = "NSStringPluralRuleType";
    result["NSStringFormatValueTypeKey"] = valueType;
    return result;
}

json entry(const char* format, const char* name, json variableDictionary) {
    json result;
    result["NSStringLocalizedFormatKey"] = format;
    result[name] = std::move(variableDictionary);
    return result;
}

const json oneFileOtherFiles = variable("d", {{"one", "one file"}, {"other", "%d files"}});

} // namespace

TEST(PluralTableExpanded, KeepsOrDropsEntriesByTheRules) {
    struct Case {
        const char* what;
        json entry;
        std::optional<std::string> expanded;
    };
    const Case cases[] = {
        // Rule 1: a text format.
        {"no format", json{{"files", oneFileOtherFiles}}, std::nullopt},
        {"format not a text", json{{"NSStringLocalizedFormatKey", 3}}, std::nullopt},
        {"entry not a dictionary", json("text"), std::nullopt},
        // Without references the format stays, if its own signature is consistent.
        {"no reference", json{{"NSStringLocalizedFormatKey", "%d items"}}, "%d items"},
        {"no reference, inconsistent", json{{"NSStringLocalizedFormatKey", "%1$d %d"}}, std::nullopt},
        // Rule 3: each variable is there and well formed.
        {"variable missing", json{{"NSStringLocalizedFormatKey", "%#@files@"}}, std::nullopt},
        {"variable empty", entry("%#@files@", "files", json::object()), std::nullopt},
        {"variable not a dictionary", entry("%#@files@", "files", "text"), std::nullopt},
        {"value type missing", entry("%#@files@", "files", json{{"other", "%d files"}}), std::nullopt},
        {"value type not a text", entry("%#@files@", "files", json{{"NSStringFormatValueTypeKey", 1}, {"other", "x"}}),
         std::nullopt},
        {"value type unsupported", entry("%#@files@", "files", variable("s", {{"other", "files"}})), std::nullopt},
        {"value type without conversion", entry("%#@files@", "files", variable("", {{"other", "files"}})),
         std::nullopt},
        {"category not a text", entry("%#@files@", "files", variable("d", {{"one", 1}, {"other", "%d files"}})),
         std::nullopt},
        // Rule 5: the expanded format has a consistent argument list.
        {"mixed positions after expansion", entry("%1$#@files@ %d", "files", oneFileOtherFiles), std::nullopt},
        // Rule 6: category texts agree with the expanded argument list.
        {"object variable, integer category",
         entry("%#@files@", "files", variable("@", {{"one", "%d file"}, {"other", "%d files"}})), std::nullopt},
        {"two plain placeholders in a category",
         entry("%#@files@", "files", variable("d", {{"other", "%d of %d files"}})), std::nullopt},
        {"position past the list", entry("%1$#@files@", "files", variable("d", {{"other", "%2$@ files"}})),
         std::nullopt},
        {"position of another kind",
         entry("%1$#@files@ %2$@", "files", variable("d", {{"other", "%1$d files in %2$d"}})), std::nullopt},
        {"position zero", entry("%1$#@files@", "files", variable("d", {{"other", "%0$d files"}})), std::nullopt},
        // Rule 7: kept, references replaced by "%", the position and the value type.
        {"one without placeholder, other with one", entry("%#@files@", "files", oneFileOtherFiles), "%d"},
        {"text around the reference",
         entry("Found %#@files@ here", "files", variable("lld", {{"one", "%lld file"}, {"other", "%lld files"}})),
         "Found %lld here"},
        {"positions kept",
         entry("%2$#@files@ in %1$@", "files", variable("ld", {{"one", "%2$ld file in %1$@"}, {"other", "%ld files"}})),
         "%2$ld in %1$@"},
        {"object variable with object category",
         entry("%#@names@", "names", variable("@", {{"one", "%@"}, {"other", "%@ and others"}})), "%@"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PluralTable::expanded(c.entry), c.expanded) << c.what;
    }
}

TEST(PluralTableExpanded, TwoVariables) {
    json twoVariables;
    twoVariables["NSStringLocalizedFormatKey"] = "%#@files@ in %#@folders@";
    twoVariables["files"] = variable("d", {{"one", "%d file"}, {"other", "%d files"}});
    twoVariables["folders"] = variable("lu", {{"one", "one folder"}, {"other", "%lu folders"}});
    EXPECT_EQ(PluralTable::expanded(twoVariables), "%d in %lu");
}

TEST(PluralTableCategories, AreTheTextsBesideTheTypeKeys) {
    auto texts = PluralTable::categories(variable("d", {{"one", "a"}, {"other", "b"}}));
    ASSERT_TRUE(texts);
    std::sort(texts->begin(), texts->end());
    EXPECT_EQ(*texts, (std::vector<std::string>{"a", "b"}));
    EXPECT_FALSE(PluralTable::categories(variable("d", {{"one", json::array()}})));
    EXPECT_FALSE(PluralTable::categories(json("not a dictionary")));
    EXPECT_EQ(PluralTable::categories(json{{"NSStringFormatValueTypeKey", 1}}), std::vector<std::string>{});
}

namespace {

const char* xmlTable = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<!-- a comment -->
	<key>files.count</key>
	<dict>
		<key>NSStringLocalizedFormatKey</key>
		<string>%#@files@</string>
		<key>files</key>
		<dict>
			<key>NSStringFormatSpecTypeKey</key>
			<string>NSStringPluralRuleType</string>
			<key>NSStringFormatValueTypeKey</key>
			<string>d</string>
			<key>one</key>
			<string>one file</string>
			<key>other</key>
			<string>%d files</string>
		</dict>
	</dict>
	<key>broken.entry</key>
	<dict>
		<key>NSStringLocalizedFormatKey</key>
		<string>%#@missing@</string>
	</dict>
</dict>
</plist>
)";

} // namespace

TEST(PluralTableContents, ReadsXmlAndBinaryPropertyLists) {
    test::TemporaryFolder folder;
    const auto xml = folder.write("xml.stringsdict", xmlTable);

    const auto table = PluralTable::contentsOf(xml);
    EXPECT_EQ(table.size(), 1u);
    EXPECT_EQ(table.expandedFormat("files.count"), "%d");
    EXPECT_EQ(table.expandedFormat("broken.entry"), std::nullopt);

    // The same table in binary form.
    plist_t root = nullptr;
    plist_from_xml(xmlTable, static_cast<uint32_t>(std::strlen(xmlTable)), &root);
    ASSERT_NE(root, nullptr);
    char* binary = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &binary, &length);
    plist_free(root);
    ASSERT_NE(binary, nullptr);
    const auto binaryFile = folder.write("binary.stringsdict", std::string_view(binary, length));
    plist_to_bin_free(binary);
    EXPECT_EQ(PluralTable::contentsOf(binaryFile).expandedFormat("files.count"), "%d");
}

TEST(PluralTableContents, UnreadableFilesGiveAnEmptyTable) {
    test::TemporaryFolder folder;
    const auto notADictionaryValue = folder.write("values.stringsdict", R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>a</key><string>text</string><key>b</key><dict>
<key>NSStringLocalizedFormatKey</key><string>%d</string></dict></dict></plist>)");
    const auto array = folder.write("array.stringsdict", R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><array><string>a</string></array></plist>)");
    const auto garbage = folder.write("garbage.stringsdict", "this is not a property list {{{");
    const auto truncatedBinary = folder.write("truncated.stringsdict", std::string_view("bplist00\xd1\x01\x02", 11));
    const auto empty = folder.write("empty.stringsdict", "");

    EXPECT_TRUE(PluralTable::contentsOf(std::nullopt).empty());
    EXPECT_TRUE(PluralTable::contentsOf(folder / "missing.stringsdict").empty());
    EXPECT_TRUE(PluralTable::contentsOf(folder.path()).empty()); // a folder
    EXPECT_TRUE(PluralTable::contentsOf(notADictionaryValue).empty());
    EXPECT_TRUE(PluralTable::contentsOf(array).empty());
    EXPECT_TRUE(PluralTable::contentsOf(garbage).empty());
    EXPECT_TRUE(PluralTable::contentsOf(truncatedBinary).empty());
    EXPECT_TRUE(PluralTable::contentsOf(empty).empty());
}

// Binary property lists whose UTF-16 texts hold a NUL byte: the reader keeps
// the byte, and its own accessors stop the process on it.
TEST(PluralTableContents, ATextOrKeyHoldingANulByteIsAMalformedEntry) {
    const std::string_view stringWithNul(
        "\x62\x70\x6c\x69\x73\x74\x30\x30\xd1\x01\x02\x51\x6b\x62\x00\x00\x00\xe9\x08\x0b\x0d\x00\x00\x00"
        "\x00\x00\x00\x01\x01\x00\x00\x00\x00\x00\x00\x00\x03\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
        "\x00\x00\x00\x00\x12",
        53);
    const std::string_view keyWithNul(
        "\x62\x70\x6c\x69\x73\x74\x30\x30\xd1\x01\x02\x63\x00\x6b\x00\x00\x00\xe9\x51\x78\x08\x0b\x12\x00"
        "\x00\x00\x00\x00\x00\x01\x01\x00\x00\x00\x00\x00\x00\x00\x03\x00\x00\x00\x00\x00\x00\x00\x00\x00"
        "\x00\x00\x00\x00\x00\x00\x14",
        55);
    const std::string_view badCategory(
        "\x62\x70\x6c\x69\x73\x74\x30\x30\xd2\x01\x02\x03\x0c\x54\x67\x6f\x6f\x64\x53\x62\x61\x64\xd2\x04"
        "\x05\x06\x07\x5f\x10\x1a\x4e\x53\x53\x74\x72\x69\x6e\x67\x4c\x6f\x63\x61\x6c\x69\x7a\x65\x64\x46"
        "\x6f\x72\x6d\x61\x74\x4b\x65\x79\x51\x6e\x55\x25\x23\x40\x6e\x40\xd2\x08\x09\x0a\x0b\x5f\x10\x1a"
        "\x4e\x53\x53\x74\x72\x69\x6e\x67\x46\x6f\x72\x6d\x61\x74\x56\x61\x6c\x75\x65\x54\x79\x70\x65\x4b"
        "\x65\x79\x55\x6f\x74\x68\x65\x72\x51\x64\x52\x25\x64\xd2\x04\x05\x06\x0d\xd2\x08\x09\x0a\x0e\x65"
        "\x00\x25\x00\x64\x00\x20\x00\x00\x00\xe9\x08\x0d\x12\x16\x1b\x38\x3a\x40\x45\x62\x68\x6a\x6d\x72"
        "\x77\x00\x00\x00\x00\x00\x00\x01\x01\x00\x00\x00\x00\x00\x00\x00\x0f\x00\x00\x00\x00\x00\x00\x00"
        "\x00\x00\x00\x00\x00\x00\x00\x00\x82",
        177);
    const std::string_view badKey(
        "\x62\x70\x6c\x69\x73\x74\x30\x30\xd2\x01\x02\x03\x03\x54\x67\x6f\x6f\x64\x63\x00\x6b\x00\x00\x00"
        "\xe9\xd2\x04\x05\x06\x07\x5f\x10\x1a\x4e\x53\x53\x74\x72\x69\x6e\x67\x4c\x6f\x63\x61\x6c\x69\x7a"
        "\x65\x64\x46\x6f\x72\x6d\x61\x74\x4b\x65\x79\x51\x6e\x55\x25\x23\x40\x6e\x40\xd2\x08\x09\x0a\x0b"
        "\x5f\x10\x1a\x4e\x53\x53\x74\x72\x69\x6e\x67\x46\x6f\x72\x6d\x61\x74\x56\x61\x6c\x75\x65\x54\x79"
        "\x70\x65\x4b\x65\x79\x55\x6f\x74\x68\x65\x72\x51\x64\x52\x25\x64\x08\x0d\x12\x19\x1e\x3b\x3d\x43"
        "\x48\x65\x6b\x6d\x00\x00\x00\x00\x00\x00\x01\x01\x00\x00\x00\x00\x00\x00\x00\x0c\x00\x00\x00\x00"
        "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x70",
        156);

    test::TemporaryFolder folder;
    EXPECT_TRUE(PluralTable::contentsOf(folder.write("string.stringsdict", stringWithNul)).empty());
    EXPECT_TRUE(PluralTable::contentsOf(folder.write("key.stringsdict", keyWithNul)).empty());
    // Beside a damaged entry a sound one is kept.
    for (auto [name, bytes] : {std::pair{"category.stringsdict", badCategory}, std::pair{"key2.stringsdict", badKey}}) {
        const auto table = PluralTable::contentsOf(folder.write(name, bytes));
        EXPECT_EQ(table.size(), 1u) << name;
        EXPECT_EQ(table.expandedFormat("good"), "%d") << name;
    }
}

TEST(PluralFormatting, KeptEntryPicksTheLanguagesCategory) {
    json entryJson = entry("%#@files@", "files",
                           variable("lld", {{"zero", "zero:%lld"},
                                            {"one", "one:%lld"},
                                            {"two", "two:%lld"},
                                            {"few", "few:%lld"},
                                            {"many", "many:%lld"},
                                            {"other", "other:%lld"}}));
    const auto kept = PluralTable::entry(entryJson);
    ASSERT_TRUE(kept);
    struct Case {
        const char* language;
        long long count;
        const char* expected;
    };
    const Case cases[] = {
        {"en", 1, "one:1"},  {"en", 2, "other:2"},  {"en", 0, "zero:0"}, // zero is used for 0 when present
        {"ru", 1, "one:1"},  {"ru", 21, "one:21"},  {"ru", 3, "few:3"},       {"ru", 24, "few:24"},
        {"ru", 5, "many:5"}, {"ru", 11, "many:11"}, {"ar", 1, "one:1"},       {"ar", 2, "two:2"},
        {"ar", 3, "few:3"},  {"ar", 11, "many:11"}, {"ar", 100, "other:100"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LocalizedFormat::formatPlural(*kept, {c.count}, c.language, "en"), c.expected)
            << c.language << " " << c.count;
    }

    // Without a "zero" text, 0 takes the language's own category.
    const auto withoutZero = PluralTable::entry(entry("%#@files@", "files", oneFileOtherFiles));
    ASSERT_TRUE(withoutZero);
    EXPECT_EQ(LocalizedFormat::formatPlural(*withoutZero, {0}, "en", "en"), "0 files");
    EXPECT_EQ(LocalizedFormat::formatPlural(*withoutZero, {1}, "en", "en"), "one file");
    // A missing category falls back to "other".
    EXPECT_EQ(LocalizedFormat::formatPlural(*withoutZero, {3}, "ru", "en"), "3 files");
}

TEST(PluralFormatting, CategoryTextsUseTheEntrysArguments) {
    json twoVariables;
    twoVariables["NSStringLocalizedFormatKey"] = "%1$@: %2$#@files@, 100%% done";
    twoVariables["files"] = variable("d", {{"one", "%2$d file of %1$@"}, {"other", "%d files, 50%"}});
    const auto kept = PluralTable::entry(twoVariables);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->expanded, "%1$@: %2$d, 100%% done");
    // A category text with a plain placeholder beside another one is not kept.
    twoVariables["files"]["one"] = "%d file of %1$@";
    EXPECT_FALSE(PluralTable::entry(twoVariables));
    EXPECT_EQ(LocalizedFormat::formatPlural(*kept, {"Docs", 1}, "en", "en"), "Docs: 1 file of Docs, 100% done");
    EXPECT_EQ(LocalizedFormat::formatPlural(*kept, {"Docs", 4}, "en", "en"), "Docs: 4 files, 50%, 100% done");

    json plainOrder;
    plainOrder["NSStringLocalizedFormatKey"] = "%@ has %#@items@ (%.1f%%)";
    plainOrder["items"] = variable("lu", {{"one", "one item"}, {"other", "%lu items"}});
    const auto second = PluralTable::entry(plainOrder);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->expanded, "%@ has %lu (%.1f%%)");
    EXPECT_EQ(LocalizedFormat::formatPlural(*second, {"Box", std::uint64_t{7}, 12.5}, "en", "en"),
              "Box has 7 items (12.5%)");
    EXPECT_EQ(LocalizedFormat::formatPlural(*second, {"Box", std::uint64_t{1}, 12.5}, "tr", "tr_TR"),
              "Box has one item (12,5%)");
}
