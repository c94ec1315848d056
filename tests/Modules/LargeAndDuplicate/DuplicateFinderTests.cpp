#include "Modules/LargeAndDuplicate/DuplicateFinder.h"
#include "Modules/LargeAndDuplicate/LargeFiles.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <map>
#include <mutex>
#include <set>

namespace duruzivoza {
namespace {

namespace fs = std::filesystem;

// Answers the clone question from a table; unknown for paths not in it.
class FinderCloneProbe final : public CloneProbe {
public:
    std::map<fs::path, CloneIdentity> table;
    CloneLookup read(const fs::path& path) const override {
        auto found = table.find(path);
        return found == table.end() ? CloneLookup::unknown() : CloneLookup::identified(found->second);
    }
};

ScannedFile scanned(const fs::path& path) {
    struct stat status {};
    ::lstat(path.c_str(), &status);
    return ScannedFile{path, status.st_size, static_cast<std::int64_t>(status.st_blocks) * 512};
}

struct Found {
    DuplicateFinderResult result;
    std::vector<std::pair<std::string, std::int64_t>> reports;
};

Found find(const std::vector<ScannedFile>& files, std::size_t threads = 3,
           std::shared_ptr<const CloneProbe> clones = std::make_shared<FinderCloneProbe>()) {
    DuplicateFinder::Parts parts;
    parts.clones = std::move(clones);
    parts.threads = threads;
    Found found;
    found.result = DuplicateFinder(parts).sets(files, {}, [&](std::string_view path, std::int64_t count) {
        found.reports.emplace_back(std::string(path), count);
    });
    return found;
}

std::vector<fs::path> memberPaths(const DuplicateSet& set) {
    std::vector<fs::path> paths;
    for (const auto& member : set.members) {
        paths.push_back(set.path(member));
    }
    return paths;
}

TEST(DuplicateFinderTests, NothingSharesASizeNothingIsOpened) {
    test::TemporaryFolder folder;
    // Paths that do not exist: opening any of them would list it as unreadable.
    auto found = find({{folder / "a", 10, 4096}, {folder / "b", 11, 4096}, {folder / "c", 12, 4096}});
    EXPECT_TRUE(found.result.sets.empty());
    EXPECT_TRUE(found.result.unreadable.empty());
    EXPECT_TRUE(found.reports.empty());
    EXPECT_TRUE(find({}).result.sets.empty());
}

TEST(DuplicateFinderTests, ThreeNarrowingStagesWithProgressInOrder) {
    test::TemporaryFolder folder;
    std::string bytes(200000, 'x');
    auto a = folder.write("A", bytes);
    auto b = folder.write("B", bytes);
    bytes[100000] = 'y';
    auto c = folder.write("C", bytes);
    bytes[0] = 'q';
    auto d = folder.write("D", bytes); // differs in its head: never read in full

    auto found = find({scanned(a), scanned(b), scanned(c), scanned(d)});
    ASSERT_EQ(found.result.sets.size(), 1u);
    EXPECT_EQ(memberPaths(found.result.sets[0]), (std::vector<fs::path>{a, b}));
    using Report = std::pair<std::string, std::int64_t>;
    EXPECT_EQ(found.reports, (std::vector<Report>{{a.native(), 0},
                                                  {b.native(), 1},
                                                  {c.native(), 1},
                                                  {d.native(), 1},
                                                  {a.native(), 0},
                                                  {b.native(), 1},
                                                  {c.native(), 1}}));
}

TEST(DuplicateFinderTests, ManyThreadsGiveWhatOneThreadGives) {
    test::TemporaryFolder folder;
    std::vector<ScannedFile> files;
    for (int i = 0; i < 40; ++i) {
        std::string body(70000 + (i % 5) * 1000, static_cast<char>('a' + i % 3));
        files.push_back(scanned(folder.write("f" + std::to_string(i), body)));
    }
    files.push_back({folder / "vanished", 70000, 73728});
    auto one = find(files, 1);
    auto many = find(files, 4);
    EXPECT_EQ(one.reports, many.reports);
    EXPECT_EQ(one.result.unreadable, many.result.unreadable);
    ASSERT_EQ(one.result.sets.size(), many.result.sets.size());
    EXPECT_EQ(one.result.sets.size(), 15u);
    for (std::size_t i = 0; i < one.result.sets.size(); ++i) {
        EXPECT_EQ(memberPaths(one.result.sets[i]), memberPaths(many.result.sets[i]));
    }
}

TEST(DuplicateFinderTests, AWalksRecordsGiveWhatTheirPathsGive) {
    test::TemporaryFolder folder;
    for (int i = 0; i < 12; ++i) {
        const std::string body(70000 + (i % 3) * 1000, static_cast<char>('a' + i % 2));
        folder.write("d" + std::to_string(i % 4) + "/e" + std::to_string(i % 3) + "/f" + std::to_string(i), body);
    }
    folder.write("top", std::string(70000, 'a'));
    FileInventory::Parts walkParts;
    walkParts.gate = std::make_shared<const PrivacyGate>(folder.path());
    auto walked =
        FileInventory({{folder.path(), false}}, {}, LargeFileThresholds{1, 1, 20}, walkParts).scan({}, nullptr);
    ASSERT_EQ(walked.candidates.size(), 13u);

    DuplicateFinder::Parts parts;
    parts.clones = std::make_shared<FinderCloneProbe>();
    std::vector<std::pair<std::string, std::int64_t>> reports;
    auto fromRecords = DuplicateFinder(parts).sets(
        walked.names, walked.candidates, {},
        [&](std::string_view path, std::int64_t count) { reports.emplace_back(std::string(path), count); });
    auto fromPaths = find(walked.candidateFiles());
    EXPECT_EQ(reports, fromPaths.reports);
    ASSERT_EQ(fromRecords.sets.size(), fromPaths.result.sets.size());
    EXPECT_EQ(fromRecords.sets.size(), 6u);
    for (std::size_t i = 0; i < fromRecords.sets.size(); ++i) {
        EXPECT_EQ(memberPaths(fromRecords.sets[i]), memberPaths(fromPaths.result.sets[i]));
        const auto& set = fromRecords.sets[i];
        for (const auto& member : set.members) {
            EXPECT_EQ(set.file(member), scanned(set.path(member)));
        }
    }
}

// The search as the module runs it (the walk's records, then the finder) on
// a table of awkward files, with one worker thread and with several: the
// same sets, members and unreadable files either way.
TEST(DuplicateFinderTests, TrickyCasesFromAWalkGiveTheSameSetsOnAnyThreads) {
    test::TemporaryFolder folder;
    const std::string head(200000, 'h');
    std::string middle = head;
    middle[100000] = 'm';
    struct Case {
        std::string name;
        std::vector<std::string> files;
        std::string contents;
    };
    const std::vector<Case> cases = {
        {"plain copies", {"copies/a", "copies/deep/b", "copies/c"}, "copy"},
        {"same size, other contents", {"other/x"}, "cpoy"},
        {"equal head and tail, other middle", {"large/one", "large/two"}, head},
        {"differs in the middle", {"large/three"}, middle},
        {"empty files", {"empty/e1", "empty/e2"}, ""},
        {"a hard link's first name", {"linked/first"}, "linked file"},
        {"a lone file", {"alone/only"}, "nobody else is 27 bytes long"},
        {"read once, then gone", {"gone/g1", "gone/g2"}, "vanishing"},
    };
    for (const auto& entry : cases) {
        for (const auto& file : entry.files) {
            folder.write(file, entry.contents);
        }
    }
    // A second name of "linked/first" and an equal copy: the file counts once.
    fs::create_directories(folder / "linked/more");
    fs::create_hard_link(folder / "linked/first", folder / "linked/more/second");
    folder.write("linked/copy", "linked file");
    FileInventory::Parts walkParts;
    walkParts.gate = std::make_shared<const PrivacyGate>(folder.path());
    auto walked =
        FileInventory({{folder.path(), false}}, {}, LargeFileThresholds{1, 1, 20}, walkParts).scan({}, nullptr);
    // Gone between the walk and the search.
    fs::remove(folder / "gone/g2");

    // The linked file is a candidate once, under whichever name the walk met first.
    std::vector<std::string> linkedNames;
    for (const auto& file : walked.candidateFiles()) {
        const fs::path url(file.url);
        if (file.url.find("/linked/") != std::string::npos && url.filename() != "copy") {
            linkedNames.push_back(url.lexically_relative(folder.path()).string());
        }
    }
    ASSERT_EQ(linkedNames.size(), 1u);
    // Most bytes in extra copies first; fewest components, then path, within a set.
    const std::vector<std::vector<std::string>> expectedSets = {
        {"large/one", "large/two"},
        {"linked/copy", linkedNames.front()},
        {"copies/a", "copies/c", "copies/deep/b"},
    };
    for (std::size_t threads : {1u, 4u}) {
        DuplicateFinder::Parts parts;
        parts.clones = std::make_shared<FinderCloneProbe>();
        parts.threads = threads;
        auto found = DuplicateFinder(parts).sets(walked.names, walked.candidates, {}, nullptr);
        std::vector<std::vector<std::string>> sets;
        for (const auto& set : found.sets) {
            std::vector<std::string> members;
            for (const auto& member : set.members) {
                const std::string path = set.path(member);
                members.push_back(fs::path(path).lexically_relative(folder.path()).string());
                EXPECT_EQ(set.file(member), scanned(path)) << members.back();
                EXPECT_TRUE(member.modifiedAt()) << members.back();
                EXPECT_EQ(member.attributes(), ExtendedAttributeSignature::of(path)) << members.back();
            }
            sets.push_back(members);
        }
        EXPECT_EQ(sets, expectedSets) << threads << " threads";
        std::set<std::string> unreadable;
        for (const auto& path : found.unreadable) {
            unreadable.insert(path.url.lexically_relative(folder.path()).string());
        }
        // Empty files are no candidates of the walk (below its 1-byte
        // minimum); a file gone since the walk cannot be read.
        EXPECT_EQ(unreadable, (std::set<std::string>{"gone/g2"})) << threads << " threads";
    }
}

TEST(DuplicateFinderTests, SetsOrderedByBytesOfExtraCopiesMembersByDepth) {
    test::TemporaryFolder folder;
    // Sizes stand in for 10,000,000 and 25,000,000 bytes: three of 10 hold
    // 20 in extra copies, two of 25 hold 25.
    auto ten1 = folder.write("x/y/z/w/v/ten", std::string(10000, 't'));
    auto ten2 = folder.write("a/b/ten", std::string(10000, 't'));
    auto ten3 = folder.write("a/c/ten", std::string(10000, 't'));
    auto big1 = folder.write("big1", std::string(25000, 'b'));
    auto big2 = folder.write("big2", std::string(25000, 'b'));
    auto found = find({scanned(ten1), scanned(ten2), scanned(ten3), scanned(big1), scanned(big2)});
    ASSERT_EQ(found.result.sets.size(), 2u);
    EXPECT_EQ(memberPaths(found.result.sets[0]), (std::vector<fs::path>{big1, big2}));
    EXPECT_EQ(memberPaths(found.result.sets[1]), (std::vector<fs::path>{ten2, ten3, ten1}));
}

TEST(DuplicateFinderTests, UnreadableFilesLeaveTheirGroup) {
    test::TemporaryFolder folder;
    auto a = folder.write("a", "same");
    auto b = folder.write("b", "same");
    auto empty1 = folder.write("e1", "");
    auto empty2 = folder.write("e2", "");
    auto vanished = ScannedFile{folder / "gone", 4, 4096};
    auto found = find({scanned(a), vanished, scanned(empty1), scanned(empty2)});
    EXPECT_TRUE(found.result.sets.empty());
    EXPECT_EQ(found.result.unreadable, (std::vector<UnreadablePath>{{vanished.url, std::nullopt, std::nullopt},
                                                                    {empty1, std::nullopt, std::nullopt},
                                                                    {empty2, std::nullopt, std::nullopt}}));
    EXPECT_EQ(find({scanned(a), scanned(b), vanished}).result.sets.size(), 1u);
}

TEST(DuplicateFinderTests, CloneFamilyMaths) {
    test::TemporaryFolder folder;
    auto a = folder.write("a", "clone");
    auto b = folder.write("b", "clone");
    auto c = folder.write("c", "clone");
    struct Case {
        std::uint32_t count;
        bool lastIsClone;
        bool family;
        bool whole;
        std::int64_t indicative;
    };
    const Case cases[] = {
        {3, true, true, true, 200},  // the whole family: the private bytes of b and c
        {5, true, true, false, 200}, // a family reaching outside the set
        {3, false, false, false, 0}, // c not a clone: plain copies, allocated bytes counted
    };
    for (const auto& test : cases) {
        auto probe = std::make_shared<FinderCloneProbe>();
        probe->table[a] = CloneIdentity{9, test.count, 100};
        probe->table[b] = CloneIdentity{9, test.count, 100};
        probe->table[c] =
            test.lastIsClone ? CloneIdentity{9, test.count, 100} : CloneIdentity{c.native().size(), 1, 4096};
        auto found = find({scanned(a), scanned(b), scanned(c)}, 2, probe);
        ASSERT_EQ(found.result.sets.size(), 1u);
        const auto& set = found.result.sets[0];
        EXPECT_EQ(set.cloneFamily().has_value(), test.family) << test.count;
        EXPECT_EQ(set.reachedWholeCloneFamily(), test.whole) << test.count;
        if (test.family) {
            EXPECT_EQ(set.indicativeBytes(), test.indicative);
        } else {
            EXPECT_EQ(set.indicativeBytes(), set.members[1].allocatedBytes() + set.members[2].allocatedBytes());
        }
    }
}

TEST(DuplicateFinderTests, StoreAndAttributesOfASet) {
    test::TemporaryFolder folder;
    auto plain = folder.write("a/file", "data");
    auto stored = folder.write("a/node_modules/p/file", "data");
    auto found = find({scanned(plain), scanned(stored)});
    ASSERT_EQ(found.result.sets.size(), 1u);
    EXPECT_EQ(found.result.sets[0].contentAddressedStore(), ContentAddressedStore::nodeModules);
    EXPECT_FALSE(found.result.sets[0].hasDifferingAttributes());
    EXPECT_TRUE(found.result.sets[0].members[0].modifiedAt().has_value());
}

TEST(DuplicateFinderTests, AStoppedFinderReturnsWithoutReading) {
    test::TemporaryFolder folder;
    auto a = folder.write("a", "same");
    auto b = folder.write("b", "same");
    std::stop_source stop;
    stop.request_stop();
    auto result = DuplicateFinder().sets({scanned(a), scanned(b)}, stop.get_token(), nullptr);
    EXPECT_TRUE(result.wasStopped);
    EXPECT_TRUE(result.sets.empty());
    EXPECT_TRUE(result.unreadable.empty());
}

FileInventoryResult walkedTree(const test::TemporaryFolder& folder) {
    FileInventory::Parts walkParts;
    walkParts.gate = std::make_shared<const PrivacyGate>(folder.path());
    return FileInventory({{folder.path(), false}}, {}, LargeFileThresholds{1, 1, 20}, walkParts).scan({}, nullptr);
}

std::vector<std::vector<std::string>> relativeSets(const DuplicateFinderResult& found, const fs::path& base) {
    std::vector<std::vector<std::string>> sets;
    for (const auto& set : found.sets) {
        std::vector<std::string> members;
        for (const auto& member : set.members) {
            members.push_back(fs::path(set.path(member)).lexically_relative(base).string());
        }
        sets.push_back(members);
    }
    return sets;
}

// Members keep their paths as entries of the walk's name table: the text
// rebuilt for each is the path the walk met, for names with line breaks,
// bytes that are no UTF-8 and deep nesting, and the file there is the one
// read (each was opened relative to its folder).
TEST(DuplicateFinderTests, DuplicateMembersRebuildTheWalkedPathsOfAwkwardNames) {
    test::TemporaryFolder folder;
    std::string deep;
    for (int level = 0; level < 60; ++level) {
        deep += "level " + std::to_string(level) + "/";
    }
    const std::vector<std::vector<std::string>> expected = {
        {"line\nbreak", "odd/tab\there", "odd/\xff\xfe bytes", deep + "deepest"},
        {"a", "odd/ends with a space "},
    };
    for (const auto& name : expected[0]) {
        folder.write(name, "four copies of this text");
    }
    for (const auto& name : expected[1]) {
        folder.write(name, "two copies");
    }
    folder.write("odd/lone\nfile", "nobody else is 26 bytes...");
    const auto walked = walkedTree(folder);
    std::set<std::string> walkedPaths;
    for (const auto& file : walked.candidateFiles()) {
        walkedPaths.insert(file.url);
    }
    for (std::size_t threads : {1u, 3u}) {
        DuplicateFinder::Parts parts;
        parts.clones = std::make_shared<FinderCloneProbe>();
        parts.threads = threads;
        const auto found = DuplicateFinder(parts).sets(walked.names, walked.candidates, {}, nullptr);
        EXPECT_EQ(relativeSets(found, folder.path()), expected) << threads << " threads";
        EXPECT_TRUE(found.unreadable.empty()) << threads << " threads";
        for (const auto& set : found.sets) {
            EXPECT_EQ(set.names, walked.names);
            for (const auto& member : set.members) {
                const std::string path = set.path(member);
                EXPECT_TRUE(walkedPaths.contains(path)) << path;
                EXPECT_EQ(set.file(member), scanned(path)) << path;
                EXPECT_EQ(member.attributes(), ExtendedAttributeSignature::of(path)) << path;
            }
        }
    }
}

// Between the walk and the reading a folder vanished, a file was replaced by
// a link to an equal copy, and a folder by a link to a folder holding equal
// copies under the same names: none of them is read through the link, each
// file is unreadable, and the rest still form their set.
TEST(DuplicateFinderTests, DuplicateSearchReadsNothingSwappedInSinceTheWalk) {
    test::TemporaryFolder folder;
    const std::string contents = "the same bytes in every file";
    for (const auto* name : {"kept/a", "kept/b", "vanishing/c", "vanishing/d", "swapped/e", "moved/f", "moved/g"}) {
        folder.write(name, contents);
    }
    const auto walked = walkedTree(folder);
    fs::remove_all(folder / "vanishing");
    fs::remove(folder / "swapped/e");
    fs::create_symlink(folder / "kept/a", folder / "swapped/e");
    fs::rename(folder / "moved", folder / "elsewhere");
    fs::create_directory_symlink(folder / "elsewhere", folder / "moved");

    for (std::size_t threads : {1u, 4u}) {
        DuplicateFinder::Parts parts;
        parts.clones = std::make_shared<FinderCloneProbe>();
        parts.threads = threads;
        const auto found = DuplicateFinder(parts).sets(walked.names, walked.candidates, {}, nullptr);
        EXPECT_EQ(relativeSets(found, folder.path()), (std::vector<std::vector<std::string>>{{"kept/a", "kept/b"}}))
            << threads << " threads";
        std::set<std::string> unreadable;
        for (const auto& path : found.unreadable) {
            unreadable.insert(path.url.lexically_relative(folder.path()).string());
        }
        EXPECT_EQ(unreadable, (std::set<std::string>{"vanishing/c", "vanishing/d", "swapped/e", "moved/f", "moved/g"}))
            << threads << " threads";
    }
}

// A member stores attributes only where the file has any; what it answers is
// what the file holds either way.
TEST(DuplicateFinderTests, DuplicateMembersAnswerTheirAttributesWhereTheyHaveAny) {
    test::TemporaryFolder folder;
    const auto plain = folder.write("1-plain", "tagged or not");
    const auto tagged = folder.write("2-tagged", "tagged or not");
    const auto twice = folder.write("3-twice", "tagged or not");
    if (::setxattr(tagged.c_str(), "user.note", "x", 1, 0) != 0) {
        GTEST_SKIP() << "no user extended attributes on this file system";
    }
    ASSERT_EQ(::setxattr(twice.c_str(), "user.note", "y", 1, 0), 0);
    ASSERT_EQ(::setxattr(twice.c_str(), "user.origin", "z", 1, 0), 0);
    auto found = find({scanned(plain), scanned(tagged), scanned(twice)});
    ASSERT_EQ(found.result.sets.size(), 1u);
    const auto& set = found.result.sets[0];
    ASSERT_EQ(memberPaths(set), (std::vector<fs::path>{plain, tagged, twice}));
    EXPECT_EQ(set.members[0].attributes(), ExtendedAttributeSignature::none());
    EXPECT_EQ(set.members[0].attributes(), ExtendedAttributeSignature::of(plain));
    EXPECT_EQ(set.members[1].attributes(), ExtendedAttributeSignature::of(tagged));
    EXPECT_EQ(set.members[2].attributes(), ExtendedAttributeSignature::of(twice));
    EXPECT_TRUE(set.hasDifferingAttributes());
}

} // namespace
} // namespace duruzivoza
