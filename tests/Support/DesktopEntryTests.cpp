// Desktop entries read as the desktop reads them, by both readers: the strict
// one of the startup items and the lenient one of installed applications.
// Each expected reading is what the Desktop Entry format and the desktop's own
// reader of it (GLib's key files, its launcher's Exec splitting) make of it.
#include "Support/ApplicationDesktopEntry.h"
#include "Support/DesktopEntry.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

using namespace duruzivoza;

namespace {

using Arguments = std::vector<std::string>;

DesktopEntry strictEntry(const std::string& lines) {
    auto parsed = DesktopEntry::parse("[Desktop Entry]\nType=Application\n" + lines);
    EXPECT_TRUE(std::holds_alternative<DesktopEntry>(parsed)) << lines;
    return std::holds_alternative<DesktopEntry>(parsed) ? std::get<DesktopEntry>(parsed) : DesktopEntry();
}

ApplicationDesktopEntry lenientEntry(const std::string& lines) {
    auto parsed = ApplicationDesktopEntry::parse("[Desktop Entry]\nType=Application\n" + lines);
    EXPECT_TRUE(parsed) << lines;
    return *parsed;
}

} // namespace

TEST(DesktopEntryValues, StringsBooleansAndListsAgreesWithTheDesktop) {
    struct Case {
        const char* what;
        std::string lines;
        const char* key;
        std::optional<std::string> string;
    };
    const std::vector<Case> strings{
        {"a key given twice: the last counts", "Name=First\nName=Second\n", "Name", "Second"},
        {"the supported escapes", "Comment=one\\stwo\\nthree\\tfour\\\\five\n", "Comment",
         "one two\nthree\tfour\\five"},
        {"an unknown escape makes the value invalid", "Comment=a\\eb\n", "Comment", std::nullopt},
        {"a semicolon escape belongs to lists only", "Comment=a\\;b\n", "Comment", std::nullopt},
        {"a backslash ending the value", "Comment=ends\\\n", "Comment", std::nullopt},
        {"blanks around the equals sign", "Comment  =  spaced out\n", "Comment", "spaced out"},
        {"CR LF line ends", "Comment=crlf\r\n", "Comment", "crlf"},
    };
    for (const auto& each : strings) {
        SCOPED_TRACE(each.what);
        EXPECT_EQ(strictEntry(each.lines).string(each.key), each.string);
        EXPECT_EQ(lenientEntry(each.lines).string(each.key), each.string);
    }

    struct BooleanCase {
        std::string value;
        std::optional<bool> reading;
    };
    const std::vector<BooleanCase> booleans{
        {"true", true}, {"1", true}, {"false", false}, {"0", false}, {"True", std::nullopt}, {"yes", std::nullopt},
    };
    for (const auto& each : booleans) {
        SCOPED_TRACE(each.value);
        EXPECT_EQ(strictEntry("NoDisplay=" + each.value + "\n").boolean("NoDisplay"), each.reading);
        EXPECT_EQ(lenientEntry("NoDisplay=" + each.value + "\n").boolean("NoDisplay"), each.reading == true);
    }

    struct ListCase {
        std::string value;
        std::vector<std::string> items;
    };
    const std::vector<ListCase> lists{
        {"A\\;B;C\\\\;;D", {"A;B", "C\\", "D"}},
        {"one\\stwo;three", {"one two", "three"}},
        {"A\\eB;C", {}},
        {"A;B\\", {}},
    };
    for (const auto& each : lists) {
        SCOPED_TRACE(each.value);
        EXPECT_EQ(strictEntry("Categories=" + each.value + "\n").strings("Categories"), each.items);
        EXPECT_EQ(lenientEntry("Categories=" + each.value + "\n").strings("Categories"), each.items);
    }
}

// Exec as the desktop launches it: the value's string escapes first, then the
// field codes, then the line split as a shell splits words.
TEST(DesktopEntryValues, ExecArgumentsAgreesWithTheDesktop) {
    struct Case {
        const char* what;
        std::string exec; // as written in the file
        std::optional<Arguments> arguments;
    };
    const std::vector<Case> cases{
        {"single quotes hold one argument", "prog 'single quoted'", Arguments{"prog", "single quoted"}},
        {"a shell command", "sh -c 'echo \"$HOME\"; exit 0'", Arguments{"sh", "-c", "echo \"$HOME\"; exit 0"}},
        {"a backslash outside quotes takes the next character", "prog a\\\\b", Arguments{"prog", "ab"}},
        {"an escaped blank", "prog two\\\\ words", Arguments{"prog", "two words"}},
        {"double quotes and their escapes", "prog \"say \\\\\"hi\\\\\" \\\\$HOME\"",
         Arguments{"prog", "say \"hi\" $HOME"}},
        {"a backslash in double quotes before another character stays", "prog \"a\\\\x\"", Arguments{"prog", "a\\x"}},
        {"quotes joined to a word", "prog --name='My App'", Arguments{"prog", "--name=My App"}},
        {"an unknown field code is dropped", "prog %x y", Arguments{"prog", "y"}},
        {"field codes go, inside a word and in quotes", "prog --file=%f \"%u\" %F", Arguments{"prog", "--file=", ""}},
        {"the codes the launcher fills are dropped here", "prog %i %c %k", Arguments{"prog"}},
        {"a percent sign written twice", "prog 50%% \"%%\"", Arguments{"prog", "50%", "%"}},
        {"a comment after a blank", "prog arg #not an argument", Arguments{"prog", "arg"}},
        {"a hash inside a word", "prog a#b", Arguments{"prog", "a#b"}},
        {"an unknown escape: no command", "prog a\\eb", std::nullopt},
        {"a double quote not closed: no command", "prog \"unterminated", std::nullopt},
        {"a single quote not closed: no command", "prog 'unterminated", std::nullopt},
        {"a lone backslash at the end: no command", "prog a\\\\", std::nullopt},
        {"an empty program: no command", "'' --flag", std::nullopt},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        const auto strict = strictEntry("Exec=" + each.exec + "\n");
        const auto exec = strict.string("Exec");
        const auto strictArguments = exec ? DesktopEntry::execArguments(*exec) : std::nullopt;
        EXPECT_EQ(strictArguments, each.arguments) << each.exec;
        const auto lenient = lenientEntry("Exec=" + each.exec + "\n");
        EXPECT_EQ(ApplicationDesktopEntry::execArguments(lenient.string("Exec").value_or("")),
                  each.arguments.value_or(Arguments{}))
            << each.exec;
    }
}
