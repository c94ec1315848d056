// The container module of this system: an engine that does not answer is told
// apart as stopped or not installed by its program, its unit, the desktop
// edition or a socket that refuses; only the desktop edition has a disk image.
#include "FakeDockerTransport.h"
#include "FakeEngineServer.h"
#include "Modules/Docker/DockerCleaner.h"
#include "Platform/UnixStreamSockets.h"
#include "Services/ContainerEngine/DockerTransportError.h"
#include "Support/ByteCountText.h"
#include "Support/Localization.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>

using namespace duruzivoza;

namespace {

namespace fs = std::filesystem;

// Keeps the order of the rows, so a comparison with the result checks their order as well as their
// presence.
std::vector<std::string> sourceIDs(const ScanResult& result) {
    std::vector<std::string> found;
    for (const auto& item : result.items) {
        found.push_back(item.id);
    }
    return found;
}

// A home folder, a system root and an engine socket in one temporary folder.
struct Machine {
    // Must stay the first member: the others are initialised in the order of declaration and are
    // made inside this folder.
    test::TemporaryFolder folder;
    fs::path home = folder.folder("home");
    fs::path root = folder.folder("root");
    fs::path applications = folder.folder("root/usr/share/applications");
    // Only a path; no file is made here. Until a test starts an engine on it, a connection finds
    // nothing there.
    fs::path socket = folder / "engine.sock";

    // Home, root, desktop entries and DOCKER_HOST all point into the temporary folder, so an
    // engine installed on the machine that runs the tests cannot change the outcome. The client
    // uses real sockets, which is why a test can put a server at the other end.
    DockerCleaner cleaner() const {
        return DockerCleaner::onThisSystem(home, {{"DOCKER_HOST", "unix://" + socket.native()}}, root,
                                           {home / ".local/share/applications", applications},
                                           DockerClientParts::socketClients(UnixStreamSockets::live()), nullptr);
    }
    // This is the first place where the desktop edition's image is looked for, so the file is both
    // a sign of that edition and its measurable disk.
    fs::path diskImage(std::size_t bytes) const {
        return folder.write("home/.docker/desktop/vms/0/data/Docker.raw", std::string(bytes, 'x'));
    }
};

} // namespace

// No engine listens in any of these cases, so the reason comes from the files alone. The two flags
// of an installation stand for the native engine and the desktop edition, in that order; either
// one is enough to call the engine stopped.
TEST(LinuxSourcesContainer, WhatIsInstalledTellsAStoppedEngineFromAMissingOne) {
    const std::string stopped = L("docker.unavailable.stopped.unmeasured");
    const std::string notInstalled = L("docker.unavailable.not_installed");
    struct Case {
        const char* name;
        std::vector<std::string> files;
        std::string reason;
        DockerInstallation installation;
    };
    const Case cases[] = {
        {"nothing installed", {}, notInstalled, {false, false}},
        {"the engine's program", {"root/usr/bin/dockerd"}, stopped, {true, false}},
        {"the engine in sbin", {"root/usr/sbin/dockerd"}, stopped, {true, false}},
        {"its socket unit only", {"root/lib/systemd/system/docker.socket"}, stopped, {true, false}},
        {"its service enabled by the administrator",
         {"root/etc/systemd/system/docker.service"},
         stopped,
         {true, false}},
        {"the desktop edition's folder", {"home/.docker/desktop/settings.json"}, stopped, {false, true}},
        {"the desktop edition's entry", {"root/usr/share/applications/docker-desktop.desktop"}, stopped, {false, true}},
        {"the client's settings alone are no engine",
         {"home/.docker/config.json", "root/usr/bin/docker"},
         notInstalled,
         {false, false}},
    };
    for (const auto& each : cases) {
        // A new machine for each case, so that files of an earlier one cannot make the next look
        // installed.
        Machine machine;
        for (const auto& file : each.files) {
            machine.folder.write(file, "x");
        }
        // The finding and the probe are checked apart: the first shows which edition was
        // recognised, the second which reason the user gets.
        EXPECT_EQ(DockerInstallation::find(machine.home, machine.root, {machine.applications}), each.installation)
            << each.name;
        EXPECT_EQ(machine.cleaner().probe({}), Availability::unavailable(each.reason)) << each.name;
    }

    // The desktop edition's measurable disk image tells its size.
    Machine machine;
    const auto image = machine.diskImage(100000);
    struct stat record {};
    ASSERT_EQ(::lstat(image.c_str(), &record), 0);
    // The reason gives the space the image takes on disk, not its length. On 4096-byte blocks
    // 100000 bytes usually take 25 blocks, which is 200 units of 512, or 102400 bytes.
    EXPECT_EQ(machine.cleaner().probe({}),
              Availability::unavailable(L("docker.unavailable.stopped", ByteCountText::file(record.st_blocks * 512))));
}

