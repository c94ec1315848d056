#include "Modules/Uninstaller/BundleFixture.h"
#include "Modules/Uninstaller/OtherPlatform/ApplicationBundleReader.h"
#include "Modules/Uninstaller/OtherPlatform/BundleUninstallerCleaner.h"
#include "Modules/Uninstaller/OtherPlatform/LibraryResidueInventory.h"
#include "TestSupport/FakeCodeSigning.h"

#include <gtest/gtest.h>

using namespace duruzivoza;
using namespace duruzivoza::test;
namespace fs = std::filesystem;

namespace {

struct Home {
    TemporaryFolder folder;
    fs::path home = folder.folder("home");
    fs::path support = folder.folder("home/Library/Application Support");

    LibraryResidueInventory inventory(const std::vector<fs::path>& claimed = {}) const {
        return LibraryResidueInventory(home, std::nullopt, claimed, nullptr);
    }
    ApplicationBundle app(std::string name, std::optional<std::string> id, std::vector<std::string> groups = {},
                          std::string folderName = "Applications") const {
        return ApplicationBundle{
            folder.path() / folderName / (name + ".app"), name, std::move(id), {}, std::move(groups), {}};
    }
};

std::vector<fs::path> urls(const std::vector<ResidueFinding>& findings) {
    std::vector<fs::path> result;
    for (const auto& finding : findings) {
        result.push_back(finding.url);
    }
    return result;
}

} // namespace

TEST(LibraryResidueInventory, TheMakerFolderGivesItsProductsAndIsSharedWithTheRest) {
    Home h;
    for (const char* name : {"App", "App 2", "Makerapp2024", "Other", ".DS_Store"}) {
        h.folder.folder(std::string("home/Library/Application Support/Maker/") + name);
    }
    h.folder.folder("home/Library/Application Support/Maker App");
    h.folder.folder("home/Library/Application Support/App 2"); // exact tokens only outside the maker folder
    const auto target = h.app("Maker App", "com.maker.app");
    const auto residue = h.inventory().residue(target, {});

    const auto maker = h.support / "Maker";
    ASSERT_EQ(residue.findings.size(), 4u);
    EXPECT_EQ(residue.findings[0], (ResidueFinding{maker / "App", ResidueKind::data,
                                                   ResidueMatch::productInsideMakerFolder("App", "Maker")}));
    EXPECT_EQ(residue.findings[1].url, maker / "App 2");
    EXPECT_EQ(residue.findings[2].url, maker / "Makerapp2024");
    EXPECT_EQ(residue.findings[2].evidence(), EvidenceLevel::strong);
    EXPECT_EQ(residue.findings[3],
              (ResidueFinding{h.support / "Maker App", ResidueKind::data, ResidueMatch::productName("Maker App")}));
    ASSERT_EQ(residue.sharedFolders.size(), 1u);
    EXPECT_EQ(residue.sharedFolders[0], (SharedFolder{maker, {".DS_Store", "Other"}}));

    // The vendor token equal to the only product token: still a maker folder.
    const auto maker2 = h.app("Maker", "com.maker.maker");
    const auto again = h.inventory().residue(maker2, {});
    EXPECT_EQ(again.sharedFolders.size(), 1u);
    for (const auto& finding : again.findings) {
        EXPECT_NE(finding.url, maker);
    }
}

TEST(LibraryResidueInventory, TheFirstPlacementWinsAndClaimedComesBeforeGated) {
    Home h;
    const auto byID = h.folder.folder("home/Library/Application Support/com.maker.app");
    fs::create_directory_symlink(byID, h.support / "Maker App"); // same place by name
    const auto documents = h.folder.folder("home/Documents/kept");
    const auto claimedInDocuments = h.folder.folder("home/Documents/claimed");
    fs::create_directory_symlink(documents, h.folder.folder("home/Library/Caches") / "com.maker.app");
    fs::create_directory_symlink(claimedInDocuments, h.folder.folder("home/Library/WebKit") / "com.maker.app");
    const auto claimedParent = h.folder.folder("home/Library/HTTPStorages");
    h.folder.folder("home/Library/HTTPStorages/com.maker.app");

    const auto residue =
        h.inventory({claimedInDocuments, claimedParent}).residue(h.app("Maker App", "com.maker.app"), {});
    ASSERT_EQ(residue.findings.size(), 2u);
    EXPECT_EQ(residue.findings[0],
              (ResidueFinding{byID, ResidueKind::data, ResidueMatch::identifier("com.maker.app")}));
    // Inside a claimed folder is not the claimed folder.
    EXPECT_EQ(residue.findings[1].url, claimedParent / "com.maker.app");
    EXPECT_EQ(residue.claimedElsewhere, std::vector<fs::path>{h.home / "Library/WebKit/com.maker.app"});
    EXPECT_EQ(residue.gated, std::vector<fs::path>{h.home / "Library/Caches/com.maker.app"});
}

