/*
 * Builds small project trees in a temporary folder, runs ProjectFinder over them and compares the
 * projects, artifact folders and activity dates it reports with what each tree should give. Most
 * cases lay out files with TemporaryFolder and test::nodeProject, pass roots and exclusions to the
 * constructor, then call projects(). The dating cases depend on order: all files are written
 * first, the whole tree is set to one date, and only then is a single entry moved, because a later
 * write would change folder dates as well. The tests share no state.
 */
#include "Modules/ProjectArtifacts/ArtifactRule.h"
#include "Modules/ProjectArtifacts/ProjectFinder.h"
#include "Modules/ProjectArtifacts/ProjectTrees.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace duruzivoza {
namespace {

namespace fs = std::filesystem;
using test::TemporaryFolder;

// Keeps the order the finder returned, so a direct comparison also checks the order; tests that do
// not care about it sort the result first.
std::vector<fs::path> urls(const std::vector<FoundProject>& projects) {
    std::vector<fs::path> result;
    for (const auto& project : projects) {
        result.push_back(project.url);
    }
    return result;
}

// Reduces artifact paths to their last component but keeps their order, so comparisons also fail
// when the right folders come back in the wrong order.
std::vector<std::string> artifactNames(const FoundProject& project) {
    std::vector<std::string> names;
    for (const auto& artifact : project.artifacts) {
        names.push_back(artifact.filename().string());
    }
    return names;
}

TEST(ArtifactRuleTests, TableAndDerivedSets) {
    // The counts are pinned, so adding or removing a rule fails here until the numbers are
    // updated. There are fewer markers than rules, so a new rule need not raise the marker count.
    EXPECT_EQ(ArtifactRule::all().size(), 20u);
    EXPECT_EQ(ArtifactRule::allNames().size(), 20u);
    EXPECT_EQ(ArtifactRule::allMarkers().size(), 15u);
    EXPECT_EQ(ArtifactRule::activityFiles().size(), 13u);
    // These are the limits used when a caller passes none. The depth test below builds its tree
    // around the value 6, so changing the depth means changing that tree too.
    EXPECT_EQ(ProjectFinder::maximumDepth, 6);
    EXPECT_EQ(ProjectFinder::maximumDirectories, 60000u);
    EXPECT_EQ(ProjectFinder::maximumSourceEntries, 50000u);
}

// Which artifact folders one project folder yields.
TEST(ProjectFinderTests, RecognisesArtifactsByRule) {
    // Files and folders are given relative to the project folder. An empty expected list means the
    // project must not be reported at all, not that it is reported without artifacts.
    struct Case {
        const char* name;
        std::vector<std::string> files;
        std::vector<std::string> folders;
        std::vector<std::string> expected;
    };
    // Results follow the rule table, not the order of creation: .turbo, .next, node_modules are
    // created, and node_modules, .next, .turbo come back. A folder counts only beside a marker of
    // its own rule, so build is left out next to package.json but taken next to pubspec.yaml. For
    // .venv the marker lies inside the folder, as .venv/pyvenv.cfg, so pyproject.toml alone yields
    // nothing.
    const std::vector<Case> cases{
        {"packages", {"package.json"}, {"node_modules"}, {"node_modules"}},
        {"table order", {"package.json"}, {".turbo", ".next", "node_modules"}, {"node_modules", ".next", ".turbo"}},
        {"flutter build", {"pubspec.yaml"}, {"build", ".dart_tool"}, {"build", ".dart_tool"}},
        {"build without marker", {"package.json"}, {"build", "node_modules"}, {"node_modules"}},
        {"venv without config", {"pyproject.toml"}, {".venv", "venv"}, {}},
        {"venv with config",
         {"requirements.txt", ".venv/pyvenv.cfg"},
         {".venv", ".pytest_cache"},
         {".venv", ".pytest_cache"}},
        {"letter case matters", {"Package.json"}, {"node_modules"}, {}},
        {"folder case matters", {"package.json"}, {"Node_modules"}, {}},
        {"marker of another rule", {"Cargo.toml"}, {"node_modules"}, {}},
        {"cargo and maven", {"pom.xml"}, {"target"}, {"target"}},
        {"vendor", {"composer.lock"}, {"vendor"}, {"vendor"}},
        {"file named like an artifact", {"package.json", "node_modules"}, {}, {}},
    };
    for (const auto& testCase : cases) {
        TemporaryFolder folder;
        auto project = folder.folder("work/p");
        for (const auto& name : testCase.folders) {
            folder.folder("work/p/" + name);
        }
        for (const auto& name : testCase.files) {
            folder.write("work/p/" + name, "x");
        }
        // The walk starts one level above the project, so p is reached as a child of the root.
        auto found = ProjectFinder({folder / "work"}, {}).projects();
        // The continue also keeps the checks below from indexing an empty result.
        if (testCase.expected.empty()) {
            EXPECT_TRUE(found.empty()) << testCase.name;
            continue;
        }
        // Must be an ASSERT, since the next lines read found[0]. A failure here ends the whole
        // test, so the remaining table cases do not run.
        ASSERT_EQ(found.size(), 1u) << testCase.name;
        EXPECT_EQ(found[0].url, project) << testCase.name;
        EXPECT_EQ(artifactNames(found[0]), testCase.expected) << testCase.name;
    }
}

TEST(ProjectFinderTests, LinksAreNeitherArtifactsNorMarkers) {
    TemporaryFolder folder;
    // The real project lies outside the walked root, so it can be reached only through the links
    // made below. One followed link is enough to make the result non-empty.
    folder.folder("elsewhere/node_modules");
    folder.write("elsewhere/package.json", "{}");
    // A linked artifact folder beside a real marker.
    folder.write("work/a/package.json", "{}");
    fs::create_directory_symlink(folder / "elsewhere/node_modules", folder / "work/a/node_modules");
    // A linked marker beside a real artifact folder.
    folder.folder("work/b/node_modules");
    fs::create_symlink(folder / "elsewhere/package.json", folder / "work/b/package.json");
    // A linked folder is never entered.
    fs::create_directory_symlink(folder / "elsewhere", folder / "work/linked");

    EXPECT_TRUE(ProjectFinder({folder / "work"}, {}).projects().empty());
}

// The root counts as depth 0. The folders 1, 2, 3, 4, 5 and six give depth 6, which is still
// listed; seven lies below 1 to 6 and so at depth 7, one past the limit.
TEST(ProjectFinderTests, DepthSixIsFoundAndSevenIsNot) {
    TemporaryFolder folder;
    test::nodeProject(folder, "root/1/2/3/4/5/six");
    test::nodeProject(folder, "root/1/2/3/4/5/6/seven");
    auto found = ProjectFinder({folder / "root"}, {}).projects();
    EXPECT_EQ(urls(found), std::vector<fs::path>{folder / "root/1/2/3/4/5/six"});
}

// Enough folders that the pool's helpers are woken to list ahead of the
// walk: what is found is the same, in walk order, with every artifact.
TEST(ProjectFinderTests, AWideTreeIsFoundWholeWhileHelpersListAhead) {
    TemporaryFolder folder;
    std::vector<fs::path> expected;
    for (int group = 0; group < 6; ++group) {
        for (int project = 0; project < 30; ++project) {
            // Starting at 100 keeps every number three digits long, p100 to p129, so the 180 paths
            // are created in sorted order and expected needs no sort of its own.
            expected.push_back(
                test::nodeProject(folder, "root/group" + std::to_string(group) + "/p" + std::to_string(100 + project)));
        }
    }
    // Thread timing differs between runs, so the same tree is walked three times to give a lost or
    // doubled project more chances to show.
    for (int round = 0; round < 3; ++round) {
        const auto found = ProjectFinder({folder / "root"}, {}).projects();
        auto got = urls(found);
        std::sort(got.begin(), got.end());
        ASSERT_EQ(got, expected) << "round " << round;
        for (const auto& project : found) {
            EXPECT_EQ(artifactNames(project), std::vector<std::string>{"node_modules"}) << project.url;
        }
    }
}

TEST(ProjectFinderTests, HiddenAndArtifactNamedFoldersAreNeverEntered) {
    TemporaryFolder folder;
    // Each of these is a complete project that would be reported if its parent were entered. The
    // root has no marker that would make build an artifact, so build is passed over by its name
    // alone.
    test::nodeProject(folder, "root/.hidden/inside");
    test::nodeProject(folder, "root/build/inside");
    test::nodeProject(folder, "root/outer/node_modules/inner");
    auto outer = test::nodeProject(folder, "root/outer");
    // A project inside a project is found as well.
    auto nested = test::nodeProject(folder, "root/outer/packages/nested");
    auto found = urls(ProjectFinder({folder / "root"}, {}).projects());
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<fs::path>{outer, nested}));
}

