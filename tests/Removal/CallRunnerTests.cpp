#include "Live/Live.h"
#include "Measurement/VolumeProbe.h"
#include "Modules/Docker/DockerCleaner.h"
#include "Modules/Docker/DockerErrorPrinting.h"
#include "Modules/Docker/FakeEngineServer.h"
#include "Removal/RemovalCallRunner.h"
#include "Removal/RemovalLog.h"
#include "Removal/RemovalPlanner.h"
#include "Removal/RemovalRunner.h"
#include "Removal/Trash.h"
#include "Removal/TrashRoute.h"
#include "Services/Commands/CommandError.h"
#include "Services/Commands/CommandRunner.h"
#include "Services/ContainerEngine/DockerAPI.h"
#include "Services/ContainerEngine/DockerAPIError.h"
#include "Services/ContainerEngine/DockerEndpointError.h"
#include "Services/ContainerEngine/DockerFolderIdentity.h"
#include "Services/ContainerEngine/DockerSocketTransport.h"
#include "Services/ContainerEngine/DockerTransportError.h"
#include "Support/Localization.h"
#include "Support/LogSink.h"
#include "Support/PathIdentity.h"
#include "TestSupport/FakeCommandRunner.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TemporaryFolder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <vector>

using namespace duruzivoza;

namespace {

template <typename Error>
std::optional<Error> errorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const Error& error) {
        return error;
    }
    return std::nullopt;
}

using FakeCommands = test::FakeCommandRunner;

const std::string attachmentFailureLine = "volume attachment check failed for <private>: <private>";

// ---------------------------------------------------------------- commands

TEST(RemovalCallRunnerCommands, ExitCodeAloneDecidesAndTheFailureCarriesStandardError) {
    // Real children through the live runner: only the exit code counts.
    RemovalCallRunner runner(CommandRunner::live(), Live::containerEngine());
    const RemovalCommand warnsButSucceeds{"/bin/sh", {"-c", "echo 'warning: nothing to do' >&2; exit 0"}};
    const RemovalCommand failsSilently{"/bin/sh", {"-c", "exit 1"}};
    const RemovalCommand failsLoudly{"/bin/sh", {"-c", "printf '  device busy\\n' >&2; exit 3"}};

    EXPECT_NO_THROW(runner.perform(warnsButSucceeds));

    auto silent = errorOf<CommandError>([&] { runner.perform(failsSilently); });
    ASSERT_TRUE(silent);
    EXPECT_EQ(*silent, CommandError::failed("/bin/sh", 1, ""));
    EXPECT_EQ(silent->description(), CommandError::failed("/bin/sh", 1, "").description());

    auto loud = errorOf<CommandError>([&] { runner.perform(failsLoudly); });
    ASSERT_TRUE(loud);
    EXPECT_EQ(*loud, CommandError::failed("/bin/sh", 3, "  device busy\n"));
}

TEST(RemovalCallRunnerCommands, ArgumentsGoAsTheyAreAndOutputIsIgnored) {
    auto commands = std::make_shared<FakeCommands>(CommandOutput{"lots of output", "", 0, std::nullopt});
    RemovalCallRunner runner(commands, Live::containerEngine());
    const RemovalCommand command{"/usr/bin/xcrun", {"simctl", "delete", "A1B2 C3; rm -rf ~"}};

    EXPECT_NO_THROW(runner.perform(command));

    EXPECT_EQ(commands->runs(), std::vector<RemovalCommand>{command});
}

TEST(RemovalCallRunnerCommands, LaunchFailurePassesOutUnchanged) {
    auto launchFailure = CommandError::launchFailed("/usr/bin/missing", "No such file or directory");
    RemovalCallRunner runner(std::make_shared<FakeCommands>(launchFailure), Live::containerEngine());

    auto error = errorOf<CommandError>([&] { runner.perform(RemovalCommand{"/usr/bin/missing", {}}); });

    ASSERT_TRUE(error);
    EXPECT_EQ(*error, launchFailure);

    // And with the live runner, a program that is not there.
    RemovalCallRunner live(CommandRunner::live(), Live::containerEngine());
    auto missing = errorOf<CommandError>([&] { live.perform(RemovalCommand{"/nonexistent/tool", {"x"}}); });
    ASSERT_TRUE(missing);
    EXPECT_TRUE(missing->isLaunchFailure());
}

TEST(RemovalCallRunnerCommands, SignalEndingIsAFailure) {
    RemovalCallRunner runner(CommandRunner::live(), Live::containerEngine());

    auto error = errorOf<CommandError>([&] { runner.perform(RemovalCommand{"/bin/sh", {"-c", "kill -TERM $$"}}); });

    ASSERT_TRUE(error);
    EXPECT_FALSE(error->isLaunchFailure());
}

// ---------------------------------------------------------------- engine calls

class RemovalCallRunnerEngine : public ::testing::Test {
protected:
    std::filesystem::path socketPath() const { return folder / "engine.sock"; }

    // A runner whose engine is found the live way (a resolver over a home
    // folder and an environment) with DOCKER_HOST naming `host`; records the
    // time-out every transport is opened with. Folders are examined through
    // `files`.
    RemovalCallRunner runnerFor(std::string host,
                                std::shared_ptr<const FileSystemCalls> files = FileSystemCalls::shared()) {
        auto home = folder.folder("home");
        auto source = RemovalCallRunner::resolvingDocker(
            [this, home, host] {
                ++resolutions;
                return DockerEndpointResolver(home, {{"DOCKER_HOST", host}});
            },
            [this](std::shared_ptr<const HeldSocketFile> socket, double timeout) {
                std::lock_guard lock(mutex);
                timeouts.push_back(timeout);
                return Live::heldSocketTransport(std::move(socket), timeout);
            });
        return RemovalCallRunner(std::make_shared<FakeCommands>(CommandOutput{}), source, std::move(files));
    }
    RemovalCallRunner runner(std::shared_ptr<const FileSystemCalls> files = FileSystemCalls::shared()) {
        return runnerFor("unix://" + socketPath().string(), std::move(files));
    }

    test::TemporaryFolder folder;
    std::atomic<int> resolutions{0};
    std::mutex mutex;
    std::vector<double> timeouts;
};