TEST(LibraryResidueInventory, ASecondCopyTurnsIdentifierMatchesIntoSharedOnes) {
    Home h;
    h.folder.folder("home/Library/Application Support/com.maker.app");
    h.folder.folder("home/Library/Application Support/Partition/com.maker.app.agent");
    h.folder.folder("home/Library/Application Support/Maker App");
    h.folder.folder("home/.maker-app");
    auto target = h.app("Maker App", "com.maker.app", {"group.maker"});
    target.nestedIDs = {"com.maker.app.agent"};
    const auto copy = h.app("Maker App", "com.maker.app", {"group.maker"}, "Copies");
    const InstalledApplications among{{target, copy, h.app("Editor", "org.sample.editor", {"group.maker"})}, {}};

    const auto residue = h.inventory().residue(target, among);
    ASSERT_EQ(residue.sharedIdentifiers.size(), 2u);
    EXPECT_EQ(residue.sharedIdentifiers[0], (SharedIdentifier{h.support / "com.maker.app", {copy.url}}));
    EXPECT_EQ(residue.sharedIdentifiers[1].url, h.support / "Partition/com.maker.app.agent");
    EXPECT_EQ(urls(residue.findings), (std::vector<fs::path>{h.support / "Maker App", h.home / ".maker-app"}));
    EXPECT_EQ(residue.findings[1].match, ResidueMatch::dotDirectory(".maker-app"));
    ASSERT_EQ(residue.groupContainers.size(), 1u);
    EXPECT_EQ(
        residue.groupContainers[0],
        (GroupContainerUse{"group.maker", h.home / "Library/Group Containers/group.maker", {"Editor", "Maker App"}}));

    // An installed nested-identifier owner answers for the child, not for a look-alike.
    const InstalledApplications editor{{h.app("Editor", "org.sample.editor")}, {}};
    h.folder.folder("home/Library/Application Support/org.sample.editor.agent");
    h.folder.folder("home/Library/Application Support/org.sample.editors");
    auto other = h.app("Other", "org.other.app");
    other.nestedIDs = {"org.sample.editor.agent", "org.sample.editors"};
    const auto shared = h.inventory().residue(other, editor);
    ASSERT_EQ(shared.sharedIdentifiers.size(), 1u);
    EXPECT_EQ(shared.sharedIdentifiers[0].url, h.support / "org.sample.editor.agent");
    EXPECT_EQ(urls(shared.findings), std::vector<fs::path>{h.support / "org.sample.editors"});
}

TEST(LibraryResidueInventory, ByHostPreferencesContainersAndGroups) {
    Home h;
    const auto byHost = h.folder.folder("home/Library/Preferences/ByHost");
    for (const char* name : {"org.sample.editor.0A1B.plist", "org.sample.editors.plist",
                             "org.sample.editor.0A1B.plist.bak", "org.sample.editor.PLIST"}) {
        h.folder.write(std::string("home/Library/Preferences/ByHost/") + name);
    }
    const auto container = h.folder.folder("home/Library/Containers/org.sample.editor");
    const auto residue = h.inventory().residue(h.app("Editor", "org.sample.editor", {"group.gone"}), {});
    ASSERT_EQ(residue.findings.size(), 1u);
    EXPECT_EQ(residue.findings[0], (ResidueFinding{byHost / "org.sample.editor.0A1B.plist", ResidueKind::preferences,
                                                   ResidueMatch::identifier("org.sample.editor")}));
    EXPECT_EQ(residue.containers, std::vector<fs::path>{container});
    ASSERT_EQ(residue.groupContainers.size(), 1u); // listed though its folder is missing
    EXPECT_TRUE(residue.groupContainers[0].otherApplications.empty());

    // No identifiers: names still match, identifiers, ByHost and containers do not.
    h.folder.folder("home/Library/Application Support/Editor");
    const auto nameless = h.inventory().residue(h.app("Editor", std::nullopt), {});
    EXPECT_EQ(urls(nameless.findings), std::vector<fs::path>{h.support / "Editor"});
    EXPECT_TRUE(nameless.containers.empty());
}

