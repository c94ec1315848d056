#include "Modules/Cache/OtherPlatform/DerivedDataDiscovery.h"
#include "Support/Localization.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

using namespace duruzivoza;
using duruzivoza::test::TemporaryFolder;
namespace fs = std::filesystem;
using Source = DerivedDataRoot::Source;

namespace {

DerivedDataDiscovery::PreferenceReader preference(std::optional<std::string> value) {
    return [value](const std::string& key) -> std::optional<std::string> {
        return key == DerivedDataDiscovery::customLocationKey ? value : std::nullopt;
    };
}

struct Fixture {
    TemporaryFolder folder;
    fs::path home = folder.folder("home");
    fs::path defaultRoot = home / "Library/Developer/Xcode/DerivedData";
    fs::path workspaces = home / "Library/Developer/XcodeBuildMCP/workspaces";
};

} // namespace

TEST(DerivedDataDiscovery, NothingThereGivesNoRoots) {
    Fixture f;
    EXPECT_TRUE(DerivedDataDiscovery(f.home, preference(std::nullopt)).roots().empty());
    // The live reader has no Xcode preferences to read here.
    EXPECT_EQ(DerivedDataDiscovery::xcodeDefault(DerivedDataDiscovery::customLocationKey), std::nullopt);
}

TEST(DerivedDataDiscovery, CustomLocationIsTrimmedAndComesFirst) {
    Fixture f;
    fs::create_directories(f.defaultRoot);
    auto custom = f.folder.folder("elsewhere/DD");
    auto roots = DerivedDataDiscovery(f.home, preference("  " + custom.native() + "\n")).roots();
    ASSERT_EQ(roots.size(), 2u);
    EXPECT_EQ(roots[0], (DerivedDataRoot{custom, Source::xcodeCustomLocation, std::nullopt}));
    EXPECT_EQ(roots[1], (DerivedDataRoot{f.defaultRoot, Source::xcodeDefault, std::nullopt}));
}

TEST(DerivedDataDiscovery, UnusableCustomLocationsAreRejected) {
    Fixture f;
    fs::create_directories(f.defaultRoot);
    auto file = f.folder.write("a-file", "x");
    const std::vector<std::string> values{
        "~/DerivedData", "relative/DD", "   \n", "", file.native(), (f.folder / "missing").native()};
    for (const auto& value : values) {
        auto roots = DerivedDataDiscovery(f.home, preference(value)).roots();
        ASSERT_EQ(roots.size(), 1u) << value;
        EXPECT_EQ(roots[0].source, Source::xcodeDefault) << value;
    }
}

TEST(DerivedDataDiscovery, CustomLocationAtTheDefaultOrLinkedToItIsListedOnce) {
    Fixture f;
    fs::create_directories(f.defaultRoot);
    auto link = f.folder / "link-to-default";
    fs::create_directory_symlink(f.defaultRoot, link);
    for (const auto& value : {f.defaultRoot, link}) {
        auto roots = DerivedDataDiscovery(f.home, preference(value.native())).roots();
        ASSERT_EQ(roots.size(), 1u) << value;
        EXPECT_EQ(roots[0].source, Source::xcodeCustomLocation) << value;
        EXPECT_EQ(roots[0].url, value);
    }
}

TEST(DerivedDataDiscovery, ProtectedPlacesAreIgnoredWithOneLogLine) {
    Fixture f;
    fs::create_directories(f.defaultRoot);
    for (const auto& value : {fs::path("/"), f.home, f.home.parent_path(), fs::path("/usr")}) {
        test::LogCapture log;
        auto roots = DerivedDataDiscovery(f.home, preference(value.native())).roots();
        ASSERT_EQ(roots.size(), 1u) << value;
        EXPECT_EQ(roots[0].source, Source::xcodeDefault) << value;
        std::size_t lines = 0;
        for (const auto& entry : log.entries()) {
            lines += entry.message.find("custom DerivedData location") != std::string::npos ? 1 : 0;
        }
        EXPECT_EQ(lines, 1u) << value;
    }
}

TEST(DerivedDataDiscovery, WorkspaceNames) {
    const std::pair<std::string, std::string> cases[] = {
        {"MyApp-0123456789ab", "MyApp"}, {"my-app-ABCDEF012345", "my-app"},
        {"MyApp-1234", "MyApp-1234"},    {"my-app-0123456789ag", "my-app-0123456789ag"},
        {"-0123456789ab", ""},           {"plain", "plain"},
    };
    for (const auto& [folder, name] : cases) {
        EXPECT_EQ(DerivedDataDiscovery::workspaceName(folder), name) << folder;
    }
}

TEST(DerivedDataDiscovery, WorkspacesInCodePointOrderHiddenSkippedLinksOnce) {
    Fixture f;
    fs::create_directories(f.defaultRoot);
    auto shared = f.folder.folder("shared-dd");
    for (const char* name : {"beta-0123456789ab", "Alpha-0123456789ab", "alpha-0123456789ab", ".hidden-0123456789ab"}) {
        fs::create_directories(f.workspaces / name / "DerivedData");
    }
    fs::create_directories(f.workspaces / "nodd");
    f.folder.write("home/Library/Developer/XcodeBuildMCP/workspaces/filedd/DerivedData", "x");
    fs::create_directories(f.workspaces / "link1");
    fs::create_directories(f.workspaces / "link2");
    fs::create_directory_symlink(shared, f.workspaces / "link1/DerivedData");
    fs::create_directory_symlink(shared, f.workspaces / "link2/DerivedData");
    fs::create_directories(f.workspaces / "zdefault");
    fs::create_directory_symlink(f.defaultRoot, f.workspaces / "zdefault/DerivedData");

    auto roots = DerivedDataDiscovery(f.home, preference(std::nullopt)).roots();
    std::vector<std::string> names;
    for (const auto& root : roots) {
        names.push_back(root.workspaceName.value_or("<default>"));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"<default>", "Alpha", "alpha", "beta", "link1"}));
    EXPECT_EQ(roots[1].source, Source::xcodeBuildMCP);
}

TEST(DerivedDataDiscovery, TitlesAndRawValues) {
    EXPECT_EQ((DerivedDataRoot{"/x", Source::xcodeCustomLocation, std::nullopt}.title()),
              L("deriveddata.title", L("deriveddata.source.custom")));
    EXPECT_EQ((DerivedDataRoot{"/x", Source::xcodeBuildMCP, "MyApp"}.title()),
              L("deriveddata.title.workspace", "MyApp", "XcodeBuildMCP"));
    EXPECT_EQ(DerivedDataRoot::label(Source::xcodeDefault), "Xcode");
    EXPECT_EQ(DerivedDataRoot::sourceNamed("xcodeBuildMCP"), Source::xcodeBuildMCP);
    EXPECT_EQ(DerivedDataRoot::sourceNamed("xcode"), std::nullopt);
}
