// What tells a container volume, and an engine's data folder, of the scan
// from another one under the same name or path.
#include "Model/DockerEngineIdentity.h"
#include "Model/DockerVolumeIdentity.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace duruzivoza;

namespace {

ScanIdentity folderAt(std::uint64_t inode, std::optional<std::int64_t> birth, std::int64_t change) {
    ScanIdentity folder;
    folder.path = "/var/lib/docker/volumes/pgdata/_data";
    folder.device = 2049;
    folder.inode = inode;
    folder.kind = ScanIdentity::Kind::folder;
    folder.birthTime = birth;
    folder.changeTime = change;
    return folder;
}

// One change to a reading of the scan, on either side, and whether the two
// are still the same object.
template <typename Identity>
struct Change {
    const char* what;
    std::function<void(Identity& scan, Identity& now)> change;
    bool same;
};

template <typename Identity, typename Same>
void expectChanges(const Identity& scanned, const std::vector<Change<Identity>>& cases, Same same) {
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.what);
        auto scan = scanned;
        auto now = scanned;
        testCase.change(scan, now);
        EXPECT_EQ(same(scan, now), testCase.same);
    }
}

} // namespace

TEST(ContainerIdentity, BelongsToItAVolumeIsItsRecordAndItsDataFolder) {
    const DockerVolumeIdentity scanned{"pgdata", "2024-05-01T10:00:00Z", "/var/lib/docker/volumes/pgdata/_data",
                                       folderAt(100, 500, 700)};
    const std::vector<Change<DockerVolumeIdentity>> cases{
        {"unchanged", [](DockerVolumeIdentity&, DockerVolumeIdentity&) {}, true},
        {"another creation time",
         [](DockerVolumeIdentity&, DockerVolumeIdentity& now) { now.createdAt = "2024-05-01T10:00:01Z"; }, false},
        {"no creation time now", [](DockerVolumeIdentity&, DockerVolumeIdentity& now) { now.createdAt.clear(); },
         false},
        {"another data folder path",
         [](DockerVolumeIdentity&, DockerVolumeIdentity& now) { now.mountpoint = "/srv/docker/volumes/pgdata/_data"; },
         false},
        {"another name", [](DockerVolumeIdentity&, DockerVolumeIdentity& now) { now.name = "pgdata2"; }, false},
        {"another data folder", [](DockerVolumeIdentity&, DockerVolumeIdentity& now) { now.dataFolder->inode = 101; },
         false},
        {"another device", [](DockerVolumeIdentity&, DockerVolumeIdentity& now) { now.dataFolder->device = 2050; },
         false},
        // An inode number handed out again to the folder made anew.
        {"the same inode born again",
         [](DockerVolumeIdentity&, DockerVolumeIdentity& now) { now.dataFolder->birthTime = 900; }, false},
        {"the same inode changed since, no birth times",
         [](DockerVolumeIdentity& scan, DockerVolumeIdentity& now) {
             scan.dataFolder->birthTime.reset();
             now.dataFolder->birthTime.reset();
             now.dataFolder->changeTime = 701;
         },
         false},
        {"a folder not examined now", [](DockerVolumeIdentity&, DockerVolumeIdentity& now) { now.dataFolder.reset(); },
         false},
        {"a folder not examined at the scan",
         [](DockerVolumeIdentity& scan, DockerVolumeIdentity& now) {
             scan.dataFolder.reset();
             now.dataFolder->inode = 101;
         },
         true},
    };
    expectChanges(scanned, cases, [](const DockerVolumeIdentity& scan, const DockerVolumeIdentity& now) {
        return scan.isSameVolume(now);
    });
}

TEST(ContainerIdentity, BelongsToItAnEngineIsItsDataFolderAsAFileToo) {
    DockerEngineIdentity scanned{"/run/docker.sock",    64, 1234, "ENGINE", "/var/lib/docker", "host",
                                 folderAt(10, 500, 700)};
    scanned.rootFolderIdentity->path = "/var/lib/docker";
    const std::vector<Change<DockerEngineIdentity>> cases{
        {"unchanged", [](DockerEngineIdentity&, DockerEngineIdentity&) {}, true},
        // Another engine's data moved to the scanned engine's data folder
        // path: the same id, path and name.
        {"another folder at the path",
         [](DockerEngineIdentity&, DockerEngineIdentity& now) { now.rootFolderIdentity->inode = 11; }, false},
        {"the same inode born again",
         [](DockerEngineIdentity&, DockerEngineIdentity& now) { now.rootFolderIdentity->birthTime = 900; }, false},
        // The engine makes entries at the top of its data folder when it
        // starts again: a restart is the same engine.
        {"restarted: its top changed and a new socket file",
         [](DockerEngineIdentity&, DockerEngineIdentity& now) {
             now.rootFolderIdentity->changeTime = 9'000;
             *now.inode += 1;
         },
         true},
        {"a folder not examined now",
         [](DockerEngineIdentity&, DockerEngineIdentity& now) { now.rootFolderIdentity.reset(); }, false},
        {"a folder not examined at the scan",
         [](DockerEngineIdentity& scan, DockerEngineIdentity& now) {
             scan.rootFolderIdentity.reset();
             now.rootFolderIdentity->inode = 11;
         },
         true},
        {"no birth time now",
         [](DockerEngineIdentity&, DockerEngineIdentity& now) { now.rootFolderIdentity->birthTime.reset(); }, true},
    };
    expectChanges(scanned, cases, [](const DockerEngineIdentity& scan, const DockerEngineIdentity& now) {
        return scan.isSameEngine(now);
    });
}