TEST_F(RemovalCallRunnerEngine, StatusesInsideTwoHundredsSucceedAndOthersAreRefused) {
    struct Case {
        int status;
        std::string body;
        std::optional<std::string> refusal; // none: success
    };
    const std::vector<Case> cases = {
        {204, "", std::nullopt},
        {200, R"([{"Deleted":"sha256:0a1b"}])", std::nullopt},
        {299, "whatever", std::nullopt},
        {404, R"({"message":"No such image: old:latest"})", "No such image: old:latest"},
        {409, "conflict: unable to remove repository reference", "409"},
        {409, "", "409"},
        {409, R"({"message":""})", "409"},
        {409, R"({"error":"in use"})", "409"},
        {409, R"({"message":42})", "409"},
        {409, R"(["message"])", "409"},
        {500, R"({"message":"driver \"overlay2\" failed: ünicode"})", "driver \"overlay2\" failed: ünicode"},
        {199, "", "199"},
        {300, R"({"message":"moved"})", "moved"},
        {300, "", "300"},
    };
    test::FakeEngineServer engine(socketPath());
    auto calls = runner();

    for (std::size_t index = 0; index < cases.size(); ++index) {
        const auto& c = cases[index];
        const std::string path = "/images/case" + std::to_string(index);
        engine.respond(path, c.status, c.body);
        SCOPED_TRACE(path + " status " + std::to_string(c.status) + " body " + c.body);

        auto error = errorOf<DockerTransportError>([&] {
            calls.perform(DockerCall{DockerCall::Verb::delete_, path, "case"});
        });

        if (!c.refusal) {
            EXPECT_FALSE(error);
            continue;
        }
        ASSERT_TRUE(error);
        EXPECT_EQ(*error, DockerTransportError::refused(c.status, *c.refusal));
    }
    EXPECT_EQ(engine.requests().size(), cases.size());
    EXPECT_EQ(resolutions.load(), static_cast<int>(cases.size()));
}

TEST_F(RemovalCallRunnerEngine, AnImageRemovalThatOnlyUntagsSaysSo) {
    struct Case {
        DockerCall::Verb verb;
        std::string path;
        std::string body;
        RemovalCallEffect effect;
    };
    const std::vector<Case> cases = {
        // Child images are built on it: the engine takes the name only.
        {DockerCall::Verb::delete_, "/images/web:1", R"([{"Untagged":"web:1"}])", RemovalCallEffect::untaggedOnly},
        {DockerCall::Verb::delete_, "/images/web:2", R"([{"Untagged":"web:2"},{"Untagged":"web@sha256:0a1b"}])",
         RemovalCallEffect::untaggedOnly},
        {DockerCall::Verb::delete_, "/images/web:3", R"([{"Untagged":"web:3"},{"Deleted":"sha256:0a1b"}])",
         RemovalCallEffect::done},
        {DockerCall::Verb::delete_, "/images/sha256:0a1b", R"([{"Deleted":"sha256:0a1b"}])", RemovalCallEffect::done},
        // What cannot be read leaves the engine's status to speak.
        {DockerCall::Verb::delete_, "/images/web:4", "", RemovalCallEffect::done},
        {DockerCall::Verb::delete_, "/images/web:5", "[]", RemovalCallEffect::done},
        {DockerCall::Verb::delete_, "/images/web:6", R"({"Untagged":"web:6"})", RemovalCallEffect::done},
        {DockerCall::Verb::delete_, "/images/web:7", R"([{"Untagged":"web:7"}, 3])", RemovalCallEffect::done},
        // Only image removals are read.
        {DockerCall::Verb::delete_, "/containers/c1", R"([{"Untagged":"x"}])", RemovalCallEffect::done},
        {DockerCall::Verb::post, "/images/prune", R"([{"Untagged":"x"}])", RemovalCallEffect::done},
    };
    test::FakeEngineServer engine(socketPath());
    auto calls = runner();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + " " + c.body);
        engine.respond(c.path, 200, c.body);
        EXPECT_EQ(calls.perform(DockerCall{c.verb, c.path, "case"}), c.effect);
    }
}

TEST_F(RemovalCallRunnerEngine, VerbAndPathGoOutAsGivenThroughAFreshTenSecondTransport) {
    test::FakeEngineServer engine(socketPath());
    engine.respond("/volumes/pgdata", 204, "");
    engine.respond("/build/prune?all=1", 200, R"({"SpaceReclaimed":0})");
    auto calls = runner();

    calls.perform(DockerCall{DockerCall::Verb::delete_, "/volumes/pgdata", "pgdata"});
    calls.perform(DockerCall{DockerCall::Verb::post, "/build/prune?all=1", "build cache"});

    auto requests = engine.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].verb, "DELETE");
    EXPECT_EQ(requests[0].path, "/volumes/pgdata");
    EXPECT_EQ(requests[1].verb, "POST");
    EXPECT_EQ(requests[1].path, "/build/prune?all=1");
    EXPECT_EQ(resolutions.load(), 2);
    EXPECT_EQ(timeouts, (std::vector<double>{10, 10}));
}

TEST_F(RemovalCallRunnerEngine, CraftedPathIsRefusedBeforeAnythingReachesTheEngine) {
    test::FakeEngineServer engine(socketPath());
    auto calls = runner();
    const std::vector<std::string> paths = {
        "/containers/abc HTTP/1.1\r\nHost: docker\r\n\r\nDELETE /volumes/data",
        "/images/a\nb",
        "/images/a\rb",
        "/images/a b",
        "/images/\xC3\xA9t\xC3\xA9",
        "/images/a\tb",
        std::string("/images/a\0b", 11),
        "/images/a#b",
        "/images/%zz",
        "images/relative",
        "",
    };

    for (const auto& path : paths) {
        auto error = errorOf<DockerTransportError>([&] {
            calls.perform(DockerCall{DockerCall::Verb::delete_, path, "crafted"});
        });
        ASSERT_TRUE(error) << path;
        EXPECT_EQ(error->kind(), DockerTransportError::Kind::unsafePath) << path;
        EXPECT_EQ(error->path(), path);
    }
    EXPECT_TRUE(engine.requests().empty());
    EXPECT_EQ(resolutions.load(), 0);
}

TEST_F(RemovalCallRunnerEngine, NoEngineRunning) {
    auto calls = runner(); // nothing listens at the socket path
    test::LogCapture lines;

    auto error = errorOf<DockerTransportError>([&] {
        calls.perform(DockerCall{DockerCall::Verb::delete_, "/images/sha256:0a1b", "old"});
    });
    bool unattached = calls.isUnattached("pgdata");

    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), DockerTransportError::Kind::connectionFailed);
    EXPECT_EQ(error->path(), socketPath().string());
    EXPECT_EQ(error->errnoValue(), ENOENT);
    EXPECT_FALSE(unattached);
    auto entries = lines.entries("removal");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].level, LogLevel::error);
    EXPECT_EQ(entries[0].message, attachmentFailureLine);
}

