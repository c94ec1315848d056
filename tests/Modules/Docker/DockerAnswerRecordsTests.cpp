#include "Services/ContainerEngine/DockerContainerMemory.h"
#include "Services/ContainerEngine/DockerDecodingError.h"
#include "Services/ContainerEngine/DockerDiskUsage.h"
#include "Services/ContainerEngine/DockerImageConfiguration.h"
#include "Services/ContainerEngine/DockerInfo.h"
#include "TestSupport/ExpectThrows.h"

#include <gtest/gtest.h>

#include <string>

using namespace duruzivoza;

namespace {

DockerImageUsage imageRecord(std::string_view json) {
    auto usage = DockerDiskUsage::decode(R"({"Images":[)" + std::string(json) + "]}");
    EXPECT_EQ(usage.images.size(), 1u);
    return usage.images.empty() ? DockerImageUsage{} : usage.images.front();
}

DockerVolumeUsage volumeRecord(std::string_view json) {
    auto usage = DockerDiskUsage::decode(R"({"Volumes":[)" + std::string(json) + "]}");
    EXPECT_EQ(usage.volumes.size(), 1u);
    return usage.volumes.empty() ? DockerVolumeUsage{} : usage.volumes.front();
}

DockerContainerUsage containerRecord(std::string_view json) {
    auto usage = DockerDiskUsage::decode(R"({"Containers":[)" + std::string(json) + "]}");
    EXPECT_EQ(usage.containers.size(), 1u);
    return usage.containers.empty() ? DockerContainerUsage{} : usage.containers.front();
}

DockerBuildCacheRecord buildCacheRecord(std::string_view json) {
    auto usage = DockerDiskUsage::decode(R"({"BuildCache":[)" + std::string(json) + "]}");
    EXPECT_EQ(usage.buildCache.size(), 1u);
    return usage.buildCache.empty() ? DockerBuildCacheRecord{} : usage.buildCache.front();
}

TEST(DockerDiskUsage, EmptyAndNullMembersGiveDefaults) {
    EXPECT_EQ(DockerDiskUsage::decode("{}"), DockerDiskUsage{});
    EXPECT_EQ(DockerDiskUsage::decode(
                  R"({"LayersSize":null,"Images":null,"Containers":null,"Volumes":null,"BuildCache":null})"),
              DockerDiskUsage{});
    EXPECT_EQ(DockerDiskUsage::decode(R"({"LayersSize":-1,"Unknown":[1,"x"]})").layerBytes, 0);
    EXPECT_EQ(DockerDiskUsage::decode(R"({"LayersSize":123})").layerBytes, 123);
}

TEST(DockerDiskUsage, WholeDocument) {
    auto usage = DockerDiskUsage::decode(R"({
        "LayersSize": 1092588,
        "Images": [{"Id": "sha256:aa", "RepoTags": ["busybox:latest"], "Size": 1092588, "SharedSize": 0,
                    "Containers": 1, "Labels": {"a": "b"}, "Created": 1466724217}],
        "Containers": [{"Id": "e575", "Names": ["/top"], "Image": "busybox", "ImageID": "sha256:aa",
                        "State": "exited", "Status": "Exited (0) 2 hours ago", "SizeRw": 12,
                        "Mounts": [{"Type": "volume", "Name": "data", "Destination": "/data", "RW": true}],
                        "Labels": null}],
        "Volumes": [{"Name": "data", "Driver": "local", "Labels": {"com.example": "x"},
                     "UsageData": {"Size": 4096, "RefCount": 1}}],
        "BuildCache": [{"ID": "hw53", "Size": 100, "InUse": true, "Shared": false, "Type": "regular"}]
    })");
    EXPECT_EQ(usage, (DockerDiskUsage{
                         1092588,
                         {DockerImageUsage{"sha256:aa", {"busybox:latest"}, 1092588, 0, 1, {{"a", "b"}}}},
                         {DockerContainerUsage{"e575",
                                               {"/top"},
                                               "busybox",
                                               "sha256:aa",
                                               "exited",
                                               "Exited (0) 2 hours ago",
                                               12,
                                               {DockerMount{"volume", "data", "/data"}},
                                               {}}},
                         {DockerVolumeUsage{"data", {{"com.example", "x"}}, 4096, 1}},
                         {DockerBuildCacheRecord{"hw53", 100, true, false}},
                     }));
}

