#include "Measurement/MeasurementFakes.h"
#include "Modules/DiskMap/DiskMapChecks.h"
#include "Modules/DiskMap/DiskMapWalk.h"
#include "Platform/FileSystemCalls.h"
#include "TestSupport/DiskUsage.h"
#include "TestSupport/TemporaryFolder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <stop_token>
#include <vector>

using namespace duruzivoza;
namespace fs = std::filesystem;
using Case = DiskMapNode::Kind::Case;

namespace {

const DiskMapWalk::Limits screenLimits{8, 24, 192, 0.4};
constexpr std::int64_t block = 4096;

struct WalkFixture {
    test::TemporaryFolder place;
    fs::path home = place / "home";
    std::shared_ptr<test::FakeCloneProbe> clones = std::make_shared<test::FakeCloneProbe>();
    std::shared_ptr<test::FailingReader> reader = std::make_shared<test::FailingReader>();
    std::string mountTable;

    DiskMapWalk walk(const fs::path& root, DiskMapWalk::Limits limits = screenLimits, bool enters = false) const {
        DiskMapWalk::Parts parts{clones, reader, [table = mountTable]() -> std::optional<std::string> { return table; },
                                 [](const fs::path&) { return false; }};
        return DiskMapWalk(root, enters, limits, home, parts);
    }

    // Runs the walk, checking every published tree and the final one.
    DiskMapTree run(const DiskMapWalk& walk, std::stop_token stop = {}, int* published = nullptr) const {
        int count = 0;
        auto tree = walk.run(stop, [&](const DiskMapTree& partial) {
            ++count;
            EXPECT_FALSE(partial.isComplete);
            EXPECT_TRUE(partial.currentURL.has_value());
            EXPECT_EQ(test::invariantBreak(partial, walk.limits), "");
        });
        EXPECT_EQ(test::invariantBreak(tree, walk.limits), "");
        EXPECT_FALSE(tree.currentURL.has_value());
        if (published != nullptr) {
            *published = count;
        }
        return tree;
    }
};

std::optional<DiskMapNode> restOf(const DiskMapNode& node) {
    for (const auto& child : node.children()) {
        if (child.kind().kindCase == Case::rest) {
            return child;
        }
    }
    return std::nullopt;
}

} // namespace

TEST(DiskMapWalk, KeepsTheLargestChildrenAndPutsTheRestInOneNode) {
    struct Row {
        int files;
        bool hasRest;
    };
    for (auto row : {Row{24, false}, Row{25, true}}) {
        SCOPED_TRACE(row.files);
        WalkFixture fixture;
        auto root = fixture.place.folder("root");
        for (int index = 1; index <= row.files; ++index) {
            test::writeBytes(root / ("f" + std::to_string(index)), static_cast<std::size_t>(index * block));
        }
        auto tree = fixture.run(fixture.walk(root));
        ASSERT_TRUE(tree.isComplete);
        auto rest = restOf(tree.root);
        EXPECT_EQ(rest.has_value(), row.hasRest);
        EXPECT_EQ(tree.root.children().size(), 24u + (row.hasRest ? 1 : 0));
        EXPECT_EQ(tree.root.children().front().name(), "f" + std::to_string(row.files));
        if (rest) {
            EXPECT_EQ(rest->kind(), DiskMapNode::Kind::rest(1));
            EXPECT_EQ(rest->allocatedBytes(), test::allocatedBytesOf(root / "f1"));
            EXPECT_EQ(rest->name(), root.string());
            EXPECT_EQ(rest->id(), "rest:" + root.string());
        }
        EXPECT_EQ(tree.filesCounted, row.files);
    }
}

TEST(DiskMapWalk, AFolderOfManyFilesIsCutBackWhileWalked) {
    WalkFixture fixture;
    auto root = fixture.place.folder("root");
    for (int index = 0; index < 193; ++index) {
        test::writeBytes(root / "many" / ("f" + std::to_string(index)), 1);
    }
    auto tree = fixture.run(fixture.walk(root));
    auto many = tree.root.child("many");
    ASSERT_TRUE(many);
    EXPECT_EQ(many->children().size(), 25u);
    auto rest = restOf(*many);
    ASSERT_TRUE(rest);
    EXPECT_EQ(rest->kind(), DiskMapNode::Kind::rest(193 - 24));
    EXPECT_EQ(many->allocatedBytes(),
              193 * test::allocatedBytesOf(root / "many" / "f0") + test::allocatedBytesOf(root / "many"));
}

