#include "Modules/Uninstaller/BundleFixture.h"
#include "Modules/Uninstaller/OtherPlatform/BundleFolders.h"
#include "Modules/Uninstaller/OtherPlatform/SystemTraces.h"
#include "Modules/Uninstaller/UninstallerCatalogue.h"
#include "TestSupport/AsNobody.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace duruzivoza;
using namespace duruzivoza::test;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> names(const InstalledApplications& installed) {
    std::vector<std::string> result;
    for (const auto& application : installed.applications) {
        result.push_back(application.name);
    }
    return result;
}

InstalledApplications scanned(const std::vector<fs::path>& folders) {
    return BundleFolders::scan(folders, false, nullptr, *CodeSigning::live());
}

} // namespace

TEST(InstalledApplications, ListsOneLevelDownNeverThroughALinkAndEachPlaceOnce) {
    TemporaryFolder folder;
    const auto apps = folder.folder("Applications");
    writeBundle(folder, "Applications/Beta.app", "com.maker.beta");
    writeBundle(folder, "Applications/Utilities/Alpha.app", "com.maker.alpha");
    writeBundle(folder, "Applications/A/B/Deep.app", "com.maker.deep");
    writeBundle(folder, "Applications/Upper.APP", "com.maker.upper");
    writeBundle(folder, "Applications/.Hidden.app", "com.maker.hidden");
    writeBundle(folder, "Elsewhere/Linked.app", "com.maker.linked");
    writeBundle(folder, "Elsewhere/Inner/Other.app", "com.maker.other");
    fs::create_directory_symlink(folder / "Elsewhere/Inner", apps / "LinkedFolder");
    fs::create_directory_symlink(folder / "Elsewhere/Linked.app", apps / "Gamma.app");
    const auto home = folder.folder("home/Applications");
    fs::create_directory_symlink(folder / "Applications/Beta.app", home / "Beta.app");

    std::vector<fs::path> reported;
    const auto installed = BundleFolders::scan(
        {apps, home, apps, apps / "Utilities"}, false, [&](const fs::path& url) { reported.push_back(url); },
        *CodeSigning::live());
    EXPECT_EQ(names(installed), (std::vector<std::string>{"Beta", "Gamma", "Alpha"}));
    EXPECT_EQ(reported, (std::vector<fs::path>{apps / "Beta.app", apps / "Gamma.app", apps / "Utilities/Alpha.app"}));
    EXPECT_EQ(installed.applications[1].url, apps / "Gamma.app"); // as listed, not resolved
    EXPECT_TRUE(installed.isComplete());

    EXPECT_TRUE(scanned({}).applications.empty());
    EXPECT_TRUE(scanned({}).isComplete());
    EXPECT_TRUE(scanned({folder / "missing"}).isComplete());

    // A link to a listed application adds nothing; a new bundle goes last.
    const auto extra = BundleFolders::scan({folder / "Elsewhere"}, false, nullptr, *CodeSigning::live());
    const auto both = installed.including(extra.applications);
    EXPECT_EQ(names(both), (std::vector<std::string>{"Beta", "Gamma", "Alpha", "Other"}));
    ApplicationBundle added{folder / "Elsewhere/New.app", "New", std::nullopt, {}, {}, {}};
    EXPECT_EQ(names(installed.including({added})).back(), "New");
    EXPECT_EQ(installed.application(home / "Beta.app")->url, apps / "Beta.app");
    EXPECT_FALSE(installed.application(folder / "Elsewhere/Inner/Other.app"));
}