TEST(DockerImageUsage, ClampingAndUniqueBytes) {
    struct Case {
        const char* json;
        std::int64_t bytes, shared, containers, unique;
    };
    const Case cases[] = {
        {R"({"Size":500,"SharedSize":-1,"Containers":-1})", 500, 0, 0, 500},
        {R"({"Size":100,"SharedSize":300})", 100, 300, 0, 0},
        {R"({"Size":-5})", -5, 0, 0, 0},
        {R"({"Size":1000,"SharedSize":400,"Containers":2})", 1000, 400, 2, 600},
        {R"({"Size":1e3})", 1000, 0, 0, 1000},
    };
    for (const auto& c : cases) {
        auto decoded = imageRecord(c.json);
        EXPECT_EQ(decoded.bytes, c.bytes) << c.json;
        EXPECT_EQ(decoded.sharedBytes, c.shared) << c.json;
        EXPECT_EQ(decoded.containerCount, c.containers) << c.json;
        EXPECT_EQ(decoded.uniqueBytes(), c.unique) << c.json;
    }
}

TEST(DockerVolumeUsage, UsageDataVariants) {
    using Optional = std::optional<std::int64_t>;
    struct Case {
        const char* json;
        Optional bytes, references;
    };
    const Case cases[] = {
        {R"({"Name":"v","UsageData":null})", std::nullopt, std::nullopt},
        {R"({"Name":"v"})", std::nullopt, std::nullopt},
        {R"({"Name":"v","UsageData":{"Size":-1,"RefCount":-1}})", std::nullopt, std::nullopt},
        {R"({"Name":"v","UsageData":{"Size":0,"RefCount":0}})", 0, 0},
        {R"({"Name":"v","UsageData":{"Size":4096}})", 4096, std::nullopt},
        {R"({"Name":"v","UsageData":{"Size":null,"RefCount":3}})", std::nullopt, 3},
        {R"({"Name":"v","UsageData":{}})", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        auto decoded = volumeRecord(c.json);
        EXPECT_EQ(decoded.name, "v") << c.json;
        EXPECT_EQ(decoded.bytes, c.bytes) << c.json;
        EXPECT_EQ(decoded.referenceCount, c.references) << c.json;
    }
}

TEST(DockerVolumeUsage, BelongsToItTheRecordSaysWhichVolumeItIs) {
    // In the disk-usage answer and in the engine's record of one volume.
    const auto listed = volumeRecord(
        R"({"Name":"v","CreatedAt":"2024-05-01T10:00:00Z","Mountpoint":"/var/lib/docker/volumes/v/_data"})");
    EXPECT_EQ(listed.createdAt, "2024-05-01T10:00:00Z");
    EXPECT_EQ(listed.mountpoint, "/var/lib/docker/volumes/v/_data");
    const auto record = DockerVolumeUsage::decode(
        R"({"CreatedAt":"2024-05-01T10:00:00Z","Driver":"local","Labels":null,)"
        R"("Mountpoint":"/var/lib/docker/volumes/v/_data","Name":"v","Options":null,"Scope":"local"})");
    EXPECT_EQ(record,
              (DockerVolumeUsage{
                  "v", {}, std::nullopt, std::nullopt, "/var/lib/docker/volumes/v/_data", "2024-05-01T10:00:00Z"}));
    EXPECT_EQ(DockerVolumeUsage::decode(R"({"Name":"v","CreatedAt":null})").createdAt, "");
    for (const char* document :
         {R"({"Name":"v","CreatedAt":1714557600})", R"({"Mountpoint":["/a"]})", "[]", "null", "not json"}) {
        EXPECT_THROW(DockerVolumeUsage::decode(document), DockerDecodingError) << document;
    }
}

TEST(DockerContainerUsage, DisplayNameAndRunning) {
    EXPECT_EQ(containerRecord(R"({"Id":"abc","Names":["/web"]})").displayName(), "web");
    EXPECT_EQ(containerRecord(R"({"Id":"abc","Names":[]})").displayName(), "abc");
    EXPECT_EQ(containerRecord(R"({"Id":"/abc"})").displayName(), "abc");
    EXPECT_EQ(containerRecord(R"({"Names":["//two"]})").displayName(), "/two");
    EXPECT_EQ(containerRecord("{}").displayName(), "");

    EXPECT_TRUE(containerRecord(R"({"State":"running"})").isRunning());
    EXPECT_TRUE(containerRecord(R"({"State":"restarting"})").isRunning());
    EXPECT_FALSE(containerRecord(R"({"State":"Running"})").isRunning());
    EXPECT_FALSE(containerRecord(R"({"State":"paused"})").isRunning());
    EXPECT_FALSE(containerRecord("{}").isRunning());

    EXPECT_EQ(containerRecord(R"({"SizeRw":-1})").writableBytes, 0);
}

TEST(DockerContainerUsage, Mounts) {
    auto decoded = containerRecord(R"({"Mounts":[{"Type":"bind","Source":"/h","Destination":"/c"},
                                           {"Type":"volume","Name":null,"Destination":"/d"},
                                           {"Type":"Volume","Name":"x"}]})");
    ASSERT_EQ(decoded.mounts.size(), 3u);
    EXPECT_FALSE(decoded.mounts[0].isVolume());
    EXPECT_EQ(decoded.mounts[0].name, std::nullopt);
    EXPECT_TRUE(decoded.mounts[1].isVolume());
    EXPECT_EQ(decoded.mounts[1].name, std::nullopt);
    EXPECT_FALSE(decoded.mounts[2].isVolume());
    EXPECT_EQ(decoded.mounts[2].destination, "");
}

TEST(DockerBuildCacheRecord, KeysAndDefaults) {
    EXPECT_EQ(buildCacheRecord(R"({"ID":"x","InUse":null})"), (DockerBuildCacheRecord{"x", 0, false, false}));
    EXPECT_EQ(buildCacheRecord(R"({"Id":"x","Size":-1,"Shared":true})"), (DockerBuildCacheRecord{"", 0, false, true}));
}

TEST(DockerDiskUsage, AWrongKindAnywhereFailsTheWholeDocument) {
    const char* documents[] = {
        R"({"Images":[{"Id":"ok","Size":1},{"Id":"bad","Size":"1"}]})",
        R"({"Volumes":[{"Name":"v","UsageData":{"Size":"4096"}}]})",
        R"({"Images":[{"Labels":{"a":1}}]})",
        R"({"Images":[{"Labels":{"a":null}}]})",
        R"({"Images":[{"RepoTags":[null]}]})",
        R"({"Images":[null]})",
        R"({"Images":{}})",
        R"({"LayersSize":1.5})",
        R"({"LayersSize":18446744073709551615})",
        R"({"LayersSize":1e300})",
        R"({"BuildCache":[{"InUse":1}]})",
        R"({"Containers":[{"Mounts":[{"Name":7}]}]})",
        R"({"Containers":[{"Names":"/web"}]})",
        R"({"Volumes":[{"UsageData":[]}]})",
        R"([])",
        R"(not json)",
        R"()",
    };
    for (const char* document : documents) {
        EXPECT_THROW(DockerDiskUsage::decode(document), DockerDecodingError) << document;
    }
}

TEST(DockerDiskUsage, DecodingErrorSaysWhere) {
    test::expectThrows<DockerDecodingError>([&] { DockerDiskUsage::decode(R"({"Images":[{},{"Size":"1"}]})"); },
                                            [&](const DockerDecodingError& error) {
                                                EXPECT_NE(error.detail().find("Images[1].Size"), std::string::npos)
                                                    << error.detail();
                                            });
}

TEST(DockerDiskUsage, DeeplyNestedDocumentsNeverCrash) {
    std::string nested = std::string(100'000, '[') + std::string(100'000, ']');
    EXPECT_EQ(DockerDiskUsage::decode(R"({"Unknown":)" + nested + "}"), DockerDiskUsage{});
    EXPECT_THROW(DockerDiskUsage::decode(R"({"Images":)" + nested + "}"), DockerDecodingError);
    EXPECT_THROW(DockerDiskUsage::decode(std::string(100'000, '[')), DockerDecodingError);
}

TEST(DockerContainerUsage, ListDecoding) {
    auto listed = DockerContainerUsage::decodeList(R"([{"Id":"a","State":"running"},{"Id":"b"}])");
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[1].id, "b");
    EXPECT_TRUE(DockerContainerUsage::decodeList("[]").empty());
    EXPECT_THROW(DockerContainerUsage::decodeList("{}"), DockerDecodingError);
    EXPECT_THROW(DockerContainerUsage::decodeList(R"([{"Id":1}])"), DockerDecodingError);
}

TEST(DockerInfo, MemTotalIsRequired) {
    EXPECT_EQ(DockerInfo::decode(R"({"MemTotal":8589934592,"NCPU":4})").memoryBytes, 8589934592);
    // Who the engine is: its id, data folder and name; empty when left out.
    const auto info =
        DockerInfo::decode(R"({"MemTotal":1,"ID":"AB:CD","DockerRootDir":"/var/lib/docker","Name":"host"})");
    EXPECT_EQ(info.engineID, "AB:CD");
    EXPECT_EQ(info.rootFolder, "/var/lib/docker");
    EXPECT_EQ(info.name, "host");
    EXPECT_EQ(DockerInfo::decode(R"({"MemTotal":1,"ID":null})").engineID, "");
    for (const char* document : {"{}", R"({"MemTotal":null})", R"({"MemTotal":"8"})", "[]"}) {
        EXPECT_THROW(DockerInfo::decode(document), DockerDecodingError) << document;
    }
}

TEST(DockerContainerMemory, CgroupFigures) {
    struct Case {
        const char* name;
        const char* json;
        std::int64_t used;
    };
    const Case cases[] = {
        {"cgroup v2", R"({"memory_stats":{"usage":1000,"stats":{"inactive_file":300,"anon":600}}})", 700},
        {"cgroup v1", R"({"memory_stats":{"usage":1000,"stats":{"total_inactive_file":250}}})", 750},
        {"inactive_file first",
         R"({"memory_stats":{"usage":1000,"stats":{"inactive_file":100,"total_inactive_file":900}}})", 900},
        {"no inactive figure", R"({"memory_stats":{"usage":1000,"stats":{}}})", 1000},
        {"no stats", R"({"memory_stats":{"usage":1000}})", 1000},
        {"inactive above usage", R"({"memory_stats":{"usage":100,"stats":{"inactive_file":300}}})", 0},
        {"stopped container", R"({"memory_stats":{}})", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DockerContainerMemory::decode(c.json).usedBytes, c.used) << c.name;
    }
    for (const char* document : {R"({"read":"x"})", R"({"memory_stats":null})", R"({"memory_stats":[]})",
                                 R"({"memory_stats":{"usage":"1"}})", R"({"memory_stats":{"stats":[]}})"}) {
        EXPECT_THROW(DockerContainerMemory::decode(document), DockerDecodingError) << document;
    }
}

TEST(DockerImageConfiguration, DeclaredVolumes) {
    EXPECT_EQ(DockerImageConfiguration::decode(R"({"Config":{"Volumes":{"/var/lib/data":{},"/cache":null}}})")
                  .declaredVolumeDestinations,
              (std::vector<std::string>{"/cache", "/var/lib/data"}));
    for (const char* empty : {R"({"Config":{"Volumes":null}})", "{}", R"({"Config":null})", R"({"Config":{}})"}) {
        EXPECT_TRUE(DockerImageConfiguration::decode(empty).declaredVolumeDestinations.empty()) << empty;
    }
    for (const char* bad : {R"({"Config":[]})", R"({"Config":{"Volumes":["/a"]}})", "[]"}) {
        EXPECT_THROW(DockerImageConfiguration::decode(bad), DockerDecodingError) << bad;
    }
}

} // namespace
