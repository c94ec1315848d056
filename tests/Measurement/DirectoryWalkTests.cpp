/*
 * Runs DirectoryWalk over small trees built in a temporary folder and checks what its visitor is
 * told. A walk takes a root path, its spellings and its identity; it asks the visitor whether it
 * admits an entry, hands the entry to visit, and goes into a folder only when visit returns true.
 * Fake readers stand between the walk and the file system to refuse opens, swap folders, request a
 * stop or hold a helper thread midway. Several tests count open descriptors before and after, and
 * those on reading ahead compare with a walk that has a zero folder budget or change the tree
 * while helpers work.
 */
#include "Measurement/DirectoryWalk.h"
#include "Measurement/MeasurementFakes.h"
#include "Measurement/WalkerPool.h"
#include "TestSupport/OpenDescriptors.h"
#include "TestSupport/TemporaryFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <vector>

using namespace duruzivoza;
namespace fs = std::filesystem;

using test::openDescriptorCount;

namespace {

// Admits and lists everything, remembering what it saw.
class RecordingVisitor : public DirectoryWalk::Visitor {
public:
    std::vector<std::string> visited;
    std::vector<std::pair<std::string, int>> failures;
    std::size_t examined = 0;

    bool admits(const DirectoryWalk::Entry&) const override { return true; }
    // The answer decides whether the walk goes below the entry. Only a plain folder gets true; a
    // link to a folder has its own type and gets false.
    bool visit(const DirectoryWalk::Entry& entry) override {
        visited.emplace_back(entry.spellings.standardized);
        if (entry.examination != nullptr && entry.examination->error == 0) {
            ++examined;
        }
        return entry.type == DT_DIR;
    }
    void listingFailed(std::string_view path, int errnoValue) override {
        failures.emplace_back(std::string(path), errnoValue);
    }
};

// Uses lstat, so a link gives its own device and inode rather than its target's. Walks that start
// at a link therefore pass the identity of the real folder. The path must exist.
DirectoryWalk::Identity identityOf(const fs::path& path) {
    struct stat status {};
    ::lstat(path.c_str(), &status);
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

} // namespace

// Builds 720 entries, six per level, and walks them with a limit of six open folders, so the walk
// cannot keep the whole chain of parents open. The same tree is walked without helpers and with
// two.
TEST(DirectoryWalk, DeepTreeStaysWithinTheOpenFolderLimit) {
    test::TemporaryFolder place;
    // 120 levels, each with five files and the next folder, read three entries at a time.
    fs::path level = place / "root";
    std::set<std::string> expected;
    for (int depth = 0; depth < 120; ++depth) {
        for (int index = 0; index < 5; ++index) {
            expected.insert(test::writeBytes(level / ("f" + std::to_string(index)), 1).string());
        }
        level /= "d";
        fs::create_directories(level);
        expected.insert(level.string());
    }
    auto descriptorsBefore = openDescriptorCount();

    for (std::size_t helpers : {std::size_t{0}, std::size_t{2}}) {
        DirectoryWalk::Options options;
        options.openFolderLimit = 6;
        options.batchSize = 3;
        options.parallelThreshold = 2;
        options.helperThreads = helpers;
        test::FailingReader reader;
        DirectoryWalk walk(reader, {}, options);
        RecordingVisitor visitor;
        auto root = place / "root";
        auto outcome = walk.walk(root.string(), PathSpellings::of(root), identityOf(root), visitor);

        EXPECT_EQ(outcome, DirectoryWalk::Outcome::finished);
        EXPECT_TRUE(visitor.failures.empty());
        // A set alone would hide an entry visited twice; the size check after it catches that.
        EXPECT_EQ(std::set<std::string>(visitor.visited.begin(), visitor.visited.end()), expected);
        EXPECT_EQ(visitor.visited.size(), expected.size());
        EXPECT_EQ(visitor.examined, expected.size());
        // The peak may be one above the limit, here 7 for a limit of 6.
        EXPECT_LE(walk.peakOpenFolders(), options.openFolderLimit + 1);
        // The walk object still exists here, so its descriptors must be closed by the time walk
        // returns, not in its destructor.
        EXPECT_EQ(openDescriptorCount(), descriptorsBefore);
    }
}

// The path root/loop looks new, so only the identity of the opened folder can show that it is the
// root again. Without that check the walk would go down loop/loop/loop without end.
TEST(DirectoryWalk, FolderMetAgainAboveItselfIsNotListedTwice) {
    test::TemporaryFolder place;
    test::writeBytes(place / "root/a.bin", 1);
    fs::create_directories(place / "root/loop");
    auto root = place / "root";
    test::FailingReader reader;
    // "loop" opens as the root itself, as a bind mount of an ancestor would.
    reader.openInstead = [root](int, std::string_view name) {
        // Returning 0 means no substitute, and the folder is opened as usual. The descriptor
        // returned otherwise refers to the root, so its device and inode match the folder already
        // being walked.
        return name == "loop" ? ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : 0;
    };

    // The empty stop token can never ask the walk to stop.
    DirectoryWalk walk(reader, {});
    RecordingVisitor visitor;
    auto outcome = walk.walk(root.string(), PathSpellings::of(root), identityOf(root), visitor);

    EXPECT_EQ(outcome, DirectoryWalk::Outcome::finished);
    // The two visits are a.bin and loop itself: loop is still visited as an entry, and only its
    // listing fails with ELOOP.
    EXPECT_EQ(visitor.visited.size(), 2u);
    ASSERT_EQ(visitor.failures.size(), 1u);
    EXPECT_EQ(visitor.failures[0], std::make_pair((root / "loop").string(), ELOOP));
}

// The target lies beside the root, not in it, so inside.bin could appear only if the link were
// followed.
TEST(DirectoryWalk, LinksAreVisitedButNeverListed) {
    test::TemporaryFolder place;
    test::writeBytes(place / "target/inside.bin", 1);
    fs::create_directories(place / "root");
    fs::create_directory_symlink(place / "target", place / "root/link");
    auto root = place / "root";

    test::FailingReader reader;
    DirectoryWalk walk(reader, {});
    RecordingVisitor visitor;
    walk.walk(root.string(), PathSpellings::of(root), identityOf(root), visitor);

    EXPECT_EQ(visitor.visited, std::vector<std::string>{(root / "link").string()});
}

// The root is the link alias, so each entry has two spellings: the standardized one keeps alias,
// the resolved one goes through real. A plain entry takes its parent's resolved spelling plus its
// name, as alias/sub gives real/sub, while a link gives its target, as alias/sub-link also gives
// real/sub.
TEST(DirectoryWalk, ResolvedSpellingsFollowTheParentsAndResolveLinks) {
    test::TemporaryFolder place;
    test::writeBytes(place / "real/sub/file.bin", 1);
    fs::create_directory_symlink(place / "real", place / "alias");
    fs::create_directory_symlink(place / "real/sub", place / "real/sub-link");
    auto root = place / "alias";

    class SpellingVisitor : public DirectoryWalk::Visitor {
    public:
        std::vector<std::pair<std::string, std::string>> seen;
        bool admits(const DirectoryWalk::Entry&) const override { return true; }
        bool visit(const DirectoryWalk::Entry& entry) override {
            seen.emplace_back(entry.spellings.standardized, entry.spellings.resolved);
            return entry.type == DT_DIR;
        }
        void listingFailed(std::string_view, int) override {}
    } visitor;

    test::FailingReader reader;
    DirectoryWalk walk(reader, {});
    // The trailing slash makes the system follow the link alias when the root is opened, and the
    // identity is that of real because identityOf on alias would describe the link.
    walk.walk(root.string() + "/", PathSpellings::of(root), identityOf(place / "real"), visitor);

    std::set<std::pair<std::string, std::string>> seen(visitor.seen.begin(), visitor.seen.end());
    auto real = PathText::resolved(place / "real");
    EXPECT_EQ(seen, (std::set<std::pair<std::string, std::string>>{
                        {(root / "sub").string(), real + "/sub"},
                        {(root / "sub/file.bin").string(), real + "/sub/file.bin"},
                        {(root / "sub-link").string(), real + "/sub"},
                    }));
}

TEST(DirectoryWalk, EveryEnteredFolderIsFinishedAfterItsEntries) {
    test::TemporaryFolder place;
    test::writeBytes(place / "root/a/one", 1);
    test::writeBytes(place / "root/a/b/two", 1);
    test::writeBytes(place / "root/c/three", 1);
    fs::create_directories(place / "root/locked");
    auto root = place / "root";

    // Records the calls in order: "+" entered, "-" finished, "!" refused, "." visited.
    class Sequence : public RecordingVisitor {
    public:
        std::vector<std::string> calls;
        bool visit(const DirectoryWalk::Entry& entry) override {
            calls.push_back("." + std::string(entry.spellings.standardized));
            return RecordingVisitor::visit(entry);
        }
        void listingFailed(std::string_view path, int errnoValue) override {
            calls.push_back("!" + std::string(path));
            RecordingVisitor::listingFailed(path, errnoValue);
        }
        void folderEntered(std::string_view path) override { calls.push_back("+" + std::string(path)); }
        void folderFinished(std::string_view path) override { calls.push_back("-" + std::string(path)); }
    };

    for (bool stops : {false, true}) {
        test::FailingReader reader;
        // The refusal comes from the reader rather than from file permissions, which a superuser
        // would pass.
        reader.openFailure = [](std::string_view name) { return name == "locked" ? EACCES : 0; };
        std::stop_source stop;
        Sequence visitor;
        DirectoryWalk walk(reader, stop.get_token());
        if (stops) {
            // Stopped as soon as the first file is visited.
            reader.statFailure = [&](std::string_view name) {
                // The names of all three files are matched, because which one comes first depends
                // on the listing order. Returning 0 below adds no failure; the hook is used only
                // to request the stop during the walk.
                if (name == "one" || name == "two" || name == "three") {
                    stop.request_stop();
                }
                return 0;
            };
        }
        auto outcome = walk.walk(root.string(), PathSpellings::of(root), identityOf(root), visitor);
        ASSERT_FALSE(visitor.calls.empty());
        EXPECT_EQ(visitor.calls.front(), "+" + root.string());
        if (stops) {
            EXPECT_EQ(outcome, DirectoryWalk::Outcome::stopped);
            EXPECT_NE(visitor.calls.back(), "-" + root.string());
            continue;
        }
        EXPECT_EQ(visitor.calls.back(), "-" + root.string());
        // Entered and finished calls nest like brackets, with each folder's
        // entries between them; a refused folder is neither.
        std::vector<std::string> open;
        // Replays the calls on a stack of open folders. With root/a entered, ".root/a/one" needs
        // root/a on top, "-root/a" pops it, and root is on top again. "!root/locked" is checked
        // like a visit, so it must arrive while root is on top.
        for (const auto& call : visitor.calls) {
            auto path = call.substr(1);
            if (call[0] == '+') {
                open.push_back(path);
            } else if (call[0] == '-') {
                ASSERT_FALSE(open.empty());
                EXPECT_EQ(open.back(), path);
                open.pop_back();
            } else {
                ASSERT_FALSE(open.empty());
                EXPECT_EQ(fs::path(path).parent_path().string(), open.back()) << call;
            }
        }
        EXPECT_TRUE(open.empty());
        auto count = [&](const std::string& call) {
            return std::count(visitor.calls.begin(), visitor.calls.end(), call);
        };
        EXPECT_EQ(count("!" + (root / "locked").string()), 1);
        EXPECT_EQ(count("+" + (root / "locked").string()), 0);
        EXPECT_EQ(count("-" + (root / "a" / "b").string()), 1);
    }
}

TEST(DirectoryWalk, ReadAheadChangesNoVisit) {
    test::TemporaryFolder place;
    auto root = place / "root";
    // Many small folders (read ahead), one too large to be, one that cannot
    // be opened, two the visitor keeps from being read ahead (one below a
    // folder read ahead, which the walk then has to open), and a link.
    for (int folder = 0; folder < 12; ++folder) {
        for (int index = 0; index < 5; ++index) {
            test::writeBytes(root / ("d" + std::to_string(folder)) / ("s" + std::to_string(index % 2)) /
                                 ("f" + std::to_string(index)),
                             1);
        }
    }
    for (int index = 0; index < 40; ++index) {
        test::writeBytes(root / "wide" / ("w" + std::to_string(index)), 1);
    }
    fs::create_directories(root / "locked" / "inner");
    fs::create_directories(root / "kept" / "inner");
    test::writeBytes(root / "d3" / "kept" / "inner" / "f", 1);
    fs::create_directory_symlink(root / "d0", root / "link");

    class Keeping : public RecordingVisitor {
    public:
        std::vector<std::string> entered;
        bool readsAhead(const DirectoryWalk::Entry& folder) const override {
            return std::string_view(folder.name) != "kept";
        }
        void folderEntered(std::string_view path) override { entered.emplace_back(path); }
    };

    struct Run {
        Keeping visitor;
        std::size_t readAhead = 0;
        std::vector<std::string> opened;
    };
    auto walkWith = [&](std::size_t folders, std::size_t helpers) {
        Run run;
        // Helpers open folders on their own threads, so the hook can run at the same time on
        // several of them and must guard the shared list.
        std::mutex openedLock;
        test::FailingReader reader;
        reader.openFailure = [&](std::string_view name) {
            std::lock_guard guard(openedLock);
            run.opened.emplace_back(name);
            return name == "locked" ? EACCES : 0;
        };
        DirectoryWalk::Options options;
        options.batchSize = 7;
        options.parallelThreshold = 2;
        options.helperThreads = helpers;
        options.readAheadFolders = folders;
        options.readAheadEntryLimit = 20;
        auto before = openDescriptorCount();
        DirectoryWalk walk(reader, {}, options);
        walk.walk(root.string(), PathSpellings::of(root), identityOf(root), run.visitor);
        run.readAhead = walk.foldersReadAhead();
        // Checked while walk still exists, so folders opened by helpers must have been closed too
        // before the walk returned.
        EXPECT_EQ(openDescriptorCount(), before);
        return run;
    };

    auto plain = walkWith(0, 2);
    EXPECT_EQ(plain.readAhead, 0u);
    for (std::size_t budget : {std::size_t{1}, std::size_t{3}, std::size_t{32}}) {
        SCOPED_TRACE(budget);
        auto ahead = walkWith(budget, 2);
        EXPECT_GT(ahead.readAhead, 0u);
        // Same visits in the same order, every admitted entry examined.
        EXPECT_EQ(ahead.visitor.visited, plain.visitor.visited);
        EXPECT_EQ(ahead.visitor.examined, plain.visitor.examined);
        EXPECT_EQ(ahead.visitor.entered, plain.visitor.entered);
        EXPECT_EQ(ahead.visitor.failures, plain.visitor.failures);
        // The kept folders are opened only when they are entered.
        EXPECT_EQ(std::count(ahead.opened.begin(), ahead.opened.end(), "kept"), 2);
    }
    // Without helper threads nothing is read ahead.
    EXPECT_EQ(walkWith(32, 0).readAhead, 0u);
    ASSERT_EQ(plain.visitor.failures.size(), 1u);
    EXPECT_EQ(plain.visitor.failures[0], std::make_pair((root / "locked").string(), EACCES));
}

// Folders read ahead have the visitor asked about their entries there; it is
// asked with the same spellings as when the walk lists them itself, so the
// same entries are admitted and examined.
TEST(DirectoryWalk, ReadAheadAdmitsWhatTheWalkAdmits) {
    test::TemporaryFolder place;
    auto real = place / "real";
    for (int folder = 0; folder < 10; ++folder) {
        auto inner = real / ("d" + std::to_string(folder)) / "inner";
        for (const char* name : {"kept", "refused", "other"}) {
            test::writeBytes(inner / name, 1);
        }
        // Both links have the same resolved spelling, that of inner, so only the standardized one
        // tells refused-link from kept-link.
        fs::create_directory_symlink(inner, inner.parent_path() / "refused-link");
        fs::create_directory_symlink(inner, inner.parent_path() / "kept-link");
    }
    fs::create_directory_symlink(real, place / "alias");
    auto root = place / "alias";
    auto resolvedRoot = PathText::resolved(real);

    // Refuses by the standardized spelling, and anything not resolved into the real tree.
    class Choosing : public RecordingVisitor {
    public:
        std::string resolvedRoot;
        std::vector<std::pair<std::string, bool>> seen;
        // Can be called from helper threads during a read-ahead, so it reads only the entry and
        // resolvedRoot, which is set before the walk. Both spellings are tested, so a wrong one
        // from a helper would change the answer.
        bool admits(const DirectoryWalk::Entry& entry) const override {
            return entry.spellings.standardized.find("refused") == std::string_view::npos &&
                   entry.spellings.resolved.starts_with(resolvedRoot) && !entry.spellings.resolved.ends_with("/other");
        }
        bool visit(const DirectoryWalk::Entry& entry) override {
            seen.emplace_back(std::string(entry.spellings.standardized) + " " + std::string(entry.spellings.resolved),
                              entry.examination != nullptr);
            return RecordingVisitor::visit(entry);
        }
    };
    auto walkWith = [&](std::size_t folders) {
        Choosing visitor;
        visitor.resolvedRoot = resolvedRoot;
        test::FailingReader reader;
        DirectoryWalk::Options options;
        options.helperThreads = 2;
        options.readAheadFolders = folders;
        DirectoryWalk walk(reader, {}, options);
        // Opened through the link (which the walk does not follow) by its folder's path.
        walk.walk(root.string() + "/", PathSpellings::of(root), identityOf(real), visitor);
        return std::make_pair(visitor.seen, walk.foldersReadAhead());
    };

    auto [plain, none] = walkWith(0);
    EXPECT_EQ(none, 0u);
    auto refused = std::count_if(plain.begin(), plain.end(), [](const auto& seen) { return !seen.second; });
    // Per folder these are the file refused, the file other and refused-link. They are still
    // visited, but without an examination.
    EXPECT_EQ(refused, 10 * 3);
    for (int run = 0; run < 3; ++run) {
        auto [ahead, readAhead] = walkWith(64);
        EXPECT_EQ(ahead, plain);
        EXPECT_GT(readAhead, 0u);
    }
}

// The listing read ahead belongs to the old folder, which lives on as root/old. The walk has to
// notice that root/a is now another folder and list it again instead of giving out the entries
// already read.
TEST(DirectoryWalk, AFolderReplacedAfterItsReadAheadIsListedAfresh) {
    test::TemporaryFolder place;
    auto root = place / "root";
    test::writeBytes(root / "a" / "stale", 1);
    test::writeBytes(root / "b" / "other", 1);

    // Swaps folder a for a new one when a is visited, after it was read ahead.
    class Swapping : public RecordingVisitor {
    public:
        fs::path root;
        bool visit(const DirectoryWalk::Entry& entry) override {
            if (std::string_view(entry.name) == "a") {
                // Renaming rather than removing keeps the old folder's inode in use, so the new
                // folder cannot be given the same one and pass for the old.
                fs::rename(root / "a", root / "old");
                test::writeBytes(root / "a" / "fresh", 1);
            }
            return RecordingVisitor::visit(entry);
        }
    };
    Swapping visitor;
    visitor.root = root;
    test::FailingReader reader;
    DirectoryWalk::Options options;
    options.helperThreads = 2;
    DirectoryWalk walk(reader, {}, options);
    walk.walk(root.string(), PathSpellings::of(root), identityOf(root), visitor);

    auto seen = [&](const fs::path& path) {
        return std::count(visitor.visited.begin(), visitor.visited.end(), path.string()) == 1;
    };
    // Nothing is checked about root/old, as a name added during a listing may or may not turn up
    // in it.
    EXPECT_TRUE(seen(root / "a" / "fresh"));
    EXPECT_FALSE(seen(root / "a" / "stale"));
    EXPECT_TRUE(seen(root / "b" / "other"));
    EXPECT_TRUE(visitor.failures.empty());
}

namespace {

// The live reader, except that a helper opening one chosen folder ahead (by
// its full path) stops there until the test lets it go on: a read-ahead held
// in the middle of its listing.
class HoldingReader : public EntryReader {
public:
    explicit HoldingReader(std::string held) : held_(std::move(held)) {}