// home/Library is both a root and an exclusion, and the exclusion wins. The private folder is
// excluded through the link alias but reached by its real path, so comparing the paths as spelled
// would let it through.
TEST(ProjectFinderTests, ExcludedFoldersAreSkippedWhereverReached) {
    TemporaryFolder folder;
    test::nodeProject(folder, "home/Library/Caches/p");
    auto kept = test::nodeProject(folder, "home/code/p");
    test::nodeProject(folder, "home/code/private/p");
    fs::create_directory_symlink(folder / "home/code/private", folder / "alias");

    // Excluded by a path spelled through a link: the canonical paths match.
    ProjectFinder finder({folder / "home", folder / "home/Library"}, {folder / "home/Library", folder / "alias"});
    EXPECT_EQ(urls(finder.projects()), std::vector<fs::path>{kept});
}

// The second root lies inside the first, so p is reachable at depth 2 from home and at depth 1
// from home/code.
TEST(ProjectFinderTests, AFolderReachedTwiceIsListedOnce) {
    TemporaryFolder folder;
    auto project = test::nodeProject(folder, "home/code/p");
    auto found = ProjectFinder({folder / "home", folder / "home/code"}, {}).projects();
    EXPECT_EQ(urls(found), std::vector<fs::path>{project});
}

TEST(ProjectFinderTests, TheDirectoryLimitEndsTheWalk) {
    TemporaryFolder folder;
    test::nodeProject(folder, "a/p");
    test::nodeProject(folder, "b/p");
    // Roots a and b, then a/p and b/p: with three listings b/p is never listed.
    auto found = ProjectFinder({folder / "a", folder / "b"}, {}, {.directories = 3}).projects();
    EXPECT_EQ(urls(found), std::vector<fs::path>{folder / "a/p"});
    // A fourth listing reaches b/p because the walk goes level by level. Going deep first would
    // spend the listings on a, a/p and a/p/src before b/p came up.
    EXPECT_EQ(ProjectFinder({folder / "a", folder / "b"}, {}, {.directories = 4}).projects().size(), 2u);
}

