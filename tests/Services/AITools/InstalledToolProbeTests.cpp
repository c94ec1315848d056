#include "Services/AITools/InstalledToolProbe.h"
#include "Services/AITools/OtherPlatform/BundleIdentifier.h"
#include "TestSupport/AsNobody.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <optional>

using namespace duruzivoza;
namespace fs = std::filesystem;

namespace {

std::string infoPlist(const std::string& identifier) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\"><dict><key>CFBundleIdentifier</key><string>" +
           identifier + "</string></dict></plist>\n";
}

const char* text(ToolPresence presence) {
    switch (presence) {
    case ToolPresence::present:
        return "present";
    case ToolPresence::absent:
        return "absent";
    case ToolPresence::undetermined:
        return "undetermined";
    }
    return "?";
}

} // namespace

TEST(InstalledToolProbe, NothingToSearch) {
    InstalledToolProbe probe({}, {});
    EXPECT_TRUE(probe.searchedDirectories().empty());
    EXPECT_TRUE(probe.isComplete());
    EXPECT_EQ(probe.presence(ToolPresenceRule::executable({"claude"})), ToolPresence::absent);
    EXPECT_EQ(probe.presence(ToolPresenceRule::undecidable()), ToolPresence::undetermined);
}

TEST(InstalledToolProbe, BundlesOneLevelDownAndExecutableNames) {
    test::TemporaryFolder folder;
    auto applications = folder.folder("root/Applications");
    folder.write("root/Applications/Claude.app/Contents/Info.plist", infoPlist("com.anthropic.claudefordesktop"));
    folder.write("root/Applications/Tools/Cursor.app/Contents/Info.plist", infoPlist("com.todesktop.230313mzl4w4u92"));
    folder.write("root/Applications/Deep/Er/Windsurf.app/Contents/Info.plist", infoPlist("com.exafunction.windsurf"));
    folder.folder("root/Applications/Ollama.APP");
    folder.write("root/Applications/Broken.app/Contents/Info.plist", "not a property list");
    auto bin = folder.folder("home/.local/bin");
    fs::create_symlink(folder / "nowhere", bin / "copilot");
    InstalledToolProbe probe({applications, folder / "home/Applications"}, {bin, folder / "missing"}, true,
                             BundleIdentifier::of);

    EXPECT_EQ(probe.searchedDirectories(), (std::vector<fs::path>{applications, bin}));
    EXPECT_TRUE(probe.isComplete());
    struct Case {
        const char* name;
        ToolPresenceRule rule;
        ToolPresence expected;
    };
    const Case cases[] = {
        {"bundle at the top", ToolPresenceRule::application({"Claude"}, {}), ToolPresence::present},
        {"identifier at the top", ToolPresenceRule::application({}, {"com.anthropic.claudefordesktop"}),
         ToolPresence::present},
        {"one level down", ToolPresenceRule::application({"Cursor"}, {}), ToolPresence::present},
        {"identifier one level down", ToolPresenceRule::application({}, {"com.todesktop.230313mzl4w4u92"}),
         ToolPresence::present},
        {"two levels down", ToolPresenceRule::application({"Windsurf"}, {"com.exafunction.windsurf"}),
         ToolPresence::absent},
        {"capital extension", ToolPresenceRule::application({"Ollama"}, {}), ToolPresence::absent},
        {"broken property list still names the bundle", ToolPresenceRule::application({"Broken"}, {}),
         ToolPresence::present},
        {"dangling link counts", ToolPresenceRule::executable({"copilot"}), ToolPresence::present},
        {"applications miss, executable hits", ToolPresenceRule{{"Nothing"}, {"x.y"}, {"copilot"}},
         ToolPresence::present},
        {"case matters", ToolPresenceRule::application({"claude"}, {}), ToolPresence::absent},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(text(probe.presence(c.rule)), text(c.expected)) << c.name;
    }

    // The live switch: a bundle not found proves nothing; an executable still does.
    InstalledToolProbe live({applications}, {bin}, false, BundleIdentifier::of);
    EXPECT_EQ(live.presence(ToolPresenceRule::application({"Windsurf"}, {})), ToolPresence::undetermined);
    EXPECT_EQ(live.presence(ToolPresenceRule{{"Ollama"}, {}, {"ollama"}}), ToolPresence::undetermined);
    EXPECT_EQ(live.presence(ToolPresenceRule::executable({"codex"})), ToolPresence::absent);
    EXPECT_EQ(live.presence(ToolPresenceRule::application({"Claude"}, {})), ToolPresence::present);
}

TEST(InstalledToolProbe, AnUnlistableExecutableFolderLeavesPresenceUndetermined) {
    test::TemporaryFolder folder;
    ASSERT_EQ(::chmod(folder.path().c_str(), 0755), 0);
    auto closed = folder.folder("bin");
    folder.write("bin/codex", "x");
    ASSERT_EQ(::chmod(closed.c_str(), 0700), 0);
    auto answer = test::runAsNobody([&] {
        if (::access(folder.path().c_str(), X_OK) != 0) {
            return std::string("closed parents");
        }
        InstalledToolProbe probe({}, {closed});
        return std::string(probe.isComplete() ? "complete " : "incomplete ") +
               std::to_string(probe.searchedDirectories().size()) + " " +
               text(probe.presence(ToolPresenceRule::executable({"codex"})));
    });
    if (!answer || *answer == "closed parents") {
        GTEST_SKIP() << "cannot act as uid 65534 in the temporary folder here";
    }
    EXPECT_EQ(*answer, "incomplete 1 undetermined");
}

