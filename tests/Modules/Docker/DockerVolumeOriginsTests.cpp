// What the images declare as volume directories, condensed into engines.
#include "Modules/Docker/DockerVolumeOrigins.h"

#include <gtest/gtest.h>

using namespace duruzivoza;

// Each inner list holds the directories one image declares. An image counts as declaring when its
// list is not empty, and as a database image only when all its directories belong to known
// engines.
TEST(DockerVolumeOrigins, Cases) {
    struct Case {
        std::string label;
        std::vector<std::vector<std::string>> declarations;
        bool isComplete;
        std::int64_t declaring;
        std::int64_t databases;
        std::vector<DockerStoredData> engines;
        bool everyDeclarationIsADatabase;
    };
    // For {"/tmp", "/var/lib/mysql"} plus {"/var/lib/mysql"} two images declare, one is a database
    // image, and MySQL is listed because of the second. The mixed image alone lists no engine at
    // all. The final flag needs at least one declaring image, no mixed ones and a complete
    // measurement, so the incomplete case fails it although 2 of 2 are databases.
    const std::vector<Case> cases{
        {"no images", {}, true, 0, 0, {}, false},
        {"nothing declared", {{}, {}}, true, 0, 0, {}, false},
        {"two database images, sorted by label",
         {{"/var/lib/postgresql/"}, {"/data/db"}},
         true,
         2,
         2,
         {DockerStoredData::mongodb(), DockerStoredData::postgresql()},
         true},
        {"a mixed image is not a database image", {{"/tmp", "/var/lib/mysql"}}, true, 1, 0, {}, false},
        {"mixed plus pure MySQL",
         {{"/tmp", "/var/lib/mysql"}, {"/var/lib/mysql"}},
         true,
         2,
         1,
         {DockerStoredData::mysql()},
         false},
        {"one engine twice", {{"/var/lib/mysql"}, {"/var/lib/mysql"}}, true, 2, 2, {DockerStoredData::mysql()}, true},
        {"two directories of one engine",
         {{"/data/configdb", "/data/db"}},
         true,
         1,
         1,
         {DockerStoredData::mongodb()},
         true},
        {"incomplete",
         {{"/var/lib/postgresql"}, {"/data/db"}},
         false,
         2,
         2,
         {DockerStoredData::mongodb(), DockerStoredData::postgresql()},
         false},
        {"an empty declared directory is unknown", {{""}}, true, 1, 0, {}, false},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.label);
        auto origins = DockerVolumeOrigins::measure(testCase.declarations, testCase.isComplete);
        EXPECT_EQ(origins.declaringImageCount, testCase.declaring);
        EXPECT_EQ(origins.databaseImageCount, testCase.databases);
        EXPECT_EQ(origins.engines, testCase.engines);
        EXPECT_EQ(origins.isComplete, testCase.isComplete);
        EXPECT_EQ(origins.everyDeclarationIsADatabase(), testCase.everyDeclarationIsADatabase);
    }
}

// One image may declare directories of two engines and contributes both names, sorted by label
// across all images.
TEST(DockerVolumeOrigins, EngineNamesAndNone) {
    auto origins = DockerVolumeOrigins::measure({{"/var/opt/mssql", "/var/lib/mysql"}, {"/data/db"}}, true);
    EXPECT_EQ(origins.engineNames(), "MongoDB \u00B7 MySQL \u00B7 SQL Server");
    EXPECT_EQ(DockerVolumeOrigins::none().engineNames(), "");
    // Having no origins equals an empty incomplete measurement, not a complete one, so it cannot
    // be read as proof that no image declares anything.
    EXPECT_EQ(DockerVolumeOrigins::none(), DockerVolumeOrigins::measure({}, false));
    EXPECT_FALSE(DockerVolumeOrigins::none().everyDeclarationIsADatabase());
}