    int openDirectoryAt(int directory, const char* name) const override {
        // Both parts must match: an open relative to a folder descriptor goes straight on, so the
        // walking thread is not held when it opens the same folder itself.
        if (directory == AT_FDCWD && name == held_) {
            std::unique_lock lock(mutex_);
            // Set before waiting, so awaitHolding can return while the helper is still stopped.
            // The predicate also covers a release that came earlier, and isReleased_ is not reset,
            // so each later open of the folder passes at once.
            isHolding_ = true;
            changed_.notify_all();
            changed_.wait(lock, [this] { return isReleased_; });
        }
        return EntryReader::openDirectoryAt(directory, name);
    }

    // Returns once a helper is held.
    void awaitHolding() const {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return isHolding_; });
    }

    void release() const {
        std::lock_guard lock(mutex_);
        isReleased_ = true;
        changed_.notify_all();
    }

    bool held() const {
        std::lock_guard lock(mutex_);
        return isHolding_;
    }

private:
    std::string held_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    mutable bool isHolding_ = false;
    mutable bool isReleased_ = false;
};

// The names of a folder's entries in the order a listing gives them.
std::vector<std::string> listingOrder(const fs::path& folder) {
    std::vector<std::string> names;
    // The folder must exist, and the order holds only while nothing is added to it or removed from
    // it.
    DIR* listing = ::opendir(folder.c_str());
    while (dirent* entry = ::readdir(listing)) {
        std::string_view name(entry->d_name);
        if (name != "." && name != "..") {
            names.emplace_back(name);
        }
    }
    ::closedir(listing);
    return names;
}

} // namespace