TEST(InstalledToolProbe, DefaultExecutableFolders) {
    auto folders = InstalledToolProbe::executableDirectories("/home/u", "/");
    ASSERT_EQ(folders.size(), 9u);
    EXPECT_EQ(folders.front(), fs::path("/opt/homebrew/bin"));
    EXPECT_EQ(folders[5], fs::path("/home/u/.local/bin"));
    EXPECT_EQ(folders.back(), fs::path("/home/u/.volta/bin"));
}

TEST(InstalledToolProbe, LinuxApplicationsAnswerLikeBundlesAndACompleteListProvesAbsence) {
    InstalledToolProbe probe({}, {}, false);
    const auto cursor = ToolPresenceRule::application({"Cursor"}, {"com.todesktop.cursor"});
    const auto claude = ToolPresenceRule::application({"Claude"}, {"com.anthropic.claude"});
    EXPECT_EQ(probe.presence(claude), ToolPresence::undetermined); // no bundles: nothing proven

    LinuxApplications installed;
    LinuxApplication application;
    application.desktopID = application.identifier = "cursor";
    application.name = application.unlocalizedName = "Cursor";
    installed.applications.push_back(application);
    application.desktopID = application.identifier = "com.anthropic.claude";
    application.name = application.unlocalizedName = "Claude Desktop";
    installed.applications.push_back(application);
    probe.addApplications(installed);
    EXPECT_EQ(probe.presence(cursor), ToolPresence::present);
    EXPECT_EQ(probe.presence(claude), ToolPresence::present); // by identifier
    EXPECT_EQ(probe.presence(ToolPresenceRule::application({"Other"}, {"org.other"})), ToolPresence::absent);

    InstalledToolProbe partial({}, {}, false);
    installed.refusedDirectories.push_back("/usr/share/applications");
    partial.addApplications(installed);
    EXPECT_EQ(partial.presence(ToolPresenceRule::application({"Other"}, {"org.other"})), ToolPresence::undetermined);
}

TEST(InstalledToolProbe, RealDesktopNpmrcPrefixAsNpmReadsIt) {
    const fs::path adaHome = "/home/ada";
    const std::map<std::string, std::string> environment{{"HOME", "/home/ada"}, {"TOOLS", "/home/ada/tools"}};
    struct Case {
        const char* name;
        const char* text;
        std::optional<std::string> prefix;
    };
    const std::vector<Case> cases{
        {"none", "registry=https://registry.npmjs.org/\n", std::nullopt},
        {"plain", "prefix=/home/ada/.npm-packages\n", "/home/ada/.npm-packages"},
        {"spaced, with a comment after", "  prefix = /home/ada/npm ; moved\r\n", "/home/ada/npm"},
        {"quoted", "prefix=\"/home/ada/my npm\"\n", "/home/ada/my npm"},
        {"the home's tilde", "prefix=~/.npm-global\n", "/home/ada/.npm-global"},
        {"a variable", "prefix=${TOOLS}/node\n", "/home/ada/tools/node"},
        {"an unset variable", "prefix=${NPM_TOOLS}/node\n", std::nullopt},
        {"commented out", "; prefix=/home/ada/old\n# prefix=/home/ada/older\n", std::nullopt},
        {"the last one wins", "prefix=/home/ada/a\nprefix=/home/ada/b\n", "/home/ada/b"},
        {"only a section's key", "[@scope]\nprefix=/home/ada/scoped\n", std::nullopt},
        {"empty", "prefix=\n", std::nullopt},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(InstalledToolProbe::npmrcPrefix(testCase.text, adaHome, environment), testCase.prefix);
    }
}

TEST(InstalledToolProbe, RealDesktopSessionFoldersComeFirstThenNodeInstallsThenTheUsersOwn) {
    test::TemporaryFolder folder;
    const auto toolHome = folder.folder("home");
    folder.folder("home/.nvm/versions/node/v22.11.0/bin");
    folder.folder("home/.nvm/versions/node/v20.18.1/bin");
    folder.write("home/.npmrc", "prefix=~/.npm-packages\n");
    const std::vector<fs::path> path{toolHome / ".nvm/versions/node/v22.11.0/bin", folder / "root/usr/bin"};
    EXPECT_EQ(InstalledToolProbe::sessionExecutableDirectories(path, toolHome, folder / "root", {}),
              (std::vector<fs::path>{toolHome / ".nvm/versions/node/v22.11.0/bin", folder / "root/usr/bin",
                                     toolHome / ".nvm/versions/node/v20.18.1/bin", toolHome / ".npm-packages/bin",
                                     toolHome / ".npm-global/bin", toolHome / ".local/bin", toolHome / "bin",
                                     toolHome / ".bun/bin", toolHome / ".volta/bin"}));

    // A prefix the check of folders named from outside refuses is passed over.
    folder.write("home/.npmrc", "prefix=/usr\n");
    const auto refused = InstalledToolProbe::nodeProgramDirectories(toolHome, folder / "root", {});
    EXPECT_EQ(std::find(refused.begin(), refused.end(), fs::path("/usr/bin")), refused.end());
}