// Which children stay, in which order, with which places and identities, does
// not depend on how often the folder was cut back on the way: it is the
// largest entries, ties in listing order, then the rest node after every
// child at least as large.
TEST(DiskMapWalk, TheKeptChildrenAreTheLargestInListingOrderHoweverOftenCutBack) {
    WalkFixture fixture;
    auto root = fixture.place.folder("root");
    auto many = root / "many";
    for (int index = 0; index < 300; ++index) {
        auto name = "file-with-a-long-name-" + std::to_string(index);
        if (index % 11 == 0) {
            fixture.place.write("root/many/" + name);
        } else {
            test::writeBytes(many / name, static_cast<std::size_t>((index * 7 % 4 + 1) * block));
        }
    }
    test::writeBytes(many / "sub" / "inner", 3 * block);

    // The entries in listing order, as the walk meets them.
    struct Entry {
        std::string name;
        std::int64_t bytes;
    };
    std::vector<Entry> listed;
    for (const auto& item : fs::directory_iterator(many)) {
        auto name = item.path().filename().string();
        // The subfolder weighs its file and its own blocks.
        listed.push_back(
            {name, name == "sub" ? test::allocatedBytesOf(many / "sub" / "inner") + test::allocatedBytesOf(many / "sub")
                                 : test::allocatedBytesOf(item.path())});
    }

    struct Row {
        std::int64_t maximumChildren;
        std::int64_t compactionThreshold;
    };
    for (auto row : {Row{24, 192}, Row{24, 30}, Row{5, 7}, Row{3, 3}, Row{400, 400}}) {
        SCOPED_TRACE(std::to_string(row.maximumChildren) + "/" + std::to_string(row.compactionThreshold));
        auto tree = fixture.run(fixture.walk(root, {8, row.maximumChildren, row.compactionThreshold, 0.4}));
        auto node = tree.root.child("many");
        ASSERT_TRUE(node);

        std::vector<Entry> sized;
        std::int64_t zeroes = 0;
        for (const auto& entry : listed) {
            if (entry.bytes == 0) {
                ++zeroes;
            } else {
                sized.push_back(entry);
            }
        }
        std::stable_sort(sized.begin(), sized.end(),
                         [](const Entry& left, const Entry& right) { return left.bytes > right.bytes; });
        auto kept = std::min<std::size_t>(sized.size(), static_cast<std::size_t>(row.maximumChildren));
        std::int64_t restBytes = 0;
        for (std::size_t index = kept; index < sized.size(); ++index) {
            restBytes += sized[index].bytes;
        }
        std::int64_t restItems = zeroes + static_cast<std::int64_t>(sized.size() - kept);
        sized.resize(kept);
        std::size_t restAt = sized.size();
        if (restItems > 0) {
            restAt = 0;
            while (restAt < sized.size() && sized[restAt].bytes >= restBytes) {
                ++restAt;
            }
        }

        const auto& children = node->children();
        ASSERT_EQ(children.size(), kept + (restItems > 0 ? 1 : 0));
        std::size_t next = 0;
        for (std::size_t index = 0; index < children.size(); ++index) {
            const auto& child = children[index];
            if (restItems > 0 && index == restAt) {
                EXPECT_EQ(child.kind(), DiskMapNode::Kind::rest(restItems));
                EXPECT_EQ(child.allocatedBytes(), restBytes);
                EXPECT_FALSE(child.url());
                EXPECT_EQ(child.name(), many.string());
                continue;
            }
            const auto& expected = sized[next++];
            ASSERT_EQ(child.name(), expected.name) << index;
            EXPECT_EQ(child.allocatedBytes(), expected.bytes) << expected.name;
            EXPECT_EQ(child.url(), many / expected.name);
            struct stat status {};
            ASSERT_EQ(::lstat((many / expected.name).c_str(), &status), 0);
            auto identity = child.scanIdentity();
            ASSERT_TRUE(identity) << expected.name;
            EXPECT_EQ(identity->inode, static_cast<std::uint64_t>(status.st_ino));
            EXPECT_EQ(identity->canonicalParent, fs::canonical(many));
            EXPECT_EQ(identity->kind, expected.name == "sub" ? ScanIdentity::Kind::folder : ScanIdentity::Kind::file);
        }
    }
}

