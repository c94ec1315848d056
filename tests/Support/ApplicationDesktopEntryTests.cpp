#include "Support/ApplicationDesktopEntry.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

using namespace duruzivoza;

TEST(LinuxApplicationDesktopEntry, ReadsGroupsKeysEscapesListsAndLocalizedValues) {
    const auto entry = ApplicationDesktopEntry::parse("# a comment\n"
                                                      "[Desktop Entry]\n"
                                                      "Type = Application\n"
                                                      "Name=Text Editor\n"
                                                      "Name[de]=Textbearbeitung\n"
                                                      "Name[de_DE@euro]=Euro Editor\n"
                                                      "Name=Second Name\n"
                                                      "Comment=one\\stwo\\nthree\\\\four\n"
                                                      "Categories=Utility;Text\\;Editor;;Office;\n"
                                                      "NoDisplay=True\n"
                                                      "Hidden=true\n"
                                                      "no equals sign here\n"
                                                      "=no key\n"
                                                      "\r\n"
                                                      "[Desktop Action new]\n"
                                                      "Name=New Window\r\n"
                                                      "[Desktop Entry]\n"
                                                      "Name=From A Repeated Group\n"
                                                      "[broken\n"
                                                      "Exec=never\n");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->groups(), (std::vector<std::string>{"Desktop Entry", "Desktop Action new"}));
    EXPECT_EQ(entry->string("Type"), "Application");
    EXPECT_EQ(entry->string("Name"), "Second Name"); // the last of two equal keys
    EXPECT_EQ(entry->string("Comment"), "one two\nthree\\four");
    EXPECT_EQ(entry->strings("Categories"), (std::vector<std::string>{"Utility", "Text;Editor", "Office"}));
    EXPECT_FALSE(entry->boolean("NoDisplay")); // "True" is no Boolean
    EXPECT_TRUE(entry->boolean("Hidden"));
    EXPECT_EQ(entry->string("Name", "Desktop Action new"), "New Window");
    EXPECT_FALSE(entry->string("Exec"));
    EXPECT_FALSE(entry->string("Name", "missing group"));

    struct Case {
        const char* locale;
        const char* name;
    };
    for (const auto& [locale, name] : std::vector<Case>{{"de_DE.UTF-8@euro", "Euro Editor"},
                                                        {"de_AT.UTF-8", "Textbearbeitung"},
                                                        {"de", "Textbearbeitung"},
                                                        {"fr_FR.UTF-8", "Second Name"},
                                                        {"C", "Second Name"},
                                                        {"", "Second Name"}}) {
        EXPECT_EQ(entry->localeString("Name", locale), name) << locale;
    }
    EXPECT_EQ(ApplicationDesktopEntry::localeVariants("sr_RS.UTF-8@latin"),
              (std::vector<std::string>{"sr_RS@latin", "sr_RS", "sr@latin", "sr"}));

    EXPECT_FALSE(ApplicationDesktopEntry::parse(""));
    EXPECT_FALSE(ApplicationDesktopEntry::parse("Name=No Group\n[Other]\nName=x\n"));
    EXPECT_FALSE(ApplicationDesktopEntry::parse(std::string("\x00\xff\xfe[Desktop", 10)));
    // Bytes that are not UTF-8 are carried as they are.
    auto latin = ApplicationDesktopEntry::parse("[Desktop Entry]\nName=Caf\xe9\n");
    ASSERT_TRUE(latin);
    EXPECT_EQ(latin->string("Name"), "Caf\xe9");
}

TEST(LinuxApplicationDesktopEntry, ExecArgumentsDropFieldCodesAndUndoQuoting) {
    struct Case {
        std::string exec;
        std::vector<std::string> arguments;
    };
    const std::vector<Case> cases{
        {"firefox %u", {"firefox"}},
        {"  gimp-2.10   %U  ", {"gimp-2.10"}},
        {"\"/opt/My Tool/run\" --flag %F", {"/opt/My Tool/run", "--flag"}},
        {"tool --name=%c --icon %i --file=%f", {"tool", "--name=", "--icon", "--file="}},
        {"printf 100%%", {"printf", "100%"}},
        {"echo \"a \\\"quoted\\\" \\$HOME \\`x\\` \\\\ end\"", {"echo", "a \"quoted\" $HOME `x` \\ end"}},
        {"tool \"\" %k", {"tool", ""}},
        {"env A=1 B=2 /snap/bin/code --force-user-env %F", {"env", "A=1", "B=2", "/snap/bin/code", "--force-user-env"}},
        {"", {}},
        {"%f", {}},
        {"\"unterminated quote", {}},
        {"trailing %", {"trailing", "%"}},
    };
    for (const auto& [exec, arguments] : cases) {
        EXPECT_EQ(ApplicationDesktopEntry::execArguments(exec), arguments) << exec;
    }
    // The string escapes come first: "\\s" in the file is a space inside the argument.
    auto entry = ApplicationDesktopEntry::parse("[Desktop Entry]\nExec=\"/opt/two\\swords/run\" \"a\\\\\\\\b\"\n");
    ASSERT_TRUE(entry);
    EXPECT_EQ(ApplicationDesktopEntry::execArguments(*entry->string("Exec")),
              (std::vector<std::string>{"/opt/two words/run", "a\\b"}));
}