TEST_F(RemovalCallRunnerEngine, UnresolvableEndpointPassesOutAndCountsAsAttached) {
    auto calls = runnerFor("tcp://127.0.0.1:2375");
    test::LogCapture lines;

    auto error = errorOf<DockerEndpointError>([&] {
        calls.perform(DockerCall{DockerCall::Verb::delete_, "/volumes/pgdata", "pgdata"});
    });
    bool unattached = calls.isUnattached("pgdata");

    ASSERT_TRUE(error);
    EXPECT_EQ(*error, DockerEndpointError::unsupportedHost("tcp://127.0.0.1:2375"));
    EXPECT_FALSE(unattached);
    ASSERT_EQ(lines.entries("removal").size(), 1u);
    EXPECT_EQ(lines.entries("removal")[0].message, attachmentFailureLine);
    EXPECT_TRUE(timeouts.empty());
}

TEST_F(RemovalCallRunnerEngine, TransportSourceErrorsPassOutUnchanged) {
    auto failure = DockerTransportError::socketPathTooLong(std::string(200, 'x'));
    RemovalCallRunner calls(std::make_shared<FakeCommands>(CommandOutput{}),
                            [failure]() -> std::shared_ptr<const DockerTransport> { throw failure; });

    auto error = errorOf<DockerTransportError>([&] {
        calls.perform(DockerCall{DockerCall::Verb::delete_, "/volumes/pgdata", "pgdata"});
    });

    ASSERT_TRUE(error);
    EXPECT_EQ(*error, failure);
}

// ---------------------------------------------------------------- volume attachment

TEST_F(RemovalCallRunnerEngine, AttachmentIsAskedUnversionedForContainersInAnyState) {
    const auto listing = DockerAPI::containersMountingVolumePath("pgdata");
    ASSERT_EQ(listing.rfind("/containers/json?all=1&filters=", 0), 0u);
    test::FakeEngineServer engine(socketPath());
    auto calls = runner();
    test::LogCapture lines;

    engine.respond(listing, 200, "[]");
    EXPECT_TRUE(calls.isUnattached("pgdata"));

    engine.respond(listing, 200,
                   R"([{"Id":"c0ffee","Names":["/db"],"State":"exited","Status":"Exited (0) 2 days ago",)"
                   R"("Mounts":[{"Type":"volume","Name":"pgdata","Destination":"/var/lib/postgresql/data"}]}])");
    EXPECT_FALSE(calls.isUnattached("pgdata"));

    EXPECT_EQ(engine.paths(), (std::vector<std::string>{listing, listing}));
    for (const auto& request : engine.requests()) {
        EXPECT_EQ(request.verb, "GET");
    }
    EXPECT_TRUE(lines.entries("removal").empty());
}

TEST_F(RemovalCallRunnerEngine, UnanswerableListingIsLoggedAndCountsAsAttached) {
    const auto listing = DockerAPI::containersMountingVolumePath("pgdata");
    struct Case {
        int status;
        std::string body;
    };
    const std::vector<Case> cases = {
        {500, R"({"message":"engine is shutting down"})"},
        {404, ""},
        {200, "not json"},
        {200, R"({"containers":[]})"},
    };
    test::FakeEngineServer engine(socketPath());
    auto calls = runner();

    for (const auto& c : cases) {
        engine.respond(listing, c.status, c.body);
        test::LogCapture lines;

        EXPECT_FALSE(calls.isUnattached("pgdata")) << c.status << " " << c.body;

        auto entries = lines.entries("removal");
        ASSERT_EQ(entries.size(), 1u) << c.body;
        EXPECT_EQ(entries[0].level, LogLevel::error);
        EXPECT_EQ(entries[0].message, attachmentFailureLine);
    }
}

TEST_F(RemovalCallRunnerEngine, OddVolumeNamesAreEncodedIntoTheListing) {
    test::FakeEngineServer engine(socketPath());
    const std::string name = "data vol\r\n\"x\"";
    engine.respond(DockerAPI::containersMountingVolumePath(name), 200, "[]");

    EXPECT_TRUE(runner().isUnattached(name));
    ASSERT_EQ(engine.requests().size(), 1u);
    EXPECT_EQ(engine.requests()[0].path, DockerAPI::containersMountingVolumePath(name));
}

// ---------------------------------------------------------------- live resolution

TEST_F(RemovalCallRunnerEngine, LiveSourceReadsTheEnvironmentAgainForEveryCall) {
    auto firstSocket = folder / "first.sock";
    auto secondSocket = folder / "second.sock";
    test::FakeEngineServer first(firstSocket);
    test::FakeEngineServer second(secondSocket);
    first.respond("/images/a", 204, "");
    second.respond("/images/a", 204, "");
    RemovalCallRunner calls(std::make_shared<FakeCommands>(CommandOutput{}), Live::containerEngine());

    ::setenv("DOCKER_HOST", ("unix://" + firstSocket.string()).c_str(), 1);
    calls.perform(DockerCall{DockerCall::Verb::delete_, "/images/a", "a"});
    ::setenv("DOCKER_HOST", ("unix://" + secondSocket.string()).c_str(), 1);
    calls.perform(DockerCall{DockerCall::Verb::delete_, "/images/a", "a"});
    ::unsetenv("DOCKER_HOST");

    EXPECT_EQ(first.paths(), std::vector<std::string>{"/images/a"});
    EXPECT_EQ(second.paths(), std::vector<std::string>{"/images/a"});
}

TEST(RemovalCallRunnerDefaults, BothPartsAreRequired) {
    EXPECT_THROW(RemovalCallRunner(nullptr, Live::containerEngine()), std::invalid_argument);
    EXPECT_THROW(RemovalCallRunner(std::make_shared<FakeCommands>(), RemovalCallRunner::DockerConnectionSource()),
                 std::invalid_argument);
    EXPECT_THROW(RemovalCallRunner(std::make_shared<FakeCommands>(), RemovalCallRunner::DockerTransportSource()),
                 std::invalid_argument);
    EXPECT_THROW(RemovalCallRunner(std::make_shared<FakeCommands>(), Live::containerEngine(), nullptr),
                 std::invalid_argument);
}

TEST(RemovalCallRunnerDefaults, SocketTransportUsesTheGivenPathAndTimeOut) {
    auto transport = Live::socketTransport("/run/user/1000/docker.sock", RemovalCallRunner::dockerTimeout);
    const auto* socket = dynamic_cast<const DockerSocketTransport*>(transport.get());

    ASSERT_NE(socket, nullptr);
    EXPECT_EQ(socket->socketPath(), "/run/user/1000/docker.sock");
    EXPECT_EQ(socket->timeout(), 10.0);
    auto defaults = Live::removalCalls();
    EXPECT_NE(defaults->commands(), nullptr);
    EXPECT_TRUE(static_cast<bool>(defaults->connectDocker()));
}

} // namespace

// ---------------------------------------------------------------- image checks