TEST(LibraryResidueInventory, ComposedAndDecomposedNamesAreEqual) {
    Home h;
    const auto decomposed = h.folder.folder("home/Library/Application Support/Cafe\u0301");
    h.folder.folder("home/.cafe\u0301");
    const auto residue = h.inventory().residue(h.app("Caf\u00E9", "org.cafe.x"), {});
    EXPECT_EQ(urls(residue.findings), (std::vector<fs::path>{decomposed, h.home / ".cafe\u0301"}));
}

// Names read from bundles become paths: whatever they hold, nothing outside
// the folder a candidate came from is offered.
TEST(LibraryResidueInventory, OutsideTextNeverStepsOutOfItsFolder) {
    Home h;
    const auto outside = h.folder.folder("outside");
    h.folder.write("outside/precious.txt", "keep");
    h.folder.folder("home/Documents");
    h.folder.write("home/Library/Preferences/..plist", "x");
    fs::create_directory_symlink(outside, h.folder.folder("home/Library/Caches") / "com.maker.linked");
    fs::create_directory_symlink(outside, h.support / "Linked");
    for (const char* hidden : {".config", ".ssh", ".local", ".git"}) {
        h.folder.folder(std::string("home/") + hidden);
    }
    FakeCodeSigning signing;

    struct Case {
        std::string label;
        ApplicationBundle bundle;
    };
    std::vector<Case> cases;
    for (const std::string id : {"", ".", "..", "../../Documents"}) {
        const auto url = writeBundle(h.folder, "Applications/Id" + std::to_string(cases.size()) + ".app", id);
        cases.push_back({"id '" + id + "'", ApplicationBundleReader::read(url, false, *CodeSigning::live())});
    }
    const auto rememberedDots =
        BundleUninstallerCleaner::withRememberedIdentity(h.app("Remembered", std::nullopt), {"..", "../x"});
    EXPECT_FALSE(rememberedDots.bundleID);
    cases.push_back({"remembered ..", rememberedDots});
    const auto grouped = writeBundle(h.folder, "Applications/Grouped.app", "com.maker.grouped");
    signing.table[grouped] = {.groups = {"../x", ".."}};
    const auto groupedBundle = ApplicationBundleReader::read(grouped, true, signing);
    EXPECT_TRUE(groupedBundle.appGroups.empty());
    cases.push_back({"group ../x", groupedBundle});
    cases.push_back({"slot link", h.app("Linked", "com.maker.linked")});
    for (const char* name : {"Config", "SSH", "Local", "Git"}) {
        cases.push_back({name, h.app(name, std::string("org.sample.") + name)});
    }

    const auto library = InstalledApplications::locationKey(h.home / "Library");
    for (const auto& c : cases) {
        const auto residue = h.inventory().residue(c.bundle, {});
        for (const auto& finding : residue.findings) {
            EXPECT_TRUE(InstalledApplications::isInside(InstalledApplications::locationKey(finding.url), library))
                << c.label << ": " << finding.url;
        }
        for (const auto& use : residue.groupContainers) {
            EXPECT_TRUE(ApplicationBundle::isUsableIdentifier(use.group)) << c.label;
        }
    }
}

TEST(LibraryResidueInventory, AnApplicationSupportFolderLinkedOutOfTheHomeOffersNothingOfIt) {
    TemporaryFolder folder;
    const auto home = folder.folder("home");
    const auto outside = folder.folder("elsewhere/support");
    folder.write("elsewhere/support/Foo/data.db", "not the home's");
    folder.write("elsewhere/support/com.maker.foo/cache", "not the home's");
    folder.folder("home/Library");
    fs::create_directory_symlink(outside, home / "Library/Application Support");
    folder.write("home/Library/Caches/com.maker.foo/blob", "the home's own");
    const ApplicationBundle foo{folder.path() / "Applications/Foo.app", "Foo", "com.maker.foo", {}, {}, {}};

    const auto residue = LibraryResidueInventory(home, std::nullopt, {}, nullptr).residue(foo, {});

    const auto found = urls(residue.findings);
    EXPECT_EQ(found, std::vector<fs::path>{home / "Library/Caches/com.maker.foo"});
}
