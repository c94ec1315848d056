#include "Modules/Cache/CacheFixture.h"
#include "Modules/Cache/CacheGroup.h"
#include "Platform/ProgramFolders.h"
#include "Support/Localization.h"
#include "Support/PathIdentity.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace duruzivoza;
using duruzivoza::test::CacheFixture;
using duruzivoza::test::ScriptedRunner;
namespace fs = std::filesystem;

namespace {

const CleanupItem* find(const ScanResult& result, const std::string& id) {
    auto found =
        std::find_if(result.items.begin(), result.items.end(), [&](const auto& item) { return item.id == id; });
    return found == result.items.end() ? nullptr : &*found;
}

std::vector<std::string> ids(const ScanResult& result) {
    std::vector<std::string> list;
    for (const auto& item : result.items) {
        list.push_back(item.id);
    }
    return list;
}

// Makes the scripted simulator tool present, with a developer folder that holds simctl.
void installSimulatorTool(CacheFixture& f) {
    auto developer = f.folder.folder("Developer");
    f.folder.write("Developer/usr/bin/simctl", "#!");
    f.runner->answer("/usr/bin/xcode-select", "-p", ScriptedRunner::printing(developer.native() + "\n"));
}

} // namespace

TEST(LibraryCacheCleaner, AnEmptyMachineGivesOnlyTheNotesShownWhenMissing) {
    CacheFixture f;
    std::vector<ScanProgress> progress;
    auto result = f.libraryCleaner().scan({}, [&](const ScanProgress& p) { progress.push_back(p); });
    EXPECT_EQ(ids(result), (std::vector<std::string>{"cache.note.simulator-images"}));
    EXPECT_TRUE(result.failures.empty());
    EXPECT_TRUE(result.counts.empty());
    // One report per catalogue row, before measuring; the tool's absence adds no row.
    ASSERT_EQ(progress.size(), 26u);
    EXPECT_EQ(progress.front().itemsFound, 0);
    EXPECT_EQ(progress.back().itemsFound, 1);
    EXPECT_EQ(f.runner->runs().size(), 1u);
}

TEST(LibraryCacheCleaner, ClaimsGrowAsRowsAreOfferedAndAIPlacesAreHandedOver) {
    CacheFixture f;
    auto caches = f.folder.folder("home/Library/Caches");
    auto derived = f.folder.folder("home/Library/Caches/MyDerivedData");
    f.folder.write("home/Library/Caches/MyDerivedData/build.o", "object");
    f.customDerivedData = derived.native();
    f.folder.write("home/Library/Caches/com.example.app/data", "d");
    auto aiCache = f.folder.folder("home/Library/Caches/ai-tool");
    auto nested = f.folder.folder("home/.cache/tools/ai-deep");
    f.folder.write("home/.cache/tools/ai-deep/model", "m");
    f.folder.write("home/.cache/plain/file", "p");
    f.claimed = {aiCache, nested, f.home / ".cache/missing-ai"};

    auto result = f.libraryCleaner().scan({});
    const auto list = ids(result);
    const std::string derivedID = "cache.deriveddata." + PathIdentity::slug(PathIdentity::canonical(derived));
    EXPECT_EQ(std::count(list.begin(), list.end(), derivedID), 1);
    EXPECT_EQ(find(result, "cache.caches.MyDerivedData"), nullptr);
    EXPECT_EQ(find(result, "cache.caches.ai-tool"), nullptr);
    ASSERT_NE(find(result, "cache.caches.com-example-app"), nullptr);
    // The entry holding an AI place is left out of ~/.cache, with the warning.
    const auto* xdg = find(result, "cache.package.xdg-cache");
    ASSERT_NE(xdg, nullptr);
    EXPECT_EQ(xdg->removalPaths, (std::vector<fs::path>{f.home / ".cache/plain"}));
    EXPECT_EQ(xdg->warning, L("cache.xdg.excluded.warning"));
    // Only the claimed place directly inside a cache root counts.
    const auto* note = find(result, "cache.note.ai");
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->title, L("cache.note.ai.title", std::int64_t{1}));
    EXPECT_EQ(note->risk, RiskTier::info);
    EXPECT_EQ(note->groupID, CacheGroup::notes);
    EXPECT_FALSE(note->path.has_value());
    (void)caches;
}

TEST(LibraryCacheCleaner, DerivedDataInAPersonalFolderFollowsTheSwitch) {
    CacheFixture f;
    auto derived = f.folder.folder("home/Documents/DerivedData");
    f.folder.write("home/Documents/DerivedData/x", "x");
    f.customDerivedData = derived.native();
    const std::string id = "cache.deriveddata." + PathIdentity::slug(PathIdentity::canonical(derived));

    auto result = f.libraryCleaner().scan({});
    const auto* note = find(result, id);
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->risk, RiskTier::info);
    EXPECT_EQ(note->method.kind(), RemovalMethod::Kind::notRemovable);
    EXPECT_EQ(note->reclaimableBytes, std::nullopt);
    EXPECT_EQ(note->title,
              L("cache.deriveddata.protected.title", L("deriveddata.title", L("deriveddata.source.custom"))));

    f.scansProtectedFolders = true;
    result = f.libraryCleaner().scan({});
    const auto* row = find(result, id);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->risk, RiskTier::on);
    EXPECT_EQ(row->method, RemovalMethod::byPreference());
    EXPECT_GT(row->logicalBytes, 0);
}