// A subfolder that ends in its folder's rest, or below the depth limit, hands
// on the places left out in it, whether the walk knew it would end there when
// it closed it (as many larger entries came before it) or learnt it later.
TEST(DiskMapWalk, ASubfolderCutBackHandsOnItsOmissions) {
    WalkFixture fixture;
    auto root = fixture.place.folder("root");
    auto many = root / "many";
    for (int index = 0; index < 40; ++index) {
        test::writeBytes(many / ("file-" + std::to_string(index)), static_cast<std::size_t>(3 * block));
    }
    std::vector<fs::path> locked;
    for (int index = 0; index < 12; ++index) {
        auto sub = many / ("sub-" + std::to_string(index));
        test::writeBytes(sub / "small", 1);
        fs::create_directory(sub / "locked");
        locked.push_back(sub / "locked");
    }
    fixture.reader->openFailure = [](std::string_view name) { return name == "locked" ? EACCES : 0; };
    auto placesOf = [](const std::vector<DiskMapOmission>& omissions) {
        std::vector<fs::path> places;
        for (const auto& omission : omissions) {
            EXPECT_EQ(omission.reason, DiskMapOmission::Reason::denied(EACCES));
            places.push_back(omission.url);
        }
        std::sort(places.begin(), places.end());
        return places;
    };
    std::sort(locked.begin(), locked.end());

    struct Row {
        const char* name;
        DiskMapWalk::Limits limits;
        // Whether the subfolders end in the rest (else they are kept).
        bool areCut;
    };
    for (auto row : {Row{"cut back", {8, 4, 192, 0.4}, true}, Row{"cut back on the way", {8, 4, 6, 0.4}, true},
                     Row{"kept", {8, 60, 192, 0.4}, false}, Row{"below the depth limit", {1, 4, 192, 0.4}, true}}) {
        SCOPED_TRACE(row.name);
        auto tree = fixture.run(fixture.walk(root, row.limits));
        auto node = tree.root.child("many");
        ASSERT_TRUE(node);
        EXPECT_EQ(placesOf(tree.omissions), locked);
        if (!row.areCut) {
            EXPECT_TRUE(node->omissions().empty());
            for (int index = 0; index < 12; ++index) {
                auto sub = node->child("sub-" + std::to_string(index));
                ASSERT_TRUE(sub);
                EXPECT_EQ(placesOf(sub->omissions()), std::vector<fs::path>{many / sub->name() / "locked"});
            }
            continue;
        }
        EXPECT_EQ(placesOf(node->omissions()), locked);
        if (row.limits.maximumDepth > 1) {
            ASSERT_EQ(node->children().size(), 5u);
            auto rest = restOf(*node);
            ASSERT_TRUE(rest);
            EXPECT_EQ(rest->kind(), DiskMapNode::Kind::rest(40 - 4 + 12));
        }
    }
}

TEST(DiskMapWalk, EntriesAddingNoBytesMakeAZeroByteRest) {
    WalkFixture fixture;
    auto root = fixture.place.folder("root");
    auto counted = test::writeBytes(root / "a" / "data", 3 * block);
    test::writeBytes(root / "a" / "clone-first", 2 * block);
    fixture.place.write("root/b/empty");
    fs::create_hard_link(counted, root / "b" / "second-link");
    test::writeBytes(root / "b" / "clone-second", 2 * block);
    fixture.clones->answers["clone-first"] = CloneIdentity{77, 2, 0};
    fixture.clones->answers["clone-second"] = CloneIdentity{77, 2, 0};
    test::writeBytes(root / "pkg.bundle" / "x", 1);
    fixture.place.write("root/pkg.bundle/empty");

    auto tree = fixture.run(fixture.walk(root));
    auto a = tree.root.child("a");
    auto b = tree.root.child("b");
    ASSERT_TRUE(a && b);
    // The listing decides which folder is met first; that one carries the
    // bytes, the other holds only entries that add none, and its own blocks.
    bool aFirst = a->allocatedBytes() > test::allocatedBytesOf(root / "a");
    const auto& empty = aFirst ? *b : *a;
    const auto& full = aFirst ? *a : *b;
    EXPECT_EQ(empty.allocatedBytes(), test::allocatedBytesOf(*empty.url()));
    ASSERT_EQ(empty.children().size(), 1u);
    EXPECT_EQ(empty.children()[0].kind(), DiskMapNode::Kind::rest(aFirst ? 3 : 2));
    EXPECT_EQ(empty.children()[0].allocatedBytes(), 0);
    EXPECT_TRUE(empty.isEnterable());
    EXPECT_EQ(full.allocatedBytes(), test::allocatedBytesOf(counted) +
                                         test::allocatedBytesOf(root / "a" / "clone-first") +
                                         test::allocatedBytesOf(*full.url()));
    EXPECT_EQ(tree.countedOnceFiles, 2);
    // In a package nothing is added for them.
    auto package = tree.root.child("pkg.bundle");
    ASSERT_TRUE(package);
    EXPECT_EQ(package->kind(), DiskMapNode::Kind::package());
    EXPECT_TRUE(package->children().empty());
}

