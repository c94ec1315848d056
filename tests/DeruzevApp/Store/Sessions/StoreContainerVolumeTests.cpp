// A container volume's removal through the store as the program composes it
// (the registry's container cleaner, the store's flow, the live removal
// runner and call runner), against the in-test engine server: the volume
// goes only while the engine's volume of its name is the one scanned, and
// only on the engine scanned.
#include "DeruzevApp/Support/ContainerModuleApp.h"
#include "DeruzevApp/Support/ScopedVariable.h"
#include "Modules/Docker/FakeEngineServer.h"
#include "Removal/RemovalLog.h"
#include "Services/ContainerEngine/DockerAPI.h"
#include "Store/Sessions/CleanupSession.h"
#include "Store/Sessions/ScanSession.h"
#include "Store/Sessions/SelectionSession.h"
#include "Support/Localization.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include <cstdio>
#include <functional>
#include <memory>

using namespace deruzev;
using namespace deruzev::test;

namespace {

namespace fs = std::filesystem;

const std::string volumeName = "pgdata";
const std::string volumeRowID = "docker.volume.pgdata";
const std::string scannedCreation = "2024-05-01T10:00:00Z";

// An engine answering on a socket of the test's folder, its data folder and
// one unattached volume's data folder real folders there.
class EngineStandIn {
public:
    EngineStandIn() { start(); }

    // Answers every request of a scan and of a removal; the volume's record
    // (which also answers its removal, the server going by path alone) with
    // the given creation time and data folder, or none (a 404) when the
    // volume is not there.
    void answer(const std::string& createdAt, const fs::path& dataFolder, bool volumeThere = true) {
        server_->respond("/_ping", 200, "OK");
        server_->respond(
            "/info", 200,
            nlohmann::json{{"MemTotal", 1}, {"ID", "ENGINE"}, {"DockerRootDir", root}, {"Name", "host"}}.dump());
        const nlohmann::json record{
            {"Name", volumeName}, {"CreatedAt", createdAt}, {"Mountpoint", dataFolder}, {"Driver", "local"}};
        auto listed = record;
        listed["UsageData"] = {{"Size", 4096}, {"RefCount", 0}};
        server_->respond("/system/df", 200, nlohmann::json{{"Volumes", {listed}}}.dump());
        if (volumeThere) {
            server_->respond(duruzivoza::DockerAPI::volumePath(volumeName), 200, record.dump());
        }
        server_->respond(duruzivoza::DockerAPI::containersMountingVolumePath(volumeName), 200, "[]");
    }

    // The engine process started again on the same path: a new socket file.
    void restart() {
        const auto next = folder.folder("restarted") / "engine.sock";
        auto server = std::make_unique<duruzivoza::test::FakeEngineServer>(next);
        server_.reset();
        ASSERT_EQ(std::rename(next.c_str(), socket.c_str()), 0);
        server_ = std::move(server);
    }

    // A folder made anew at `path`, the old one kept aside so that its inode
    // cannot be handed to the new one.
    void makeAgain(const fs::path& path) {
        fs::rename(path, path.parent_path() / (path.filename().string() + ".before"));
        fs::create_directories(path);
    }

    bool deleted() const {
        for (const auto& request : server_->requests()) {
            if (request.verb == "DELETE") {
                return true;
            }
        }
        return false;
    }

    duruzivoza::test::TemporaryFolder folder;
    fs::path socket = folder / "engine.sock";
    fs::path root = folder.folder("engine");
    fs::path data = folder.folder("engine/volumes/pgdata/_data");

private:
    void start() { server_ = std::make_unique<duruzivoza::test::FakeEngineServer>(socket); }

