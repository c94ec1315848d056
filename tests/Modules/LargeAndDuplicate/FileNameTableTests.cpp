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

// The duplicate search opens a file relative to its folder only where the
// file's entry is one name in that folder; anything else by its whole path.
TEST(FileNameTableTests, DuplicateSearchOpensOnlyBareNamesInTheirFolder) {
    FileNameTable table;
    const auto home = table.add(FileNameTable::none, "/home/u");
    const auto top = table.add(FileNameTable::none, "/");
    const auto trailing = table.add(FileNameTable::none, "/srv/");
    struct Case {
        FileNameTable::Index parent;
        std::string text;
        std::string name;
    };
    for (const auto& c : std::vector<Case>{{home, "/a b.jpg", "a b.jpg"},
                                           {home, "/line\nbreak\xff", "line\nbreak\xff"},
                                           {top, "etc", "etc"},
                                           {trailing, "data", "data"},
                                           {home, "x", ""},
                                           {home, "/Photos/a", ""},
                                           {home, "", ""},
                                           {home, "/", ""},
                                           {home, "/.", ""},
                                           {home, "/..", ""},
                                           {FileNameTable::none, "/whole/path", ""}}) {
        const auto index = table.add(c.parent, c.text);
        EXPECT_EQ(table.name(index), c.name) << c.text;
        EXPECT_EQ(table.parent(index), c.parent) << c.text;
    }
    EXPECT_EQ(table.name(home), "");
}

} // namespace
} // namespace duruzivoza