TEST(DiskMapWalk, DepthLimits) {
    WalkFixture fixture;
    auto root = fixture.place.folder("root");
    fs::path deep = root;
    for (int depth = 1; depth <= 10; ++depth) {
        deep /= "d" + std::to_string(depth);
        test::writeBytes(deep / "file", 1);
    }
    fixture.reader->openFailure = [](std::string_view name) { return name == "d10" ? EACCES : 0; };

    auto zero = fixture.run(fixture.walk(root, {0, 24, 192, 0.4}));
    EXPECT_EQ(zero.root.kind(), DiskMapNode::Kind::directory());
    EXPECT_TRUE(zero.root.children().empty());
    // Every folder's own blocks, the refused one's too; only what lies in
    // that one is not counted.
    const auto refusedFile = test::allocatedBytesOf(root / "d1/d2/d3/d4/d5/d6/d7/d8/d9/d10/file");
    EXPECT_EQ(zero.root.allocatedBytes(), test::blocksBelow(root) - refusedFile);
    // The refused folder's omission is hoisted into the root.
    ASSERT_EQ(zero.root.omissions().size(), 1u);
    EXPECT_EQ(zero.root.omissions()[0].reason, DiskMapOmission::Reason::denied(EACCES));

    auto eight = fixture.run(fixture.walk(root));
    auto resolved = eight.resolving({"d1", "d2", "d3", "d4", "d5", "d6", "d7", "d8", "d9"});
    EXPECT_EQ(resolved.names.size(), 8u);
    EXPECT_EQ(resolved.node.name(), "d8");
    EXPECT_EQ(resolved.node.kind(), DiskMapNode::Kind::folded());
    EXPECT_EQ(resolved.node.allocatedBytes(), test::blocksBelow(root / "d1/d2/d3/d4/d5/d6/d7/d8") - refusedFile);
    EXPECT_EQ(resolved.node.omissions().size(), 1u);
    EXPECT_EQ(eight.unreadableCount, 1);
    EXPECT_EQ(eight.omissions.size(), 1u);
}

TEST(DiskMapWalk, PackagesByExtensionWhateverTheCase) {
    struct Row {
        const char* name;
        Case expected;
    };
    WalkFixture fixture;
    auto root = fixture.place.folder("Tool.app");
    for (auto row : {Row{"Lib.FRAMEWORK", Case::package}, Row{"Report.Pages", Case::package},
                     Row{"Plain", Case::directory}, Row{".bundle", Case::directory}}) {
        test::writeBytes(root / row.name / "inner" / "x", 1);
    }
    auto tree = fixture.run(fixture.walk(root));
    // The root is walked as a folder even when it is a package itself.
    EXPECT_EQ(tree.root.kind(), DiskMapNode::Kind::directory());
    for (auto row : {Row{"Lib.FRAMEWORK", Case::package}, Row{"Report.Pages", Case::package},
                     Row{"Plain", Case::directory}, Row{".bundle", Case::directory}}) {
        auto child = tree.root.child(row.name);
        ASSERT_TRUE(child) << row.name;
        EXPECT_EQ(child->kind().kindCase, row.expected) << row.name;
    }
}