TEST_F(RemovalCallRunnerEngine, ImageUseAndNamesAreAskedUnversionedAndFailClosed) {
    const std::string image = "sha256:" + std::string(64, 'a');
    test::FakeEngineServer engine(socketPath());
    auto calls = runner();
    test::LogCapture lines;

    // Every container, in any state; one made from the image holds it.
    engine.respond("/containers/json?all=1", 200, R"([{"Id":"c1","ImageID":"sha256:other","State":"exited"}])");
    EXPECT_TRUE(calls.isImageUnused(image));
    engine.respond("/containers/json?all=1", 200, R"([{"Id":"c1","ImageID":")" + image + R"(","State":"exited"}])");
    EXPECT_FALSE(calls.isImageUnused(image));

    // The names from the image's inspection, without the untagged placeholder;
    // an image the engine no longer has carries none.
    const auto inspection = DockerAPI::imageConfigurationPath(image);
    engine.respond(inspection, 200, R"({"RepoTags":["web:1","<none>:<none>","team/web:2"]})");
    EXPECT_EQ(calls.imageReferences(image), (std::vector<std::string>{"web:1", "team/web:2"}));
    engine.respond(inspection, 200, R"({"RepoTags":[]})");
    EXPECT_EQ(calls.imageReferences(image), std::vector<std::string>{});
    engine.respond(inspection, 404, R"({"message":"No such image"})");
    EXPECT_EQ(calls.imageReferences(image), std::nullopt) << "no image, no names";
    EXPECT_TRUE(lines.entries("removal").empty());
    for (const auto& request : engine.requests()) {
        EXPECT_EQ(request.verb, "GET");
        EXPECT_FALSE(request.path.starts_with("/v")) << request.path;
    }

    // An engine that fails or answers nonsense gives no answer: in use, names unknown.
    engine.respond("/containers/json?all=1", 500, R"({"message":"busy"})");
    EXPECT_FALSE(calls.isImageUnused(image));
    engine.respond(inspection, 500, R"({"message":"busy"})");
    EXPECT_EQ(calls.imageReferences(image), std::nullopt);
    engine.respond(inspection, 200, R"({"RepoTags":"web:1"})");
    EXPECT_EQ(calls.imageReferences(image), std::nullopt);
    auto entries = lines.entries("removal");
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].message, "image use check failed for <private>: <private>");
    EXPECT_EQ(entries[1].message, "image name check failed for <private>: <private>");
}

// ---------------------------------------------------------------- the engine scanned

namespace {

DockerEngineIdentity identityOf(const std::filesystem::path& socket, std::string id, std::string root,
                                std::string name) {
    struct stat status {};
    EXPECT_EQ(::stat(socket.c_str(), &status), 0);
    return DockerEngineIdentity{socket.string(),
                                static_cast<std::uint64_t>(status.st_dev),
                                static_cast<std::uint64_t>(status.st_ino),
                                std::move(id),
                                std::move(root),
                                std::move(name)};
}

const std::string engineInfo = R"({"MemTotal":1,"ID":"ENGINE","DockerRootDir":"/var/lib/docker","Name":"host"})";

} // namespace

TEST_F(RemovalCallRunnerEngine, EngineIdentityIsTheSocketFileAndWhatTheEngineSaysOfItself) {
    test::FakeEngineServer engine(socketPath());
    engine.respond("/info", 200, engineInfo);
    const auto scanned = identityOf(socketPath(), "ENGINE", "/var/lib/docker", "host");
    auto calls = runner();
    auto callOn = [](std::optional<DockerEngineIdentity> identity) {
        DockerCall call{DockerCall::Verb::delete_, "/images/a", "a"};
        call.engine = std::move(identity);
        return call;
    };

    EXPECT_TRUE(calls.isScannedEngine(callOn(scanned)));
    EXPECT_EQ(engine.paths(), std::vector<std::string>{"/info"}) << "asked without a version";

    // Each part of the identity counts; the path alone does not.
    struct Case {
        const char* what;
        std::function<void(DockerEngineIdentity&)> change;
        bool same;
        bool asksTheEngine;
    };
    const std::vector<Case> cases{
        {"another id", [](DockerEngineIdentity& e) { e.engineID = "OTHER"; }, false, true},
        {"the same id on another data folder", [](DockerEngineIdentity& e) { e.rootFolder = "/srv/docker"; }, false,
         true},
        {"another name", [](DockerEngineIdentity& e) { e.name = "other-host"; }, false, true},
        // A new socket file at the same path: the engine restarted.
        {"another socket file", [](DockerEngineIdentity& e) { *e.inode += 1; }, true, true},
        {"a socket file not known at scan time", [](DockerEngineIdentity& e) { e.device.reset(); }, true, true},
        {"another socket file of an engine that did not say who it is",
         [](DockerEngineIdentity& e) {
             *e.inode += 1;
             e.engineID.clear();
         },
         false, true},
        {"the socket reached through another path", [](DockerEngineIdentity& e) { e.socketPath = "/elsewhere"; }, true,
         true},
        // A new socket file at another path is another engine's.
        {"another socket file at another path",
         [](DockerEngineIdentity& e) {
             *e.inode += 1;
             e.socketPath = "/elsewhere";
         },
         false, false},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.what);
        auto identity = scanned;
        testCase.change(identity);
        const auto asked = engine.paths().size();
        test::LogCapture lines;
        EXPECT_EQ(calls.isScannedEngine(callOn(identity)), testCase.same);
        EXPECT_EQ(engine.paths().size() - asked, testCase.asksTheEngine ? 1u : 0u);
        EXPECT_EQ(lines.entries("removal").size(), testCase.same ? 0u : 1u);
    }

    // A call that names no engine asks nothing; a runner that cannot tell
    // which socket it reaches never says it is the scanned one.
    const auto asked = engine.paths().size();
    EXPECT_TRUE(calls.isScannedEngine(callOn(std::nullopt)));
    EXPECT_EQ(engine.paths().size(), asked);
    RemovalCallRunner unknownSocket(
        std::make_shared<FakeCommands>(CommandOutput{}),
        RemovalCallRunner::DockerTransportSource([this] { return Live::socketTransport(socketPath().string(), 10); }));
    EXPECT_FALSE(unknownSocket.isScannedEngine(callOn(scanned)));

    // An engine that answers nothing readable is not taken for the scanned one.
    engine.respond("/info", 500, R"({"message":"busy"})");
    auto refused = errorOf<DockerTransportError>([&] { calls.isScannedEngine(callOn(scanned)); });
    ASSERT_TRUE(refused);
    EXPECT_EQ(*refused, DockerTransportError::refused(500, "busy"));
}

