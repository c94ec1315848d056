#include "Removal/TrashRoute.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <stdexcept>
#include <vector>

using namespace duruzivoza;
using duruzivoza::test::TemporaryFolder;

namespace {

namespace fs = std::filesystem;

TEST(TrashRoute, TheLiveRouteMovesThroughTheDesktopTrash) {
    TemporaryFolder folder;
    auto item = folder.write("work/x", "x");
    auto trash = std::make_shared<const Trash>(
        folder / "share", ::getuid(), [](const fs::path&) { return std::nullopt; }, FileSystemCalls::shared(),
        systemClock());
    auto location = TrashRoute::throughTrash(trash).move(item);
    ASSERT_TRUE(location);
    EXPECT_EQ(*location, folder / "share/Trash/files/x");
    EXPECT_TRUE(fs::exists(*location));
    EXPECT_FALSE(fs::exists(item));
}

TEST(TrashRoute, AMoverIsHandedThePathAndItsAnswerPassesThrough) {
    std::vector<fs::path> handed;
    auto route = TrashRoute::through([&](const fs::path& path) -> std::optional<fs::path> {
        handed.push_back(path);
        if (path == "/gone") {
            return std::nullopt;
        }
        return fs::path("/trash") / path.filename();
    });
    EXPECT_EQ(route.move(fs::path("/work/a b")), fs::path("/trash/a b"));
    EXPECT_EQ(route.move(fs::path("/gone")), std::nullopt);
    EXPECT_EQ(handed, (std::vector<fs::path>{"/work/a b", "/gone"}));
}

TEST(TrashRoute, ARouteNeedsATrashOrAMover) {
    EXPECT_THROW(TrashRoute::throughTrash(nullptr), std::invalid_argument);
    EXPECT_THROW(TrashRoute::through(nullptr), std::invalid_argument);
}

} // namespace