TEST(InstalledApplications, AFolderThatCannotBeListedMakesTheListIncomplete) {
    TemporaryFolder folder;
    const auto apps = folder.folder("Applications");
    writeBundle(folder, "Applications/Open.app", "com.maker.open");
    writeBundle(folder, "Applications/Closed/Hidden.app", "com.maker.hidden");
    ::chmod((apps / "Closed").c_str(), 0700);
    ::chmod(folder.path().c_str(), 0755);
    const auto answer = runAsNobody([&] {
        const auto installed = scanned({apps});
        std::string text = installed.isComplete() ? "complete" : "incomplete";
        for (const auto& refused : installed.refusedDirectories) {
            text += " " + refused.filename().string();
        }
        return text + " " + std::to_string(installed.applications.size());
    });
    if (!answer) {
        GTEST_SKIP() << "cannot drop to another user";
    }
    EXPECT_EQ(*answer, "incomplete Closed 1");

    // A file where a folder is expected is refused too; a missing one is not.
    folder.write("NotAFolder", "x");
    EXPECT_EQ(scanned({folder / "NotAFolder"}).refusedDirectories, std::vector<fs::path>{folder / "NotAFolder"});
}

TEST(InstalledApplications, AnswersOwnershipQuestions) {
    const auto app = [](std::string name, std::string id, std::vector<std::string> groups = {}) {
        return ApplicationBundle{"/Applications/" + name + ".app", name, std::move(id), {}, std::move(groups), {}};
    };
    InstalledApplications installed{
        {app("Editor", "org.sample.editor", {"group.sample"}), app("Maker App", "com.maker.app", {"group.sample"})},
        {}};
    EXPECT_EQ(installed.claimant("org.sample.editor.agent")->name, "Editor");
    EXPECT_FALSE(installed.claimant("org.sample.editors"));
    EXPECT_EQ(installed.sibling("COM.Maker.Gone")->name, "Maker App");
    EXPECT_FALSE(installed.sibling("com.other.gone"));
    EXPECT_FALSE(installed.sibling("single"));
    EXPECT_EQ(installed.users("group.sample").size(), 2u);

    const std::vector<std::pair<std::string, std::optional<std::string>>> prefixes{
        {"single", std::nullopt},
        {"com.maker", "com.maker"},
        {"com..maker.app", "com.maker"},
        {"Com.Maker.App", "com.maker"},
    };
    for (const auto& [identifier, prefix] : prefixes) {
        EXPECT_EQ(InstalledApplications::makerPrefix(identifier), prefix) << identifier;
    }
    EXPECT_TRUE(InstalledApplications::isInside("/a/b", "/a"));
    EXPECT_TRUE(InstalledApplications::isInside("/a", "/"));
    EXPECT_FALSE(InstalledApplications::isInside("/ab", "/a"));
    EXPECT_FALSE(InstalledApplications::isInside("/a", "/a"));
}

TEST(UninstallerCatalogue, SlotsAndHiddenHomeFolders) {
    TemporaryFolder folder;
    const auto home = folder.folder("home");
    UninstallerCatalogue catalogue(home);
    EXPECT_EQ(catalogue.identifierSlots().size(), 9u);
    EXPECT_EQ(catalogue.identifierSlots()[7].url("com.maker.app"),
              home / "Library/Saved Application State/com.maker.app.savedState");
    EXPECT_EQ(catalogue.identifierSlots()[0].url("com.maker.app"), home / "Library/Application Support/com.maker.app");
    EXPECT_EQ(catalogue.identifierSlots()[6].kind, ResidueKind::data);
    EXPECT_EQ(catalogue.identifierSlots()[4].kind, ResidueKind::cache);
    EXPECT_FALSE(residueKind("Data"));
    EXPECT_EQ(residueKind("savedState"), ResidueKind::savedState);

    folder.folder("home/.maker");
    folder.folder("home/Visible");
    folder.write("home/.hiddenfile");
    fs::create_directory_symlink(home / "Visible", home / ".linked");
    EXPECT_EQ(catalogue.dotDirectories(), std::vector<fs::path>{home / ".maker"});

    const auto launchd = SystemTraces::jobFolders(home, "/root-x");
    ASSERT_EQ(launchd.size(), 3u);
    EXPECT_EQ(launchd[0].url, home / "Library/LaunchAgents");
    EXPECT_EQ(launchd[0].domain, StartupScope::user);
    EXPECT_EQ(launchd[2].url, fs::path("/root-x/Library/LaunchDaemons"));
    EXPECT_EQ(launchd[2].domain, StartupScope::system);
}