TEST(DiskMapWalk, RootsThatAreNoFolder) {
    WalkFixture fixture;
    auto file = test::writeBytes(fixture.place / "file", 2 * block);
    fs::create_directory_symlink(fixture.place.folder("target"), fixture.place / "link");

    auto single = fixture.run(fixture.walk(file));
    EXPECT_TRUE(single.isComplete);
    EXPECT_EQ(single.root.kind(), DiskMapNode::Kind::file());
    EXPECT_EQ(single.root.allocatedBytes(), test::allocatedBytesOf(file));
    EXPECT_EQ(single.resolving({"a"}).names.size(), 0u);

    auto link = fixture.run(fixture.walk(fixture.place / "link"));
    EXPECT_EQ(link.root.kind(), DiskMapNode::Kind::file());

    auto missing = fixture.run(fixture.walk(fixture.place / "missing"));
    EXPECT_TRUE(missing.isComplete);
    EXPECT_EQ(missing.root.kind(), DiskMapNode::Kind::folded());
    EXPECT_EQ(missing.root.allocatedBytes(), 0);
    EXPECT_EQ(missing.unreadableCount, 1);
    ASSERT_EQ(missing.omissions.size(), 1u);
    EXPECT_EQ(missing.omissions[0],
              (DiskMapOmission{fixture.place / "missing", DiskMapOmission::Reason::denied(ENOENT)}));

    auto slash = fixture.walk("/", screenLimits);
    std::stop_source stopped;
    stopped.request_stop();
    EXPECT_EQ(slash.run(stopped.get_token(), {}).root.name(), "/");
}

TEST(DiskMapWalk, LinksAreNeverFollowed) {
    WalkFixture fixture;
    auto root = fixture.place.folder("root");
    test::writeBytes(root / "big" / "data", 8 * block);
    fs::create_directory_symlink(root / "big", root / "shortcut");
    auto tree = fixture.run(fixture.walk(root));
    EXPECT_EQ(tree.root.allocatedBytes(), test::blocksBelow(root));
    EXPECT_EQ(tree.root.allocatedBytes(), test::allocatedBytesOf(root) + test::allocatedBytesOf(root / "big") +
                                              test::allocatedBytesOf(root / "big" / "data") +
                                              test::allocatedBytesOf(root / "shortcut"));
    auto shortcut = tree.root.child("shortcut");
    if (shortcut) {
        EXPECT_EQ(shortcut->kind(), DiskMapNode::Kind::file());
    }
}

TEST(DiskMapWalk, AStoppedWalkKeepsWhatItHasAndMarksTheOpenFolders) {
    WalkFixture fixture;
    auto root = fixture.place.folder("root");
    for (int index = 0; index < 700; ++index) {
        test::writeBytes(root / "a" / "b" / ("f" + std::to_string(index)), 1);
    }
    test::writeBytes(root / "z" / "later", 1);
    // Stopped when the first partial tree is published, at the 512th entry.
    std::stop_source stop;
    auto walk = fixture.walk(root, {8, 24, 192, 0.0});
    auto tree = walk.run(stop.get_token(), [&](const DiskMapTree&) { stop.request_stop(); });
    EXPECT_EQ(test::invariantBreak(tree, walk.limits), "");
    EXPECT_FALSE(tree.isComplete);
    EXPECT_FALSE(tree.currentURL);
    EXPECT_FALSE(tree.root.isComplete());
    auto a = tree.root.child("a");
    ASSERT_TRUE(a);
    EXPECT_FALSE(a->isComplete());
    auto b = a->child("b");
    ASSERT_TRUE(b);
    EXPECT_FALSE(b->isComplete());
    EXPECT_GT(b->allocatedBytes(), 0);
    EXPECT_GT(tree.filesCounted, 500);
    EXPECT_LT(tree.filesCounted, 700);
}

TEST(DiskMapWalk, PublishesValidPartialTreesOnTheWay) {
    WalkFixture fixture;
    auto root = fixture.place.folder("root");
    for (int folder = 0; folder < 6; ++folder) {
        for (int index = 0; index < 200; ++index) {
            test::writeBytes(root / ("d" + std::to_string(folder)) / "e" / ("f" + std::to_string(index)),
                             static_cast<std::size_t>(1 + index % 3));
        }
    }
    int published = 0;
    auto tree = fixture.run(fixture.walk(root, {8, 24, 192, 0.0}), {}, &published);
    EXPECT_GE(published, 2);
    EXPECT_TRUE(tree.isComplete);
    EXPECT_EQ(tree.filesCounted, 1200);

    // Fewer than 512 entries: nothing is published.
    auto small = fixture.place.folder("small");
    test::writeBytes(small / "one", 1);
    fixture.run(fixture.walk(small, {8, 24, 192, 0.0}), {}, &published);
    EXPECT_EQ(published, 0);
}