// A root that does not exist is treated like an empty one: no exception and no entry.
TEST(ProjectFinderTests, EmptyOrMissingRootsFindNothing) {
    TemporaryFolder folder;
    EXPECT_TRUE(ProjectFinder({}, {}).projects().empty());
    EXPECT_TRUE(ProjectFinder({folder / "missing"}, {}).projects().empty());
}

TEST(ProjectFinderTests, AStopRequestEndsTheWalk) {
    TemporaryFolder folder;
    test::nodeProject(folder, "root/p");
    // Stop is requested before the walk begins, so even a valid project directly under the root is
    // not reported.
    std::stop_source stop;
    stop.request_stop();
    EXPECT_TRUE(ProjectFinder({folder / "root"}, {}).projects(stop.get_token()).empty());
}

// What moves a project's last activity, and what does not.
TEST(ProjectFinderTests, LastActivityReadsMarkersGitAndSources) {
    const auto old = test::projectEpoch();
    const auto later = old + std::chrono::hours(24 * 30);
    // movesActivity refers to lastActivity and movesWork to workActivity. The touched path is
    // relative to the project, and an empty one means the project folder itself.
    struct Case {
        const char* name;
        const char* touched;
        bool movesActivity;
        bool movesWork;
    };
    // Fresh dates on node_modules or on the project folder move lastActivity only, so reinstalling
    // packages does not pass for work. Entries inside node_modules or .git/objects move neither
    // date, while .git/HEAD moves both.
    const std::vector<Case> cases{
        {"lock file", "package-lock.json", true, true},
        {"git head", ".git/HEAD", true, true},
        {"source file", "src/index.js", true, true},
        {"source folder", "src", true, true},
        {"artifact folder's own date", "node_modules", true, false},
        {"project folder's own date", "", true, false},
        {"inside the artifact folder", "node_modules/left-pad/index.js", false, false},
        {"inside git", ".git/objects/ab", false, false},
    };
    for (const auto& testCase : cases) {
        TemporaryFolder folder;
        auto project = test::nodeProject(folder, "root/p");
        folder.write("root/p/.git/HEAD", "ref");
        folder.write("root/p/.git/objects/ab", "x");
        folder.write("root/p/package-lock.json", "{}");
        // With everything set to the old date, the one entry touched next is the only possible
        // source of the later date. Changing a file's date leaves its parent folder's date alone.
        test::dateTree(folder / "root", old);
        test::setDate(project / testCase.touched, later);

        auto found = ProjectFinder({folder / "root"}, {}).projects();
        ASSERT_EQ(found.size(), 1u) << testCase.name;
        EXPECT_EQ(found[0].lastActivity, testCase.movesActivity ? later : old) << testCase.name;
        EXPECT_EQ(found[0].workActivity, testCase.movesWork ? later : old) << testCase.name;
        // The static call dates a project without a walk and must agree with the value the walk
        // stored.
        EXPECT_EQ(ProjectFinder::workActivity(project), found[0].workActivity) << testCase.name;
    }
}