TEST_F(RemovalCallRunnerEngine, EngineIdentityARunKeepsTheSocketItFoundFirst) {
    auto first = std::make_unique<test::FakeEngineServer>(socketPath());
    first->respond("/images/a", 204, "");
    first->respond("/info", 200, engineInfo);
    const auto scanned = identityOf(socketPath(), "ENGINE", "/var/lib/docker", "host");
    DockerCall call{DockerCall::Verb::delete_, "/images/a", "a"};
    call.engine = scanned;
    auto calls = runner();
    auto run = calls.forRun();

    EXPECT_TRUE(run->isScannedEngine(call));
    run->perform(call);
    EXPECT_EQ(first->paths(), (std::vector<std::string>{"/info", "/images/a"}));

    // Another engine takes the path, answering alike: the run's requests
    // never reach it; they fail as the first engine is gone.
    first.reset();
    test::FakeEngineServer second(socketPath());
    second.respond("/images/a", 204, "");
    second.respond("/info", 200, engineInfo);
    auto gone = errorOf<DockerTransportError>([&] { run->isScannedEngine(call); });
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->kind(), DockerTransportError::Kind::connectionFailed);
    EXPECT_EQ(gone->path(), socketPath().string()) << "named by its path, not by the descriptor";
    EXPECT_THROW(run->perform(call), DockerTransportError);
    EXPECT_FALSE(run->isUnattached("pgdata"));
    EXPECT_TRUE(second.requests().empty());
    EXPECT_EQ(resolutions.load(), 1) << "found once for the run";

    // A runner on its own finds the path again, and sees another socket
    // file there: one engine that answers alike is the scanned one
    // restarted; this one keeps its data elsewhere, and is another.
    second.respond("/info", 200, R"({"MemTotal":1,"ID":"ENGINE","DockerRootDir":"/srv/docker","Name":"host"})");
    EXPECT_FALSE(calls.isScannedEngine(call));
    EXPECT_EQ(second.paths(), std::vector<std::string>{"/info"}) << "asked who it is, and nothing else";
    EXPECT_EQ(resolutions.load(), 2);
}

TEST_F(RemovalCallRunnerEngine, EngineIdentityARunThatFindsNoEngineFailsEveryCallTheSameWay) {
    auto calls = runner(); // nothing listens at the socket path
    auto run = calls.forRun();
    DockerCall call{DockerCall::Verb::delete_, "/volumes/pgdata", "pgdata"};
    call.engine = DockerEngineIdentity{socketPath().string(), 1, 2, "ENGINE", "/var/lib/docker", "host"};

    for (int attempt = 0; attempt < 2; ++attempt) {
        auto checked = errorOf<DockerTransportError>([&] { run->isScannedEngine(call); });
        ASSERT_TRUE(checked);
        EXPECT_EQ(*checked, DockerTransportError::connectionFailed(socketPath().string(), ENOENT));
    }
    // An engine started meanwhile is not taken up by the run.
    test::FakeEngineServer late(socketPath());
    EXPECT_THROW(run->perform(call), DockerTransportError);
    EXPECT_TRUE(late.requests().empty());
    EXPECT_EQ(resolutions.load(), 1);
}

// ---------------------------------------------------------------- the volume scanned

namespace {

// The live calls, except that one folder cannot be examined (this user may
// not search the folders above it).
class UnexaminableFolder final : public FileSystemCalls {
public:
    explicit UnexaminableFolder(std::filesystem::path folder) : folder_(std::move(folder)) {}
    int statAt(int directory, const char* name, EntryStatus& status) const override {
        if (directory == AT_FDCWD && folder_ == name) {
            return -EACCES;
        }
        return FileSystemCalls::statAt(directory, name, status);
    }

private:
    std::filesystem::path folder_;
};

const std::string scannedCreation = "2024-05-01T10:00:00Z";

} // namespace

TEST_F(RemovalCallRunnerEngine, BelongsToItTheVolumeIsItsRecordAndItsDataFolder) {
    test::FakeEngineServer engine(socketPath());
    const auto recordPath = DockerAPI::volumePath("pgdata");
    ASSERT_EQ(recordPath, "/volumes/pgdata");
    struct Case {
        const char* what;
        // The volume as scanned and the engine's record now, both as the
        // scan saw them until changed here.
        std::function<void(DockerVolumeIdentity& scanned, nlohmann::json& record, const std::filesystem::path& data)>
            change;
        RemovalCallRunning::VolumeStanding standing;
        bool dataFolderOutOfReach = false;
    };
    using Standing = RemovalCallRunning::VolumeStanding;
    const auto unchanged = [](DockerVolumeIdentity&, nlohmann::json&, const std::filesystem::path&) {};
    const std::vector<Case> cases{
        {"the volume as scanned", unchanged, Standing::scanned},
        {"another creation time",
         [](DockerVolumeIdentity&, nlohmann::json& record, const std::filesystem::path&) {
             record["CreatedAt"] = "2024-05-01T10:00:01Z";
         },
         Standing::another},
        {"its data kept elsewhere",
         [](DockerVolumeIdentity&, nlohmann::json& record, const std::filesystem::path& data) {
             record["Mountpoint"] = (data.parent_path() / "elsewhere").string();
         },
         Standing::another},
        {"another name in the record",
         [](DockerVolumeIdentity&, nlohmann::json& record, const std::filesystem::path&) { record["Name"] = "PGDATA"; },
         Standing::another},
        // Said of alike within the same second, but its data folder is new.
        {"its data folder made again",
         [](DockerVolumeIdentity&, nlohmann::json&, const std::filesystem::path& data) {
             std::filesystem::rename(data, data.parent_path() / "old");
             std::filesystem::create_directory(data);
         },
         Standing::another},
        {"its data folder replaced by a link to the old one",
         [](DockerVolumeIdentity&, nlohmann::json&, const std::filesystem::path& data) {
             std::filesystem::rename(data, data.parent_path() / "old");
             std::filesystem::create_directory_symlink(data.parent_path() / "old", data);
         },
         Standing::another},
        {"a data folder examined at the scan and out of reach now", unchanged, Standing::another, true},
        {"a data folder out of reach at the scan",
         [](DockerVolumeIdentity& scanned, nlohmann::json&, const std::filesystem::path&) {
             scanned.dataFolder.reset();
         },
         Standing::scanned, true},
        {"no creation time from either reading",
         [](DockerVolumeIdentity& scanned, nlohmann::json& record, const std::filesystem::path&) {
             scanned.createdAt.clear();
             record.erase("CreatedAt");
         },
         Standing::scanned},
    };
    for (std::size_t index = 0; index < cases.size(); ++index) {
        const auto& testCase = cases[index];
        SCOPED_TRACE(testCase.what);
        const auto data = folder.folder("volumes-" + std::to_string(index) + "/pgdata/_data");
        auto scanned = DockerVolumeIdentity{"pgdata", scannedCreation, data.string(),
                                            DockerFolderIdentity::examine(FileSystemCalls::live(), data.string())};
        ASSERT_TRUE(scanned.dataFolder);
        nlohmann::json record{{"Name", "pgdata"}, {"CreatedAt", scannedCreation}, {"Mountpoint", data}};
        testCase.change(scanned, record, data);
        engine.respond(recordPath, 200, record.dump());
        DockerCall call{DockerCall::Verb::delete_, recordPath, "DELETE /volumes/pgdata"};
        call.volume = scanned;
        auto calls = testCase.dataFolderOutOfReach ? runner(std::make_shared<UnexaminableFolder>(data)) : runner();
        const auto asked = engine.paths().size();
        test::LogCapture lines;

        EXPECT_EQ(calls.volumeStanding(call), testCase.standing);

        EXPECT_EQ(engine.paths().size(), asked + 1);
        EXPECT_EQ(engine.paths().back(), recordPath) << "asked without a version";
        const auto entries = lines.entries("removal");
        if (testCase.standing == Standing::another) {
            ASSERT_EQ(entries.size(), 1u);
            EXPECT_EQ(entries[0].message, "volume call refused: the volume <private> is not the one scanned");
        } else {
            EXPECT_TRUE(entries.empty());
        }
    }

    // A call that names no volume asks nothing.
    const auto asked = engine.paths().size();
    EXPECT_EQ(runner().volumeStanding(DockerCall{DockerCall::Verb::delete_, recordPath, "pgdata"}), Standing::scanned);
    EXPECT_EQ(engine.paths().size(), asked);

    // No volume of the name: gone. An engine that cannot answer passes its
    // error on, so that the step fails with it.
    DockerCall call{DockerCall::Verb::delete_, recordPath, "pgdata"};
    call.volume = DockerVolumeIdentity{"pgdata", scannedCreation, "/var/lib/docker/volumes/pgdata/_data", std::nullopt};
    engine.respond(recordPath, 404, R"({"message":"get pgdata: no such volume"})");
    EXPECT_EQ(runner().volumeStanding(call), Standing::gone);
    engine.respond(recordPath, 500, R"({"message":"busy"})");
    auto refused = errorOf<DockerTransportError>([&] { runner().volumeStanding(call); });
    ASSERT_TRUE(refused);
    EXPECT_EQ(*refused, DockerTransportError::refused(500, "busy"));
    engine.respond(recordPath, 200, R"({"Name":"pgdata","CreatedAt":7})");
    EXPECT_THROW(runner().volumeStanding(call), DockerAPIError);
}