    std::unique_ptr<duruzivoza::test::FakeEngineServer> server_;
};

// The volume row scanned, chosen, planned and confirmed through the store;
// `between` runs after the review and before the confirmation. Gives the
// outcome of the volume's one step and the records the run wrote.
struct VolumeRun {
    std::optional<duruzivoza::RemovalOutcome> outcome;
    std::size_t records = 0;
};

VolumeRun removeThroughTheStore(EngineStandIn& engine, const std::function<void()>& between) {
    VolumeRun run;
    duruzivoza::test::TemporaryFolder folder;
    ScopedVariable host("DOCKER_HOST", "unix://" + engine.socket.string());
    auto log = std::make_shared<duruzivoza::RemovalLog>(folder / "log", duruzivoza::DayFormatter::shared(),
                                                        duruzivoza::systemClock());
    auto objects = composeWithContainerModule(folder, log);
    auto& store = *objects.store;

    EXPECT_TRUE(scanToEnd(store));
    const auto* module = containerModule(store);
    const auto volume = containerItem(store, volumeRowID);
    EXPECT_TRUE(module && volume) << "the volume is offered";
    if (!module || !volume) {
        return run;
    }
    store.selection().unlock(*volume);
    store.selection().toggle(*volume);
    store.cleanup().planCleanup(std::vector<CleanerStore::Module>{*module});
    EXPECT_TRUE(std::holds_alternative<CleanupPhase::Review>(store.cleanup().cleanupPhase().value));

    between();

    bool done = false;
    store.cleanup().confirmCleanup(duruzivoza::L("plan.confirm_word"), [&] { done = true; });
    EXPECT_TRUE(runUntil([&] { return done; }, std::chrono::seconds(60)));
    const auto* finished = std::get_if<CleanupPhase::Finished>(&store.cleanup().cleanupPhase().value);
    EXPECT_TRUE(finished);
    if (finished && finished->result.items.size() == 1 && finished->result.items[0].attempts.size() == 1) {
        run.outcome = finished->result.items[0].attempts[0].outcome;
    }
    for (const auto& day : log->history(duruzivoza::RemovalLog::allDays)) {
        run.records += day.records.size();
    }
    return run;
}

} // namespace

TEST(StoreContainerVolume, BelongsToItAVolumeGoesOnlyWhileItIsTheOneScanned) {
    using duruzivoza::RemovalOutcome;
    struct Case {
        const char* what;
        // The volume's data folder as the engine names it at the scan; none:
        // the one made in the engine's folder.
        std::optional<std::string> scannedFolder;
        // What happens between the review and the run.
        std::function<void(EngineStandIn&)> between;
        // The step's outcome: removed, or skipped with this reason.
        std::optional<std::string> skipped;
    };
    const std::vector<Case> cases{
        {"the volume as scanned", std::nullopt, [](EngineStandIn&) {}, std::nullopt},
        {"the same engine restarted", std::nullopt,
         [](EngineStandIn& engine) {
             engine.restart();
             engine.answer(scannedCreation, engine.data);
         },
         std::nullopt},
        // The engine says the same of it (made again within the same second),
        // but its data folder is another one.
        {"made again, its data folder examined", std::nullopt,
         [](EngineStandIn& engine) { engine.makeAgain(engine.data); },
         duruzivoza::L("docker.error.not_the_scanned_volume")},
        // A rootful engine's data folder this user cannot search: the
        // creation time tells the volume made again apart.
        {"made again, its data folder out of reach", "/nonexistent/volumes/pgdata/_data",
         [](EngineStandIn& engine) { engine.answer("2024-05-01T10:00:07Z", "/nonexistent/volumes/pgdata/_data"); },
         duruzivoza::L("docker.error.not_the_scanned_volume")},
        {"made again with its data elsewhere", std::nullopt,
         [](EngineStandIn& engine) { engine.answer(scannedCreation, engine.folder.folder("elsewhere/_data")); },
         duruzivoza::L("docker.error.not_the_scanned_volume")},
        {"removed by someone else", std::nullopt,
         [](EngineStandIn& engine) {
             engine.restart();
             engine.answer(scannedCreation, engine.data, false);
         },
         duruzivoza::L("result.skipped.gone")},
        // Another engine started on the same socket over another data folder
        // moved to the scanned one's path: it says of itself what the scanned
        // engine said, and holds a volume of the same name and record.
        {"another engine over the scanned data folder's path", std::nullopt,
         [](EngineStandIn& engine) {
             engine.makeAgain(engine.root);
             fs::create_directories(engine.data);
             engine.restart();
             engine.answer(scannedCreation, engine.data);
         },
         duruzivoza::L("docker.error.not_the_scanned_engine")},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.what);
        EngineStandIn engine;
        const auto folder = testCase.scannedFolder ? fs::path(*testCase.scannedFolder) : engine.data;
        engine.answer(scannedCreation, folder);
        auto run = removeThroughTheStore(engine, [&] { testCase.between(engine); });
        ASSERT_TRUE(run.outcome);
        if (testCase.skipped) {
            EXPECT_EQ(*run.outcome, RemovalOutcome::skipped(*testCase.skipped)) << run.outcome->reason();
            EXPECT_FALSE(engine.deleted()) << "the engine is not asked to remove it";
            EXPECT_EQ(run.records, 0u);
        } else {
            EXPECT_EQ(run.outcome->kind(), RemovalOutcome::Kind::removed) << run.outcome->reason();
            EXPECT_TRUE(engine.deleted());
            EXPECT_EQ(run.records, 1u);
        }
    }
}