TEST(ProjectFinderTests, ALinkedLockFileCountsByItsOwnDate) {
    const auto old = test::projectEpoch();
    const auto later = old + std::chrono::hours(24);
    TemporaryFolder folder;
    auto project = test::nodeProject(folder, "root/p");
    // Three dates tell the possible readings apart: the target is two days past the old date, the
    // link one day, the rest old. Following the link would give two days, ignoring it would give
    // the old date, and only reading the link itself gives later.
    folder.write("elsewhere/package-lock.json", "{}");
    fs::create_symlink(folder / "elsewhere/package-lock.json", project / "package-lock.json");
    test::dateTree(folder / "root", old);
    test::setDate(folder / "elsewhere/package-lock.json", later + std::chrono::hours(24));
    test::setDate(project / "package-lock.json", later);
    test::setDate(project, old);

    auto found = ProjectFinder({folder / "root"}, {}).projects();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].lastActivity, later);
    EXPECT_EQ(found[0].workActivity, later);
    EXPECT_EQ(ProjectFinder::workActivity(project), later);
}

TEST(ProjectFinderTests, ATreeOverTheEntryLimitCountsAsWorkedOnNow) {
    TemporaryFolder folder;
    auto project = test::nodeProject(folder, "root/p");
    for (int index = 0; index < 5; ++index) {
        folder.write("root/p/src/file" + std::to_string(index), "x");
    }
    // Artifact contents and git are not counted: node_modules and .git count once each.
    folder.write("root/p/.git/a", "x");
    test::dateTree(folder / "root", test::projectEpoch());

    // Entries: package.json, src, node_modules, .git, src/index.js, five files = 10.
    auto before = std::chrono::system_clock::now();
    // The limit is inclusive: ten entries under a limit of 10 are still dated normally.
    EXPECT_EQ(ProjectFinder::newestSourceChange(project, {}, 10), test::projectEpoch());
    // With a limit of 9 the count is cut short, and an age that could not be established is
    // reported as the present, so the project does not look long abandoned. The check is "at least
    // before" because the clock is read during the call.
    EXPECT_GE(ProjectFinder::newestSourceChange(project, {}, 9), before);
    // The same limit given through the options must reach the dating done during a walk.
    auto found = ProjectFinder({folder / "root"}, {}, {.sourceEntries = 9}).projects();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_GE(found[0].lastActivity, before);
}

TEST(ProjectFinderTests, AStoppedDatingCountsAsWorkedOnNow) {
    TemporaryFolder folder;
    auto project = test::nodeProject(folder, "root/p");
    test::dateTree(folder / "root", test::projectEpoch());
    std::stop_source stop;
    stop.request_stop();
    auto before = std::chrono::system_clock::now();
    // A cancelled reading gives the present, not the newest date seen so far, which could make the
    // project look older than it is.
    EXPECT_GE(ProjectFinder::newestSourceChange(project, stop.get_token()), before);
    // A missing folder differs from an interrupted one: there is nothing to date, so the oldest
    // possible value comes back.
    EXPECT_EQ(ProjectFinder::newestSourceChange(folder / "missing"), ProjectFinder::distantPast());
}

} // namespace
} // namespace duruzivoza