TEST(DiskMapWalk, ProtectedFoldersFollowTheChoice) {
    WalkFixture fixture;
    auto documents = test::writeBytes(fixture.home / "Documents" / "letter", 4 * block);
    test::writeBytes(fixture.home / "notes", block);

    auto closed = fixture.run(fixture.walk(fixture.home));
    EXPECT_FALSE(closed.root.child("Documents"));
    ASSERT_EQ(closed.root.omissions().size(), 1u);
    EXPECT_EQ(closed.root.omissions()[0],
              (DiskMapOmission{fixture.home / "Documents", DiskMapOmission::Reason::privacyChoice()}));
    EXPECT_EQ(closed.root.allocatedBytes(),
              test::allocatedBytesOf(fixture.home / "notes") + test::allocatedBytesOf(fixture.home));

    auto open = fixture.run(fixture.walk(fixture.home, screenLimits, true));
    ASSERT_TRUE(open.root.child("Documents"));
    EXPECT_TRUE(open.root.omissions().empty());

    // Walking the protected folder itself enters everything below it.
    auto inside = fixture.run(fixture.walk(fixture.home / "Documents"));
    EXPECT_EQ(inside.root.allocatedBytes(),
              test::allocatedBytesOf(documents) + test::allocatedBytesOf(fixture.home / "Documents"));
}

TEST(DiskMapWalk, ClosedMountsAreNotEntered) {
    WalkFixture fixture;
    auto root = fixture.place.folder("root");
    test::writeBytes(root / "share" / "remote-file", 4 * block);
    test::writeBytes(root / "kernel" / "pseudo-file", 4 * block);
    test::writeBytes(root / "cloud" / "file", 4 * block);
    test::writeBytes(root / "disk" / "file", 4 * block);
    auto line = [&](int id, const char* point, const char* type, const char* source) {
        return std::to_string(id) + " 1 0:" + std::to_string(40 + id) + " / " + (root / point).string() + " rw - " +
               type + " " + source + " rw\n";
    };
    fixture.mountTable = "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n" + line(2, "share", "nfs4", "server:/export") +
                         line(3, "kernel", "proc", "proc") + line(4, "cloud", "fuse.rclone", "remote:") +
                         line(5, "disk", "ext4", "/dev/sdb1");
    auto tree = fixture.run(fixture.walk(root));
    // Of a closed mount not even the folder counts: it is the mounted file
    // system's root.
    EXPECT_EQ(tree.root.allocatedBytes(), test::allocatedBytesOf(root) + test::allocatedBytesOf(root / "disk") +
                                              test::allocatedBytesOf(root / "disk" / "file"));
    EXPECT_TRUE(tree.root.child("disk"));
    auto rest = restOf(tree.root);
    ASSERT_TRUE(rest);
    EXPECT_EQ(*rest, DiskMapNode(std::nullopt, root.string(), 0, DiskMapNode::Kind::rest(3), {}, {}, true));
    EXPECT_EQ(tree.filesCounted, 1);

    // A closed mount as the root is walked all the same.
    auto share = fixture.run(fixture.walk(root / "share"));
    EXPECT_EQ(share.filesCounted, 1);
}

