#include "Modules/LargeAndDuplicate/ContentAddressedStore.h"
#include "Modules/LargeAndDuplicate/FileAge.h"
#include "Modules/LargeAndDuplicate/LargeFileCatalogue.h"
#include "Services/FilePackages/FilePackage.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <optional>

namespace duruzivoza {
namespace {

namespace fs = std::filesystem;
using Date = std::chrono::system_clock::time_point;

TEST(FilePackageTests, ExtensionsAreComparedLowerCasedOnTheLastComponent) {
    struct Case {
        const char* path;
        bool isPackage;
    };
    const Case cases[] = {
        {"/h/Report.PAGES", true},    {"/h/Tool.app", true}, {"/h/Tool.app/", true}, {"/h/lib.sparsebundle", true},
        {"/h/archive.tar.gz", false}, {"/h/folder", false},  {"/h/.app", false},     {"/h/x.app/Contents", false},
        {"/h/name.", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FilePackage::isPackage(c.path), c.isPackage) << c.path;
    }
    EXPECT_EQ(FilePackage::extensions().size(), 29u);
}

TEST(ContentAddressedStoreTests, WholeComponentsInCaseOrder) {
    struct Case {
        const char* path;
        std::optional<ContentAddressedStore> store;
    };
    const Case cases[] = {
        {"/h/p/.git", ContentAddressedStore::git},
        {"/h/p/.git/objects/ab/cd", ContentAddressedStore::git},
        {"/h/p/.GIT/x", std::nullopt},
        {"/h/p/.gitignore", std::nullopt},
        {"/h/p/node_modules/a/.git/objects/x", ContentAddressedStore::git},
        {"/h/p/node_modules/a/b.js", ContentAddressedStore::nodeModules},
        {"/h/.pub-cache/hosted/x", ContentAddressedStore::pubCache},
        {"/h/node_modules_old/x", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ContentAddressedStores::owning(c.path), c.store) << c.path;
    }
    for (auto store : ContentAddressedStores::allCases) {
        EXPECT_EQ(ContentAddressedStores::fromRawValue(ContentAddressedStores::rawValue(store)), store);
    }
    EXPECT_EQ(ContentAddressedStores::fromRawValue(".Git"), std::nullopt);
}

TEST(FileAgeReaderTests, DateAddedFirstThenModificationDate) {
    const Date added = Date(std::chrono::seconds(1000));
    const Date modified = Date(std::chrono::seconds(2000));
    auto addedReader = [&](const fs::path& path) -> std::optional<Date> {
        return path == "/with" ? std::optional<Date>(added) : std::nullopt;
    };
    auto modifiedReader = [&](const fs::path& path) -> std::optional<Date> {
        return path == "/missing" ? std::nullopt : std::optional<Date>(modified);
    };
    EXPECT_EQ(FileAgeReader::age("/with", addedReader, modifiedReader), (FileAge{added, false}));
    EXPECT_EQ(FileAgeReader::age("/without", addedReader, modifiedReader), (FileAge{modified, true}));
    EXPECT_EQ(FileAgeReader::age("/missing", addedReader, modifiedReader), std::nullopt);

    test::TemporaryFolder folder;
    auto file = folder.write("a", "x");
    auto live = FileAgeReader::age(file);
    ASSERT_TRUE(live);
    EXPECT_TRUE(live->usedModificationDate);
    EXPECT_EQ(FileAgeReader::age(folder / "gone"), std::nullopt);
    EXPECT_TRUE(DatalessIOPolicy::apply());
    EXPECT_TRUE(DatalessIOPolicy::apply());
}

TEST(LargeFileCatalogueTests, RootsExclusionsAndUnscannedFolders) {
    const fs::path home = "/Users/a";
    LargeFileCatalogue closed(home, false, {});
    EXPECT_EQ(closed.roots(), (std::vector<FileRoot>{{home, false}}));
    EXPECT_EQ(closed.unscannedPersonalFolders().size(), 6u);
    EXPECT_EQ(closed.unscannedPersonalFolders().front(), home / "Documents");
    EXPECT_EQ(closed.excludedDirectories(),
              (std::vector<fs::path>{home / "Library", home / ".Trash", home / ".cache", home / ".local/share",
                                     home / ".config", home / ".local/state"}));

    LargeFileCatalogue open(home, true, {});
    ASSERT_EQ(open.roots().size(), 8u);
    EXPECT_EQ(open.roots()[0], (FileRoot{home, false}));
    EXPECT_EQ(open.roots()[1], (FileRoot{home / "Documents", true}));
    EXPECT_EQ(open.roots()[6], (FileRoot{home / "Movies", true}));
    EXPECT_TRUE(open.unscannedPersonalFolders().empty());

    // Base folders set elsewhere in the home join the exclusions; the home
    // itself, places outside it and repeats do not.
    LargeFileCatalogue moved(home, false,
                             {"/Users/a/xdg/data", "/Users/a", "/Users", "/var/cache", "/Users/a/.config/"});
    auto excluded = moved.excludedDirectories();
    ASSERT_EQ(excluded.size(), 7u);
    EXPECT_EQ(excluded.back(), fs::path("/Users/a/xdg/data"));

    EXPECT_EQ(LargeFileThresholds::standard(), (LargeFileThresholds{4194304, 31536000, 20}));
}

} // namespace
} // namespace duruzivoza
