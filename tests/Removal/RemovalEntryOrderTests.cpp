#include "Removal/RemovalEntryOrder.h"

#include <gtest/gtest.h>

namespace duruzivoza {
namespace {

namespace fs = std::filesystem;

PlannedRemoval entry(std::vector<fs::path> paths, std::vector<fs::path> watched = {}) {
    PlannedRemoval planned;
    planned.paths = std::move(paths);
    for (const auto& path : watched) {
        planned.preconditions.push_back(
            Precondition{"unchanged", true, PreconditionCheck::contentUnchanged(path, std::nullopt, 0)});
    }
    return planned;
}

TEST(RemovalEntryOrderTests, EntriesWaitForWhatRemovesTheirWatchedPlaces) {
    using Order = std::vector<std::size_t>;
    struct Case {
        const char* name;
        std::vector<PlannedRemoval> entries;
        Order order;
    };
    const Case cases[] = {
        {"plan order without watches", {entry({"/h/a"}), entry({"/h/b"}), entry({"/h/c"})}, {0, 1, 2}},
        {"a set watching a later file",
         {entry({"/h/b/copy"}, {"/h/a/keep", "/h/b/copy"}), entry({"/h/a/keep"})},
         {1, 0}},
        {"a set watching a file below a later folder",
         {entry({"/h/b/copy"}, {"/h/a/keep", "/h/b/copy"}), entry({"/h/x"}), entry({"/h/a/"})},
         {1, 2, 0}},
        {"a sibling folder with a common prefix is no folder above",
         {entry({"/h/b/copy"}, {"/h/a/keep"}), entry({"/h/a/ke"}), entry({"/h/a/keep2"})},
         {0, 1, 2}},
        {"its own paths are no reason to wait", {entry({"/h/x"}, {"/h/x"}), entry({"/h/y"})}, {0, 1}},
        {"a file-unchanged check waits too",
         {[] {
              auto planned = entry({"/h/z"});
              planned.preconditions.push_back(
                  Precondition{"same", true, PreconditionCheck::fileUnchanged("/h/w", std::nullopt)});
              return planned;
          }(),
          entry({"/h/w"})},
         {1, 0}},
        {"a ring is broken at its earliest entry once nothing else is ready",
         {entry({"/h/a"}, {"/h/b"}), entry({"/h/b"}, {"/h/a"}), entry({"/h/c"})},
         {2, 0, 1}},
        {"the root removes everything", {entry({"/h/f"}, {"/h/deep/er/file"}), entry({"/"})}, {1, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RemovalEntryOrder::order(c.entries), c.order) << c.name;
    }
}

} // namespace
} // namespace duruzivoza