TEST(DiskMapWalk, UnreadableEntriesBecomeOmissions) {
    WalkFixture fixture;
    auto root = fixture.place.folder("root");
    test::writeBytes(root / "locked" / "x", 1);
    test::writeBytes(root / "gone", 1);
    test::writeBytes(root / "fine", 1);
    fixture.reader->openFailure = [](std::string_view name) { return name == "locked" ? EACCES : 0; };
    fixture.reader->statFailure = [](std::string_view name) { return name == "gone" ? EIO : 0; };
    auto tree = fixture.run(fixture.walk(root));
    EXPECT_TRUE(tree.isComplete);
    EXPECT_EQ(tree.unreadableCount, 2);
    EXPECT_EQ(tree.omissions, (std::vector<DiskMapOmission>{{root / "locked", DiskMapOmission::Reason::denied(EACCES)},
                                                            {root / "gone", DiskMapOmission::Reason::denied(EIO)}}));
    // The unreadable file is one entry of the rest, and so is the refused
    // folder, with its own blocks (not what lies in it).
    auto rest = restOf(tree.root);
    ASSERT_TRUE(rest);
    EXPECT_EQ(rest->kind(), DiskMapNode::Kind::rest(2));
    EXPECT_EQ(rest->allocatedBytes(), test::allocatedBytesOf(root / "locked"));
    EXPECT_EQ(tree.root.allocatedBytes(), test::blocksBelow(root) - test::allocatedBytesOf(root / "locked" / "x") -
                                              test::allocatedBytesOf(root / "gone"));
}

// A folder weighs its listing: its node holds its own blocks, no child does.
// A folder of empty files is as large as its listing, with one rest of 0
// bytes; an empty folder is its one block, shown as a tile of its own.
TEST(DiskMapWalk, RealDesktopAFolderCountsItsOwnBlocksInNoChild) {
    WalkFixture fixture;
    auto root = fixture.place.folder("root");
    auto crowded = test::writeCrowdedFolder(root / "crowded", 1000);
    auto empty = fixture.place.folder("root/empty");
    auto data = test::writeBytes(root / "data", 3 * block);
    if (!test::foldersHoldBlocks(crowded)) {
        GTEST_SKIP() << "folders hold no blocks on this file system";
    }

    auto tree = fixture.run(fixture.walk(root));
    EXPECT_EQ(tree.root.allocatedBytes(), test::blocksBelow(root));
    auto crowdedNode = tree.root.child("crowded");
    ASSERT_TRUE(crowdedNode);
    EXPECT_EQ(crowdedNode->allocatedBytes(), test::allocatedBytesOf(crowded));
    EXPECT_GT(crowdedNode->allocatedBytes(), block) << "the listing of 1,000 long names grew";
    ASSERT_EQ(crowdedNode->children().size(), 1u);
    EXPECT_EQ(crowdedNode->children()[0].kind(), DiskMapNode::Kind::rest(1000));
    EXPECT_EQ(crowdedNode->children()[0].allocatedBytes(), 0);
    auto emptyNode = tree.root.child("empty");
    ASSERT_TRUE(emptyNode);
    EXPECT_EQ(emptyNode->allocatedBytes(), test::allocatedBytesOf(empty));
    EXPECT_FALSE(emptyNode->isEnterable());
    EXPECT_EQ(tree.root.allocatedBytes(), test::allocatedBytesOf(root) + crowdedNode->allocatedBytes() +
                                              emptyNode->allocatedBytes() + test::allocatedBytesOf(data));
    EXPECT_EQ(tree.filesCounted, 1001) << "folders are no files";
}

TEST(DiskMapWalk, AHardLinkCountsUnderTheFirstFolderOnly) {
    WalkFixture fixture;
    auto root = fixture.place.folder("root");
    auto original = test::writeBytes(root / "a" / "original", 5 * block);
    fixture.place.folder("root/b");
    fs::create_hard_link(original, root / "b" / "link");
    auto tree = fixture.run(fixture.walk(root));
    auto a = tree.root.child("a");
    auto b = tree.root.child("b");
    ASSERT_TRUE(a && b);
    // Which of the two folders the listing returns first carries the bytes;
    // the other holds its own blocks alone.
    const auto ownA = test::allocatedBytesOf(root / "a");
    const auto ownB = test::allocatedBytesOf(root / "b");
    EXPECT_EQ(a->allocatedBytes() + b->allocatedBytes(), test::allocatedBytesOf(original) + ownA + ownB);
    EXPECT_TRUE(a->allocatedBytes() == ownA || b->allocatedBytes() == ownB);
    EXPECT_EQ(tree.countedOnceFiles, 1);
}

