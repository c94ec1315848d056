#include "Support/SettingsDocument.h"

#include <gtest/gtest.h>

namespace duruzivoza {
namespace {

std::string nested(std::size_t depth) {
    return "{\"a\": " + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}";
}

TEST(SettingsDocument, DeepDocumentsAreRefusedAndBracketsInTextsDoNotCount) {
    struct Row {
        std::string text;
        bool accepted;
    };
    const std::vector<Row> rows = {
        {"", true},
        {" \n\t", true},
        {"{}", true},
        {nested(SettingsDocument::maximumDepth), true},
        {nested(SettingsDocument::maximumDepth + 1), false},
        {nested(50000), false},
        {"{\"a\": \"" + std::string(100, '[') + "\"}", true},
        {"{\"a\": \"\\\"" + std::string(100, '{') + "\"}", true},
        {"[]", false},
        {"{\"a\": 1", false},
        {std::string(100000, '['), false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(SettingsDocument::parse(row.text).has_value(), row.accepted) << row.text.substr(0, 60);
    }
    EXPECT_EQ(SettingsDocument::nestingDepth("{\"a\": [1, {\"b\": \"]]]\"}]}"), 3u);
}

} // namespace
} // namespace duruzivoza