TEST_F(RemovalCallRunnerEngine, BelongsToItTheEngineIsItsDataFolderAsAFileToo) {
    test::FakeEngineServer engine(socketPath());
    struct Case {
        const char* what;
        std::function<void(DockerEngineIdentity& scanned, const std::filesystem::path& root)> change;
        bool same;
        bool rootOutOfReach = false;
    };
    const std::vector<Case> cases{
        {"the data folder as scanned", [](DockerEngineIdentity&, const std::filesystem::path&) {}, true},
        // Another engine's data moved to the scanned data folder's path: the
        // engine says the same of itself.
        {"another folder at the data folder's path",
         [](DockerEngineIdentity&, const std::filesystem::path& root) {
             std::filesystem::rename(root, root.parent_path() / "scanned-root");
             std::filesystem::create_directory(root);
         },
         false},
        // Its top changes whenever the engine starts: a restart is the same engine.
        {"an entry added at the top of the data folder",
         [](DockerEngineIdentity& scanned, const std::filesystem::path& root) {
             *scanned.rootFolderIdentity->changeTime -= 1'000'000'000;
             std::filesystem::create_directory(root / "tmp");
         },
         true},
        {"a data folder examined at the scan and out of reach now",
         [](DockerEngineIdentity&, const std::filesystem::path&) {}, false, true},
        {"a data folder out of reach at the scan",
         [](DockerEngineIdentity& scanned, const std::filesystem::path&) { scanned.rootFolderIdentity.reset(); }, true,
         true},
    };
    for (std::size_t index = 0; index < cases.size(); ++index) {
        const auto& testCase = cases[index];
        SCOPED_TRACE(testCase.what);
        const auto root = folder.folder("engine-" + std::to_string(index) + "/root");
        engine.respond(
            "/info", 200,
            nlohmann::json{{"MemTotal", 1}, {"ID", "ENGINE"}, {"DockerRootDir", root}, {"Name", "host"}}.dump());
        auto scanned = identityOf(socketPath(), "ENGINE", root.string(), "host");
        scanned.rootFolderIdentity = DockerFolderIdentity::examine(FileSystemCalls::live(), root.string());
        ASSERT_TRUE(scanned.rootFolderIdentity);
        testCase.change(scanned, root);
        DockerCall call{DockerCall::Verb::delete_, "/images/a", "a"};
        call.engine = scanned;
        auto calls = testCase.rootOutOfReach ? runner(std::make_shared<UnexaminableFolder>(root)) : runner();

        EXPECT_EQ(calls.isScannedEngine(call), testCase.same);
    }
}

TEST_F(RemovalCallRunnerEngine, ShippedPathPruneAnswersSayWhatWasReclaimed) {
    const DockerCall prune{DockerCall::Verb::post, "/build/prune", "POST /build/prune"};
    struct Case {
        const char* what;
        std::string body;
        RemovalCallEffect effect;
    };
    const std::vector<Case> cases{
        {"records and bytes", R"({"CachesDeleted":["a","b"],"SpaceReclaimed":4096})",
         RemovalCallEffect::reclaimed(4096)},
        {"records without bytes", R"({"CachesDeleted":["a"],"SpaceReclaimed":0})", RemovalCallEffect::reclaimed(0)},
        {"nothing at all", R"({"CachesDeleted":null,"SpaceReclaimed":0})", RemovalCallEffect::nothingReclaimed},
        {"an empty list", R"({"CachesDeleted":[],"SpaceReclaimed":0})", RemovalCallEffect::nothingReclaimed},
        {"a figure past the largest count", R"({"SpaceReclaimed":18446744073709551615})",
         RemovalCallEffect::reclaimed(std::numeric_limits<std::int64_t>::max())},
        {"a negative figure with records", R"({"CachesDeleted":["a"],"SpaceReclaimed":-5})",
         RemovalCallEffect::reclaimed(0)},
        {"no figure", R"({"CachesDeleted":["a"]})", RemovalCallEffect::reclaimed(0)},
        {"a figure of the wrong kind", R"({"SpaceReclaimed":"4096"})", RemovalCallEffect::reclaimed(0)},
        {"not JSON", "reclaimed everything", RemovalCallEffect::reclaimed(0)},
        {"no body", "", RemovalCallEffect::reclaimed(0)},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.what);
        EXPECT_EQ(RemovalCallRunner::effectOf(prune, testCase.body), testCase.effect);
    }
    // Only the prune's answer is read that way.
    EXPECT_EQ(RemovalCallRunner::effectOf(DockerCall{DockerCall::Verb::delete_, "/volumes/v", "v"}, cases[0].body),
              RemovalCallEffect::done);
}