TEST(DiskMapWalk, AutomountPointsAreAskedAboutOnlyWhereTheyCanBe) {
    WalkFixture fixture;
    auto root = fixture.place.folder("root");
    test::writeBytes(root / "auto" / "remote", 4 * block);
    test::writeBytes(root / "plain" / "file", block);
    struct stat status {};
    ASSERT_EQ(::lstat(root.c_str(), &status), 0);
    std::atomic<int> asked = 0;
    auto walkWith = [&](const std::string& table) {
        DiskMapWalk::Parts parts{fixture.clones, fixture.reader,
                                 [table]() -> std::optional<std::string> { return table; },
                                 [&](const fs::path& path) {
                                     ++asked;
                                     return path.filename() == "auto";
                                 }};
        return fixture.run(DiskMapWalk(root, false, screenLimits, fixture.home, parts));
    };

    // Folders on their parent's device, on no automount file system: never asked.
    auto plain = walkWith("1 0 8:1 / / rw - ext4 /dev/sda1 rw\n");
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(plain.root.child("auto"));

    // The same device as an automount file system: asked, and not entered.
    auto autofs = "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n2 1 " + std::to_string(major(status.st_dev)) + ":" +
                  std::to_string(minor(status.st_dev)) + " / /net rw - autofs auto.net rw\n";
    auto tree = walkWith(autofs);
    EXPECT_GT(asked, 0);
    EXPECT_FALSE(tree.root.child("auto"));
    EXPECT_EQ(tree.root.allocatedBytes(), test::allocatedBytesOf(root) + test::allocatedBytesOf(root / "plain") +
                                              test::allocatedBytesOf(root / "plain" / "file"));
}

TEST(DiskMapWalk, EveryPlacedNodeCarriesTheEntryAsTheWalkExaminedIt) {
    WalkFixture fixture;
    fixture.place.write("real/tree/folder/file", std::string(5000, 'x'));
    fixture.place.write("real/tree/top", std::string(3000, 'y'));
    fs::create_symlink(fixture.place / "real", fixture.place / "link");
    // Walked through a link above the root: the parents are the resolved folders.
    auto tree = fixture.run(fixture.walk(fixture.place / "link/tree"));
    const auto real = fs::canonical(fixture.place / "real/tree");

    struct Expected {
        std::vector<std::string> names;
        fs::path parent;
        ScanIdentity::Kind kind;
    };
    for (const auto& [names, parent, kind] : std::vector<Expected>{
             {{"folder"}, real, ScanIdentity::Kind::folder},
             {{"folder", "file"}, real / "folder", ScanIdentity::Kind::file},
             {{"top"}, real, ScanIdentity::Kind::file},
         }) {
        auto resolution = tree.resolving(names);
        ASSERT_EQ(resolution.names, names);
        auto identity = resolution.node.scanIdentity();
        ASSERT_TRUE(identity) << names.back();
        struct stat status {};
        ASSERT_EQ(::lstat((parent / names.back()).c_str(), &status), 0);
        auto path = fixture.place / "link/tree";
        for (const auto& name : names) {
            path /= name;
        }
        EXPECT_EQ(identity->path, path);
        EXPECT_EQ(identity->device, static_cast<std::uint64_t>(status.st_dev)) << names.back();
        EXPECT_EQ(identity->inode, static_cast<std::uint64_t>(status.st_ino)) << names.back();
        EXPECT_EQ(identity->canonicalParent, parent) << names.back();
        EXPECT_EQ(identity->kind, kind) << names.back();
        // Birth and change time come from the walk's own status call of the
        // entry: the same as a direct statx of it.
        EntryStatus direct;
        ASSERT_EQ(FileSystemCalls::live().statAt(AT_FDCWD, (parent / names.back()).c_str(), direct), 0);
        EXPECT_EQ(identity->birthTime, direct.birthTime) << names.back();
        EXPECT_EQ(identity->changeTime, direct.changeTime) << names.back();
    }
    // The root's parent is resolved too; a rest node has no identity.
    ASSERT_TRUE(tree.root.scanIdentity());
    EXPECT_EQ(tree.root.scanIdentity()->canonicalParent, real.parent_path());
    EntryStatus root;
    ASSERT_EQ(FileSystemCalls::live().statAt(AT_FDCWD, real.c_str(), root), 0);
    EXPECT_EQ(tree.root.scanIdentity()->birthTime, root.birthTime);
    for (const auto& child : tree.root.children()) {
        if (child.kind().kindCase == Case::rest) {
            EXPECT_FALSE(child.scanIdentity());
        }
    }
}