TEST(LinuxSourcesContainer, ASocketThatRefusesIsAStoppedEngine) {
    test::TemporaryFolder folder;
    auto transport = std::make_shared<test::FakeDockerTransport>();
    // The installation found is always empty and the home folder is never made, so only the
    // transport's error can decide the reason. All clients share the one fake transport, which
    // lets the test change the answer between probes of the same module.
    const DockerCleaner module(
        DockerCatalogue(DockerDiskImageLocator::desktopEdition(folder / "home")),
        DockerEndpointResolver(folder / "home", {}),
        [transport](const DockerEndpoint&) { return DockerAPI(transport); },
        DockerCleaner::FindInstallation([] { return DockerInstallation{}; }));
    // A refused connection means that the socket exists with nobody listening, which is proof
    // enough of an installed engine.
    transport->fail("/_ping", DockerTransportError::connectionFailed("/run/docker.sock", ECONNREFUSED));
    EXPECT_EQ(module.probe({}), Availability::unavailable(L("docker.unavailable.stopped.unmeasured")));
    // With no socket and nothing installed there is no sign of an engine left.
    transport->fail("/_ping", DockerTransportError::connectionFailed("/run/docker.sock", ENOENT));
    EXPECT_EQ(module.probe({}), Availability::unavailable(L("docker.unavailable.not_installed")));
    // A denied connection says nothing about whether the engine runs, so it has a reason of its
    // own that carries the error's description.
    const auto denial = DockerTransportError::connectionFailed("/run/docker.sock", EACCES);
    transport->fail("/_ping", denial);
    EXPECT_EQ(module.probe({}), Availability::unavailable(L("docker.unavailable.denied", denial.description())));
}

TEST(LinuxSourcesContainer, OnlyTheDesktopEditionHasADiskImageRow) {
    // A native engine answering: its rows and one note in its own words.
    {
        Machine machine;
        machine.folder.write("root/usr/bin/dockerd", "x");
        test::FakeEngineServer engine(machine.socket);
        // The version in this header becomes the prefix of the next request, so it must agree with
        // the /v1.45 path below.
        engine.respond("/_ping", 200, "OK", {{"Api-Version", "1.45"}});
        // An empty object lists nothing of any kind, and each kind still gets its own row saying
        // so.
        engine.respond("/v1.45/system/df", 200, "{}");
        const auto result = machine.cleaner().scan({}, {});
        EXPECT_EQ(sourceIDs(result),
                  (std::vector<std::string>{"docker.images.none", "docker.containers.none", "docker.volumes.none",
                                            "docker.build-cache.none", "docker.note.beyond-df"}));
        // The note comes last, and its wording for a native engine differs from the one checked
        // for the desktop edition below.
        EXPECT_EQ(result.items.back().warning, L("docker.note.beyond_df.native.warning"));
        EXPECT_TRUE(result.failures.empty());
    }
    // The same engine down: only the note, and the failure.
    {
        Machine machine;
        machine.folder.write("root/usr/bin/dockerd", "x");
        // No server was started, so the disk usage request fails. The scan still returns, with the
        // error listed among its failures.
        const auto result = machine.cleaner().scan({}, {});
        EXPECT_EQ(sourceIDs(result), std::vector<std::string>{"docker.note.beyond-df"});
        ASSERT_EQ(result.failures.size(), 1u);
        EXPECT_EQ(result.failures[0].id, "docker.failure.disk-usage");
    }
    // The desktop edition: its virtual disk measured where it keeps it, and
    // the note on what lives inside.
    {
        Machine machine;
        // No engine answers here either: the image is measured from the file system alone.
        const auto image = machine.diskImage(4096);
        const auto result = machine.cleaner().scan({}, {});
        EXPECT_EQ(sourceIDs(result), (std::vector<std::string>{"docker.disk-image", "docker.note.inside-the-image",
                                                               "docker.note.beyond-df"}));
        EXPECT_EQ(result.items[0].path, image);
        EXPECT_EQ(result.items[0].logicalBytes, 4096);
        EXPECT_EQ(result.items[2].warning, L("docker.note.beyond_df.warning"));
    }
    // The desktop edition installed, its disk not made yet: the unmeasured row.
    {
        Machine machine;
        // The entry lies in the second of the application folders given to the cleaner, and is the
        // only sign of the desktop edition.
        machine.folder.write("root/usr/share/applications/docker-desktop.desktop", "[Desktop Entry]\n");
        const auto result = machine.cleaner().scan({}, {});
        EXPECT_EQ(sourceIDs(result), (std::vector<std::string>{"docker.disk-image", "docker.note.inside-the-image",
                                                               "docker.note.beyond-df"}));
        // The row has the same id as a measured one, so the title is what tells the two apart.
        EXPECT_EQ(result.items[0].title, L("docker.disk_image.unmeasured.title"));
    }
}