// ---------------------------------------------------------------- the shipped path over the stand-in

namespace {

const std::string shippedImage = "sha256:" + std::string(64, 'e');
const std::string shippedPair = "sha256:" + std::string(64, 'f');

} // namespace

// The container module's own rows, scanned from the stand-in engine, planned
// by the planner and run by the removal runner through the call runner, as
// the program does.
class ContainerRemovalShippedPath : public RemovalCallRunnerEngine {
protected:
    void SetUp() override {
        engine = std::make_unique<test::FakeEngineServer>(socketPath());
        startAnswering(*engine, engineInfo);
    }

    // The answers of an engine holding an image with one name, an image with
    // two, no container and a build cache of 30 reclaimable bytes.
    void startAnswering(test::FakeEngineServer& server, const std::string& info) {
        // No version: the scan and the removal ask the same paths.
        server.respond("/_ping", 200, "OK");
        const nlohmann::json usage{
            {"Images",
             {{{"Id", shippedImage}, {"RepoTags", {"web:1"}}, {"Size", 700}, {"SharedSize", 0}, {"Containers", 0}},
              {{"Id", shippedPair},
               {"RepoTags", {"pair:1", "pair:2"}},
               {"Size", 500},
               {"SharedSize", 0},
               {"Containers", 0}}}},
            {"Containers", nlohmann::json::array()},
            {"Volumes", nlohmann::json::array()},
            {"BuildCache", {{{"ID", "r1"}, {"Size", 30}, {"InUse", false}, {"Shared", false}}}}};
        server.respond("/system/df", 200, usage.dump());
        server.respond("/info", 200, info);
        server.respond("/images/" + shippedImage + "/json", 200, R"({"RepoTags":["web:1"]})");
        server.respond("/images/" + shippedPair + "/json", 200, R"({"RepoTags":["pair:1","pair:2"]})");
        server.respond("/containers/json?all=1", 200, "[]");
        server.respond("/images/" + shippedImage, 200, R"([{"Untagged":"web:1"},{"Deleted":")" + shippedImage + "\"}]");
        server.respond("/images/pair:1", 200, R"([{"Untagged":"pair:1"}])");
        server.respond("/images/pair:2", 200, R"([{"Untagged":"pair:2"},{"Deleted":")" + shippedPair + "\"}]");
        server.respond("/build/prune", 200, R"({"CachesDeleted":["r1"],"SpaceReclaimed":30})");
    }

    ScanResult scan() const {
        return DockerCleaner::onThisSystem(home, {{"DOCKER_HOST", "unix://" + socketPath().string()}},
                                           folder.folder("system"), {}, Live::dockerClientParts().makeAPI, nullptr)
            .scan({});
    }

    RemovalRunResult run(const ScanResult& scanned, const std::unordered_set<std::string>& chosen) {
        auto plan = RemovalPlanner::plan(scanned.items, chosen, home, std::nullopt, std::chrono::system_clock::now());
        EXPECT_EQ(plan.executable().size(), chosen.size());
        RemovalRunner removal(
            log, [] { return std::chrono::system_clock::now(); }, VolumeProbe::over(VolumeSource::live()),
            std::make_shared<RemovalCallRunner>(runner()),
            TrashRoute::throughTrash(std::make_shared<const Trash>(
                folder / "share", ::getuid(),
                [](const std::filesystem::path&) { return std::optional<std::filesystem::path>(); },
                FileSystemCalls::shared(), systemClock())),
            Live::removalRunnerParts());
        return removal.run(plan);
    }

    // Another engine process on the same path, with a new socket file: it
    // binds its socket before the old one goes (so the two files are
    // surely two), then takes the path.
    void restartAs(const std::string& info) {
        struct stat before {};
        ASSERT_EQ(::stat(socketPath().c_str(), &before), 0);
        const auto nextPath = folder / ("engine-" + std::to_string(++restarts) + ".sock");
        auto next = std::make_unique<test::FakeEngineServer>(nextPath);
        startAnswering(*next, info);
        engine.reset();
        ASSERT_EQ(::rename(nextPath.c_str(), socketPath().c_str()), 0);
        engine = std::move(next);
        struct stat after {};
        ASSERT_EQ(::stat(socketPath().c_str(), &after), 0);
        ASSERT_NE(after.st_ino, before.st_ino) << "a new socket file";
    }

    std::vector<std::string> sent(const std::string& verb) const {
        std::vector<std::string> paths;
        for (const auto& request : engine->requests()) {
            if (request.verb == verb) {
                paths.push_back(request.path);
            }
        }
        return paths;
    }

    std::filesystem::path home = folder.folder("home");
    std::shared_ptr<RemovalLog> log =
        std::make_shared<RemovalLog>(folder / "removals", DayFormatter::shared(), systemClock());
    std::unique_ptr<test::FakeEngineServer> engine;
    int restarts = 0;
};

TEST_F(ContainerRemovalShippedPath, EngineIdentityARestartedEngineIsTheOneScannedAndAnotherIsNot) {
    struct Case {
        const char* what;
        std::string info;
        bool same;
    };
    const std::vector<Case> cases{
        {"the same engine restarted", engineInfo, true},
        {"another data folder", R"({"MemTotal":1,"ID":"ENGINE","DockerRootDir":"/srv/other","Name":"host"})", false},
        {"another id", R"({"MemTotal":1,"ID":"OTHER","DockerRootDir":"/var/lib/docker","Name":"host"})", false},
        {"another name", R"({"MemTotal":1,"ID":"ENGINE","DockerRootDir":"/var/lib/docker","Name":"other"})", false},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.what);
        auto scanned = scan();
        restartAs(testCase.info);

        auto result = run(scanned, {"docker.build-cache"});

        ASSERT_EQ(result.items.size(), 1u);
        ASSERT_EQ(result.items[0].attempts.size(), 1u);
        const auto& outcome = result.items[0].attempts[0].outcome;
        if (testCase.same) {
            EXPECT_EQ(outcome.kind(), RemovalOutcome::Kind::removed) << outcome.reason();
            EXPECT_EQ(sent("POST"), std::vector<std::string>{"/build/prune"});
        } else {
            EXPECT_EQ(outcome, RemovalOutcome::skipped(L("docker.error.not_the_scanned_engine")));
            EXPECT_TRUE(sent("POST").empty()) << "nothing goes to another engine";
        }
    }
}