// A folder a helper is still listing ahead when the walk lets it go (passes it
// by, or finds another folder in its place) stays the helper's until it is done
// with it, however far the walk goes on meanwhile.
TEST(DirectoryWalk, AFolderLetGoWhileAHelperListsItStaysTheHelpers) {
    // Without helpers nothing would open the held folder ahead, and the visitor would wait in
    // awaitHolding without end.
    if (WalkerPool::defaultThreads() == 0) {
        GTEST_SKIP() << "no walker pool helpers on a single core";
    }
    // With passedBy, visit answers false and the walk never enters the held folder. With replaced,
    // a new folder is put at its path and the walk lists that one.
    enum class LetGo { passedBy, replaced };
    for (LetGo letGo : {LetGo::passedBy, LetGo::replaced}) {
        SCOPED_TRACE(letGo == LetGo::passedBy ? "passed by" : "replaced");
        test::TemporaryFolder place;
        auto root = place / "root";
        for (const char* name : {"a", "b", "c"}) {
            for (int index = 0; index < 6; ++index) {
                test::writeBytes(root / name / "inner" / ("f" + std::to_string(index)), 1);
            }
        }
        // The first folder listed is the one held; the walk then enters the
        // two others, each time passing the held one in the walk's order.
        auto order = listingOrder(root);
        ASSERT_EQ(order.size(), 3u);
        auto first = root / order[0];
        HoldingReader reader(first.string());

        class Visitor : public RecordingVisitor {
        public:
            const HoldingReader* reader = nullptr;
            fs::path first;
            fs::path last;
            LetGo letGo = LetGo::passedBy;
            bool isReplaced = false;
            bool visit(const DirectoryWalk::Entry& entry) override {
                if (entry.spellings.standardized == first.string() && !isReplaced) {
                    // The walking thread waits here, so the folder is let go only once a helper is
                    // surely in the middle of opening it.
                    reader->awaitHolding();
                    if (letGo == LetGo::passedBy) {
                        visited.emplace_back(entry.spellings.standardized);
                        return false;
                    }
                    fs::rename(first, first.parent_path() / "old");
                    test::writeBytes(first / "fresh", 1);
                    isReplaced = true;
                }
                return RecordingVisitor::visit(entry);
            }
            void folderEntered(std::string_view path) override {
                // The last of the three folders is entered only after the second was walked, so
                // the helper stays held across a whole other folder.
                if (path == last.string()) {
                    reader->release();
                }
            }
            // Should the walk not get that far, it still ends.
            void folderFinished(std::string_view path) override {
                if (path == first.parent_path().string()) {
                    reader->release();
                }
            }
        } visitor;
        visitor.reader = &reader;
        visitor.first = first;
        visitor.last = root / order[2];
        visitor.letGo = letGo;

        DirectoryWalk::Options options;
        options.helperThreads = 2;
        auto before = openDescriptorCount();
        {
            // The inner scope destroys the walk before the descriptors are counted, so what the
            // released helper opened is included in the check.
            DirectoryWalk walk(reader, {}, options);
            auto outcome = walk.walk(root.string(), PathSpellings::of(root), identityOf(root), visitor);
            EXPECT_EQ(outcome, DirectoryWalk::Outcome::finished);
        }
        // Without a held helper the checks below could pass although the case never arose.
        EXPECT_TRUE(reader.held());
        EXPECT_EQ(openDescriptorCount(), before);
        EXPECT_TRUE(visitor.failures.empty());

        auto seen = [&](const fs::path& path) {
            return std::count(visitor.visited.begin(), visitor.visited.end(), path.string());
        };
        for (std::size_t index = 1; index < 3; ++index) {
            EXPECT_EQ(seen(root / order[index] / "inner" / "f5"), 1);
        }
        // Not visited in either case: passed by, the folder is not entered; replaced, its inner
        // folder has moved to root/old/inner.
        EXPECT_EQ(seen(first / "inner" / "f0"), 0);
        EXPECT_EQ(seen(first / "fresh"), letGo == LetGo::replaced ? 1 : 0);
    }
}
