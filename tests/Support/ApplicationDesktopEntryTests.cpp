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
                                           "Comment=one\\stwo\\nthree\\\\four\\;\n"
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
    EXPECT_EQ(entry->string("Name"), "Text Editor"); // the first of two equal keys
    EXPECT_EQ(entry->string("Comment"), "one two\nthree\\four\\;");
    EXPECT_EQ(entry->strings("Categories"), (std::vector<std::string>{"Utility", "Text;Editor", "Office"}));
    EXPECT_FALSE(entry->boolean("NoDisplay")); // only "true" is true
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
                                                        {"fr_FR.UTF-8", "Text Editor"},
                                                        {"C", "Text Editor"},
                                                        {"", "Text Editor"}}) {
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
        {"\"unterminated quote", {"unterminated quote"}},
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

TEST(LinuxApplicationDesktopEntry, ReadsAFileAndRefusesWhatIsNoEntry) {
    test::TemporaryFolder folder;
    const auto file = folder.write("a.desktop", "[Desktop Entry]\nName=A\n");
    EXPECT_EQ(ApplicationDesktopEntry::read(file)->string("Name"), "A");
    EXPECT_FALSE(ApplicationDesktopEntry::read(folder / "missing.desktop"));
    EXPECT_FALSE(ApplicationDesktopEntry::read(folder.folder("folder.desktop")));
    EXPECT_FALSE(ApplicationDesktopEntry::read(folder.write("big.desktop", "[Desktop Entry]\n" + std::string(300 * 1024, '#'))));
}