TEST_F(ContainerRemovalShippedPath, EngineIdentityAnEngineThatDidNotSayWhoItWasIsNotTakenForARestart) {
    engine->respond("/info", 500, R"({"message":"busy"})");
    auto scanned = scan();
    // It answers now with nothing either; only the very socket file of the
    // scan could tell that it is the same engine.
    restartAs(R"({"MemTotal":1,"ID":"","DockerRootDir":"","Name":""})");

    auto result = run(scanned, {"docker.build-cache"});

    ASSERT_EQ(result.items.size(), 1u);
    EXPECT_EQ(result.items[0].attempts[0].outcome, RemovalOutcome::skipped(L("docker.error.not_the_scanned_engine")));
    EXPECT_TRUE(sent("POST").empty());
}

TEST_F(ContainerRemovalShippedPath, TheBuildCacheRecordsWhatTheEngineReclaimedCappedAtThePromise) {
    struct Case {
        const char* what;
        std::string answer;
        std::optional<std::int64_t> recorded; // none: skipped, nothing recorded
    };
    const std::vector<Case> cases{
        {"all of it", R"({"CachesDeleted":["r1"],"SpaceReclaimed":30})", 30},
        {"part of it (some was pruned by someone else)", R"({"CachesDeleted":["r1"],"SpaceReclaimed":12})", 12},
        {"more than promised (the build cache grew since)", R"({"CachesDeleted":["r1","r2"],"SpaceReclaimed":900})",
         30},
        {"an answer that does not say", "{}", 0},
        {"nothing (emptied by someone else)", R"({"CachesDeleted":null,"SpaceReclaimed":0})", std::nullopt},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.what);
        auto scanned = scan();
        ASSERT_EQ(RemovalPlanner::plan(scanned.items, {"docker.build-cache"}, home, std::nullopt,
                                       std::chrono::system_clock::now())
                      .estimatedBytes()
                      .bytes,
                  30);
        engine->respond("/build/prune", 200, testCase.answer);
        const auto recordsBefore = log->records(std::chrono::system_clock::now()).size();

        auto result = run(scanned, {"docker.build-cache"});

        ASSERT_EQ(result.items.size(), 1u);
        ASSERT_EQ(result.items[0].attempts.size(), 1u);
        const auto& outcome = result.items[0].attempts[0].outcome;
        const auto records = log->records(std::chrono::system_clock::now());
        if (testCase.recorded) {
            const auto* removed = outcome.get<RemovalOutcome::Removed>();
            ASSERT_NE(removed, nullptr) << outcome.reason();
            EXPECT_EQ(removed->record.allocatedBytes, *testCase.recorded);
            EXPECT_EQ(removed->record.logicalBytes, *testCase.recorded);
            EXPECT_EQ(result.recordedBytes(), *testCase.recorded);
            ASSERT_EQ(records.size(), recordsBefore + 1);
            EXPECT_EQ(records.back().allocatedBytes, *testCase.recorded);
        } else {
            EXPECT_EQ(outcome, RemovalOutcome::skipped(L("result.skipped.nothing_reclaimed")));
            EXPECT_EQ(result.recordedBytes(), 0);
            EXPECT_FALSE(result.removedAnythingThroughACall());
            EXPECT_EQ(records.size(), recordsBefore) << "no record claims what the engine never freed";
        }
    }
}

TEST_F(ContainerRemovalShippedPath, AnImageUsedByAContainerMadeAfterTheScanIsSkippedWithTheReason) {
    auto scanned = scan();
    const auto imageRow = "docker.image." + PathIdentity::slug(shippedImage);
    const auto pairRow = "docker.image." + PathIdentity::slug(shippedPair);
    // Between the review and the run, containers are made from both images.
    engine->respond("/containers/json?all=1", 200,
                    R"([{"Id":"c1","Names":["/late"],"ImageID":")" + shippedImage +
                        R"(","State":"running"},{"Id":"c2","Names":["/later"],"ImageID":")" + shippedPair +
                        R"(","State":"exited"}])");
    // The engine would refuse, as a real one does.
    engine->respond("/images/" + shippedImage, 409, R"({"message":"image is being used by running container c1"})");

    auto result = run(scanned, {imageRow, pairRow});

    const auto reason =
        RemovalOutcome::skipped(L("result.skipped.precondition", L("docker.image.precondition.no_container")));
    ASSERT_EQ(result.items.size(), 2u);
    ASSERT_EQ(result.items[0].attempts.size(), 1u);
    EXPECT_EQ(result.items[0].attempts[0].outcome, reason);
    ASSERT_EQ(result.items[1].attempts.size(), 2u);
    EXPECT_EQ(result.items[1].attempts[0].outcome, reason);
    EXPECT_EQ(result.items[1].attempts[1].outcome, RemovalOutcome::skipped(L("result.skipped.previous_step")));
    EXPECT_EQ(result.failedCount(), 0);
    EXPECT_TRUE(sent("DELETE").empty()) << "nothing is asked of the engine that it would refuse";
    EXPECT_TRUE(log->records(std::chrono::system_clock::now()).empty());
}

TEST_F(ContainerRemovalShippedPath, ANameOfATwoNameImageRefusedStopsTheOtherName) {
    const auto pairRow = "docker.image." + PathIdentity::slug(shippedPair);
    struct Case {
        const char* what;
        std::function<void(test::FakeEngineServer&)> change;
        RemovalOutcome first;
    };
    const std::vector<Case> cases{
        // The first name moved to another image: its step is skipped by the
        // names check, and the image's other name is not removed alone.
        {"the first name moved to another image",
         [](test::FakeEngineServer& server) {
             server.respond("/images/" + shippedPair + "/json", 200, R"({"RepoTags":["pair:2"]})");
         },
         RemovalOutcome::skipped(
             L("result.skipped.precondition", L("docker.image.precondition.references", "pair:1, pair:2")))},
        // The engine refuses the first name: the second is not tried.
        {"the engine refuses the first name",
         [](test::FakeEngineServer& server) {
             server.respond("/images/pair:1", 409, R"({"message":"conflict: unable to remove repository reference"})");
         },
         RemovalOutcome::failed(
             DockerTransportError::refused(409, "conflict: unable to remove repository reference").description())},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.what);
        auto scanned = scan();
        startAnswering(*engine, engineInfo);
        testCase.change(*engine);
        const auto deletesBefore = sent("DELETE").size();

        auto result = run(scanned, {pairRow});

        ASSERT_EQ(result.items.size(), 1u);
        ASSERT_EQ(result.items[0].attempts.size(), 2u);
        EXPECT_EQ(result.items[0].attempts[0].outcome, testCase.first);
        EXPECT_EQ(result.items[0].attempts[1].outcome, RemovalOutcome::skipped(L("result.skipped.previous_step")));
        const auto deletes = sent("DELETE");
        for (auto index = deletesBefore; index < deletes.size(); ++index) {
            EXPECT_NE(deletes[index], "/images/pair:2") << "the image's other name is never removed";
        }
        EXPECT_TRUE(log->records(std::chrono::system_clock::now()).empty());
    }
}