TEST(LibraryCacheCleaner, SimulatorRows) {
    CacheFixture f;
    installSimulatorTool(f);
    auto data = f.folder.write("home/sim/unavailable/data/file", "0123456789").parent_path();
    f.runner->answer("/usr/bin/xcrun", "Previews", ScriptedRunner::printing("", 1, "previews broken"));
    f.runner->answer("/usr/bin/xcrun", "IB Support", ScriptedRunner::printing(R"({"devices":{}})"));
    f.runner->answer("/usr/bin/xcrun",
                     "list\x1f"
                     "devices",
                     ScriptedRunner::printing(R"({"devices":{"iOS-17":[
                         {"udid":"BOOTED","name":"Phone","state":"Booted","isAvailable":true,"dataPathSize":777,
                          "dataPath":"/nowhere/at/all"},
                         {"udid":"GONE","name":"Old Phone","state":"Shutdown","isAvailable":false,
                          "dataPath":")" + data.native() +
                                              R"("},
                         {"udid":"-rf","name":"Evil","state":"Shutdown","isAvailable":true}]}})"));
    f.runner->answer("/usr/bin/xcrun", "runtime",
                     ScriptedRunner::printing(R"({"a":{"identifier":"R-KEEP","deletable":false,"sizeBytes":5},
                         "b":{"identifier":"R-DEL","deletable":true,"path":"/Library/r.dmg",
                              "platformIdentifier":"com.apple.platform.iphonesimulator","version":"17.0"},
                         "c":{"identifier":"--all","deletable":true}})"));
    test::LogCapture log;
    auto result = f.libraryCleaner().scan({});

    ASSERT_EQ(result.failures.size(), 1u);
    EXPECT_EQ(result.failures[0].id, "cache.failure.devices.previews");
    EXPECT_EQ(result.failures[0].title, L("cache.failure.devices.title", L("simulator.set.previews")));
    EXPECT_NE(result.failures[0].detail.find("previews broken"), std::string::npos);

    const auto* booted = find(result, "cache.simulator.device.default.BOOTED");
    ASSERT_NE(booted, nullptr);
    EXPECT_EQ(booted->risk, RiskTier::off);
    EXPECT_EQ(booted->logicalBytes, 777);
    EXPECT_EQ(booted->title, "Phone (" + L("simulator.set.default") + ")");
    ASSERT_EQ(booted->preconditions.size(), 1u);
    EXPECT_FALSE(booted->preconditions[0].isSatisfied);
    EXPECT_EQ(booted->method, RemovalMethod::command({"/usr/bin/xcrun", {"simctl", "delete", "BOOTED"}}));

    const auto* gone = find(result, "cache.simulator.device.default.GONE");
    ASSERT_NE(gone, nullptr);
    EXPECT_EQ(gone->risk, RiskTier::on);
    EXPECT_EQ(gone->logicalBytes, 10);
    EXPECT_TRUE(gone->preconditions[0].isSatisfied);
    EXPECT_EQ(gone->title, L("cache.device.unavailable.title", "Old Phone", L("simulator.set.default")));

    const auto* keep = find(result, "cache.simulator.runtime.R-KEEP");
    ASSERT_NE(keep, nullptr);
    EXPECT_EQ(keep->method.kind(), RemovalMethod::Kind::notRemovable);
    EXPECT_EQ(keep->logicalBytes, 5);
    const auto* deletable = find(result, "cache.simulator.runtime.R-DEL");
    ASSERT_NE(deletable, nullptr);
    EXPECT_EQ(deletable->method,
              RemovalMethod::command({"/usr/bin/xcrun", {"simctl", "runtime", "delete", "--keep-asset", "R-DEL"}}));
    EXPECT_EQ(deletable->title, L("cache.runtime.title", "iOS 17.0"));

    // Identifiers that read as options give no row and never reach a command.
    for (const auto& item : result.items) {
        EXPECT_EQ(item.id.find("-rf"), std::string::npos) << item.id;
        EXPECT_EQ(item.id.find("--all"), std::string::npos) << item.id;
        if (const auto* command = item.method.get<RemovalCommand>()) {
            EXPECT_EQ(std::count(command->arguments.begin(), command->arguments.end(), "-rf"), 0);
        }
    }
    std::size_t skippedLines = 0;
    for (const auto& entry : log.entries()) {
        skippedLines += entry.message.find("reads as an option") != std::string::npos ? 1 : 0;
    }
    // The default set's "-rf" device and the "--all" runtime; the
    // Interface Builder set answered with no devices.
    EXPECT_EQ(skippedLines, 2u);
    // Four listings and one availability run, nothing deleted.
    EXPECT_EQ(f.runner->runs().size(), 5u);
}

TEST(LibraryCacheCleaner, RowsSharingFilesAreBothOfferedWithTheSharedRowsNote) {
    CacheFixture f;
    auto pod = f.folder.write("home/Library/Caches/CocoaPods/Pods/Lib/file", std::string(8192, 'p'));
    f.folder.write("home/Library/Caches/CocoaPods/other", "o");
    // A second name of the pod's file outside the Pods row.
    fs::create_hard_link(pod, f.home / "Library/Caches/CocoaPods/linked");
    std::vector<ScanProgress> progress;
    auto result = f.libraryCleaner().scan({}, [&](const ScanProgress& p) { progress.push_back(p); });
    const auto* pods = find(result, "cache.package.cocoapods");
    const auto* child = find(result, "cache.caches.CocoaPods");
    ASSERT_NE(pods, nullptr);
    ASSERT_NE(child, nullptr);
    // The pod's file counts once, under the row measured first.
    EXPECT_EQ(pods->logicalBytes, 8192);
    EXPECT_EQ(child->logicalBytes, 1);
    ASSERT_NE(find(result, "cache.note.shared-rows"), nullptr);
    // The notes are not reported as progress.
    for (const auto& p : progress) {
        EXPECT_NE(p.subject, L("cache.note.ai.title", std::int64_t{0}));
    }
    EXPECT_EQ(progress.size(), 27u);
}