// Inputs fuzzing found: a value holding a NUL byte reads as missing, and an
// Exec whose program comes out empty runs nothing.
TEST(LinuxApplicationDesktopEntry, FuzzFindingsNulBytesAndEmptyPrograms) {
    auto entry = ApplicationDesktopEntry::parse(std::string("[Desktop Entry]\nName=Tool\nExec=\"~/Applications/") +
                                                std::string(1, '\0') + "/x\"\nIcon=a" + std::string(1, '\0') +
                                                "\nCategories=A;B" + std::string(1, '\0') + ";\nPath=/opt\n");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->string("Name"), "Tool");
    EXPECT_EQ(entry->string("Exec"), std::nullopt);
    EXPECT_EQ(entry->raw("Exec"), std::nullopt);
    EXPECT_EQ(entry->localeString("Icon", "de_DE"), std::nullopt);
    EXPECT_TRUE(entry->strings("Categories").empty());
    EXPECT_EQ(entry->string("Path"), "/opt");

    struct Case {
        std::string exec;
        std::vector<std::string> arguments;
    };
    const std::vector<Case> cases{
        {"\"\"", {}},     {"\"\" --flag", {}},
        {"\"%f\"", {}},   {"\"%f\" tool", {}},
        {"\"%u\"%f", {}}, {"\"/opt/50%% off/run\" \"--ratio=50%%\"", {"/opt/50% off/run", "--ratio=50%"}},
    };
    for (const auto& [exec, arguments] : cases) {
        EXPECT_EQ(ApplicationDesktopEntry::execArguments(exec), arguments) << exec;
    }
}

TEST(LinuxApplicationDesktopEntry, ReadsAFileAndRefusesWhatIsNoEntry) {
    test::TemporaryFolder folder;
    const auto file = folder.write("a.desktop", "[Desktop Entry]\nName=A\n");
    EXPECT_EQ(ApplicationDesktopEntry::read(file)->string("Name"), "A");
    EXPECT_FALSE(ApplicationDesktopEntry::read(folder / "missing.desktop"));
    EXPECT_FALSE(ApplicationDesktopEntry::read(folder.folder("folder.desktop")));
    EXPECT_FALSE(
        ApplicationDesktopEntry::read(folder.write("big.desktop", "[Desktop Entry]\n" + std::string(300 * 1024, '#'))));
}

// Among many keys in several groups, each key is looked up in its own group
// only, the last of two equal keys wins wherever the first lies, and keys
// that only begin or end like another are no match.
TEST(LinuxApplicationDesktopEntry, FindsEachKeyOfEachGroupAmongMany) {
    const std::vector<std::string> groups{"Desktop Entry", "Desktop Action a", "Desktop Action b"};
    constexpr int keys = 200;
    std::string text = "[Desktop Entry]\nOnlyMain=main\n";
    for (std::size_t group = 0; group < groups.size(); ++group) {
        if (group > 0) {
            text += "[" + groups[group] + "]\n";
        }
        for (int index = 0; index < keys; ++index) {
            const int key = index * 37 % keys; // not in sorted order
            text += "K" + std::to_string(key) + "=" + std::to_string(group) + "-" + std::to_string(key) + "\n";
        }
        for (int key = 0; key < keys; key += 3) {
            text += "K" + std::to_string(key) + "=second\n";
        }
        text += "Name[de]=" + std::to_string(group) + "-de\n";
    }
    text += "[Desktop Action b]\nK1=repeated group\nOnlyRepeated=x\n";
    const auto entry = ApplicationDesktopEntry::parse(text);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->groups(), groups);
    for (std::size_t group = 0; group < groups.size(); ++group) {
        for (int key = 0; key < keys; ++key) {
            EXPECT_EQ(entry->string("K" + std::to_string(key), groups[group]),
                      key % 3 == 0 ? "second" : std::to_string(group) + "-" + std::to_string(key))
                << groups[group] << " K" << key;
        }
        struct Absent {
            const char* key;
        };
        for (const auto& [key] : std::vector<Absent>{{"K"}, {"K200"}, {"K1 "}, {"k1"}, {"K01"}, {"Name"}, {""}}) {
            EXPECT_FALSE(entry->raw(key, groups[group])) << groups[group] << " " << key;
        }
        EXPECT_EQ(entry->localeString("Name", "de_DE.UTF-8", groups[group]), std::to_string(group) + "-de");
        EXPECT_EQ(entry->raw("OnlyMain", groups[group]).has_value(), group == 0) << groups[group];
        EXPECT_FALSE(entry->raw("OnlyRepeated", groups[group])) << groups[group];
    }
    EXPECT_FALSE(entry->raw("K1", "Desktop Action"));
    EXPECT_FALSE(entry->raw("K1", "Desktop Action c"));

    // A copy answers alike.
    const auto copy = *entry;
    EXPECT_EQ(copy.string("K199", "Desktop Action b"), "2-199");
    EXPECT_EQ(copy.string("K198", "Desktop Action b"), "second");
    EXPECT_EQ(copy.groups(), groups);
}
