#include "Modules/DiskMap/SurveyFixtures.h"

#include <gtest/gtest.h>

#include <memory>

using namespace duruzivoza;
namespace fs = std::filesystem;

namespace {

struct SurveyTest : ::testing::Test {
    test::TemporaryFolder place;
    std::shared_ptr<test::HoldingReader> reader = std::make_shared<test::HoldingReader>();
    DiskMapSurvey survey;

    fs::path tree(const std::string& name, int files) {
        auto root = place.folder(name);
        for (int index = 0; index < files; ++index) {
            test::writeBytes(root / ("f" + std::to_string(index)), 1);
        }
        return root;
    }

    DiskMapWalk walk(const fs::path& root, double interval = 0.4) {
        return test::surveyWalk(root, place / "home", reader, interval);
    }

    void TearDown() override { reader->release(); }
};

} // namespace

TEST_F(SurveyTest, OneWalkAtATime) {
    auto a = tree("a", 3);
    auto b = tree("b", 3);
    reader->holdAt("f1");
    ASSERT_TRUE(survey.start(walk(a)));
    ASSERT_TRUE(reader->waitUntilHeld());
    EXPECT_FALSE(survey.start(walk(b)));
    EXPECT_FALSE(survey.start(walk(a)));
    EXPECT_EQ(survey.walkingRoot(), a);
    reader->release();
    ASSERT_TRUE(test::eventually([&] { return !survey.walkingRoot(); }));
    ASSERT_TRUE(survey.map(a));
    EXPECT_TRUE(survey.map(a)->isComplete);
    EXPECT_FALSE(survey.map(b));
}

TEST_F(SurveyTest, AStopWhileIdleDoesNotStopTheNextWalk) {
    auto a = tree("a", 3);
    survey.stop();
    test::walkToTheEnd(survey, walk(a));
    ASSERT_TRUE(survey.map(a));
    EXPECT_TRUE(survey.map(a)->isComplete);
    EXPECT_EQ(survey.map(a)->filesCounted, 3);
}

TEST_F(SurveyTest, ARewalkShowsTheOldThenThePartialThenTheNewTree) {
    auto a = tree("a", 700);
    auto b = tree("b", 2);
    test::walkToTheEnd(survey, walk(a));
    test::walkToTheEnd(survey, walk(b));
    auto old = survey.map(a);
    ASSERT_TRUE(old && old->isComplete);

    // Held before anything is published: the old tree.
    reader->holdAtFileStat(1);
    ASSERT_TRUE(survey.start(walk(a, 0.0)));
    ASSERT_TRUE(reader->waitUntilHeld());
    EXPECT_EQ(survey.map(a), old);
    // B's remembered tree meanwhile.
    ASSERT_TRUE(survey.map(b));
    EXPECT_TRUE(survey.map(b)->isComplete);

    // Held once more than 512 entries were visited (entries are examined a
    // batch of 128 ahead of their visits): after the first publication.
    // The count goes on from the first hold: other helpers may have examined
    // more of the first batch meanwhile.
    reader->holdAtFileStat(600, false);
    ASSERT_TRUE(reader->waitUntilHeld());
    auto partial = survey.map(a);
    ASSERT_TRUE(partial);
    EXPECT_FALSE(partial->isComplete);
    EXPECT_TRUE(partial->currentURL);

    reader->release();
    ASSERT_TRUE(test::eventually([&] { return !survey.walkingRoot(); }));
    auto fresh = survey.map(a);
    ASSERT_TRUE(fresh && fresh->isComplete);
    EXPECT_GT(fresh->measuredAt, old->measuredAt);
}

TEST_F(SurveyTest, OneRootWhateverItsSpelling) {
    auto a = tree("a", 2);
    fs::create_directory_symlink(a, place / "link");
    place.folder("other");
    test::walkToTheEnd(survey, walk(a));
    for (const fs::path& spelling : {fs::path(a.string() + "/"), place / "other" / ".." / "a", place / "link"}) {
        SCOPED_TRACE(spelling);
        ASSERT_TRUE(survey.map(spelling));
        EXPECT_EQ(survey.map(spelling)->rootURL, a);
    }
}

TEST_F(SurveyTest, TheSeventhRootEvictsTheEarliest) {
    std::vector<fs::path> roots;
    for (int index = 0; index < 7; ++index) {
        roots.push_back(tree("r" + std::to_string(index), 1));
        test::walkToTheEnd(survey, walk(roots.back()));
    }
    EXPECT_FALSE(survey.map(roots[0]));
    for (int index = 1; index < 7; ++index) {
        EXPECT_TRUE(survey.map(roots[static_cast<std::size_t>(index)])) << index;
    }
}

TEST_F(SurveyTest, AStoppedWalkLeavesItsIncompleteTree) {
    auto a = tree("a", 300);
    reader->holdAt("f200");
    ASSERT_TRUE(survey.start(walk(a)));
    ASSERT_TRUE(reader->waitUntilHeld());
    survey.stop();
    reader->release();
    ASSERT_TRUE(test::eventually([&] { return !survey.walkingRoot(); }));
    auto stopped = survey.map(a);
    ASSERT_TRUE(stopped);
    EXPECT_FALSE(stopped->isComplete);
    EXPECT_FALSE(stopped->root.isComplete());
}

TEST_F(SurveyTest, DestroyingTheSurveyStopsItsWalk) {
    auto a = tree("a", 2000);
    auto own = std::make_unique<DiskMapSurvey>();
    reader->holdAt("f1500");
    ASSERT_TRUE(own->start(walk(a)));
    ASSERT_TRUE(reader->waitUntilHeld());
    // Destruction asks the walk to stop: once let go, it returns at its next entry.
    std::thread destroyer([&] { own.reset(); });
    reader->release();
    destroyer.join();
    EXPECT_FALSE(own);
}

TEST_F(SurveyTest, StopAndWaitReturnsOnceTheWalkHasEndedAndKeptItsTree) {
    auto a = tree("a", 300);
    survey.stopAndWait(); // idle: nothing
    reader->holdAt("f200");
    ASSERT_TRUE(survey.start(walk(a)));
    ASSERT_TRUE(reader->waitUntilHeld());
    // The stop is asked for before the held reader goes on (released first,
    // the walk could reach its end before the quitting thread asked);
    // stopAndWait must still wait for the walk to hand its tree over.
    survey.stop();
    std::thread quitting([&] { survey.stopAndWait(); });
    reader->release();
    quitting.join();
    // No waiting afterwards: the walk is over.
    EXPECT_FALSE(survey.walkingRoot());
    ASSERT_TRUE(survey.map(a));
    EXPECT_FALSE(survey.map(a)->isComplete);
    // The survey walks again afterwards.
    test::walkToTheEnd(survey, walk(a));
    EXPECT_TRUE(survey.map(a)->isComplete);
}
