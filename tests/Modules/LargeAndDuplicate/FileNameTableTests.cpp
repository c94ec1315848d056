#include "Modules/LargeAndDuplicate/FileNameTable.h"

#include <gtest/gtest.h>

#include <string>

namespace duruzivoza {
namespace {

TEST(FileNameTableTests, PathsAreTheirFoldersPathsFollowedByTheirOwnText) {
    FileNameTable table;
    const auto root = table.add(FileNameTable::none, "/home/u");
    const auto photos = table.add(root, "/Photos");
    const auto a = table.add(photos, "/a b.jpg");
    const auto b = table.add(photos, "/\xff\xfe raw");
    const auto top = table.add(FileNameTable::none, "/");
    const auto etc = table.add(top, "etc");
    const auto hosts = table.add(etc, "/hosts");
    const auto whole = table.add(FileNameTable::none, "/elsewhere/file");
    const auto empty = table.add(root, "");

    struct Case {
        FileNameTable::Index index;
        std::string path;
    };
    for (const auto& c : std::vector<Case>{{root, "/home/u"},
                                           {photos, "/home/u/Photos"},
                                           {a, "/home/u/Photos/a b.jpg"},
                                           {b, "/home/u/Photos/\xff\xfe raw"},
                                           {top, "/"},
                                           {hosts, "/etc/hosts"},
                                           {whole, "/elsewhere/file"},
                                           {empty, "/home/u"}}) {
        EXPECT_EQ(table.path(c.index), c.path) << c.path;
    }
    EXPECT_EQ(table.size(), 9u);
}

TEST(FileNameTableTests, AppendingKeepsWhatTheTextHeld) {
    FileNameTable table;
    const auto file = table.add(table.add(FileNameTable::none, "/r"), "/f");
    std::string text = "before:";
    table.appendPath(file, text);
    EXPECT_EQ(text, "before:/r/f");
}

} // namespace
} // namespace duruzivoza
