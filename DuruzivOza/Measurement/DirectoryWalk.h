#pragma once

#include "Measurement/EntryReader.h"
#include "Measurement/PathSpellings.h"

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace duruzivoza {

// A depth-first walk below one folder, built on openat/fdopendir so that every
// place that cannot be listed is reported with its errno.
//
// - Symbolic links are never followed: a link is reported as an entry and
//   never listed. Folders are opened with O_NOFOLLOW | O_NONBLOCK.
// - A folder is reported before its contents; its contents are listed only
//   when the visitor asks for it.
// - A folder whose (device, inode) equals one of the folders being listed
//   above it is not listed again (reported as ELOOP): no cycle runs forever.
// - The stop token is tested before each entry and before each folder is
//   finished.
// - At most `openFolderLimit` folders are held open at once; on deeper trees
//   the shallowest open folders have the rest of their listing read into
//   memory and are closed, and are reopened (checked by their identity) when
//   the walk needs them again.
// - Each entry's two path spellings (see PathSpellings) are derived from its
//   folder's: only entries that are symbolic links cost a resolution.
// - Entries are read from a folder in batches. The visitor first says which
//   entries of a batch it admits; those are examined (lstat) ahead of their
//   visit, on a few helper threads when the batch is large, and then visited
//   one by one, in listing order, on the calling thread. Everything the
//   visitor does happens on the calling thread.
// - Read-ahead (with helper threads): admitted subfolders on their parent's
//   device that the visitor lets be read ahead are listed, and all their
//   entries examined, by the shared walker pool's helpers while the walk goes
//   on, nearest (in the walk's order) first; the helpers go on below them the
//   same way, and stop while the folders and entries listed and not yet
//   entered pass a budget. When the walk enters such a folder (its path
//   examined again and checked by its identity; the folder is opened only
//   when a folder below it that was not read ahead is) it takes the listing
//   and examinations from there, sleeping until a helper that is still listing it is done, or
//   listing it itself when no helper has begun; the visits are the same, in
//   the same order. The walk finds such a folder in its parent's frame and
//   takes it without the helpers' lock. A folder whose read-ahead failed in
//   any way, or did not match, is simply listed when entered.
class DirectoryWalk {
public:
    struct Identity {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        bool operator==(const Identity&) const = default;
    };

    // The lstat of one entry: `error` 0 and the record, or the errno; with
    // the birth time where the reader reports one (see EntryReader::examineAt).
    struct Examination {
        int error = 0;
        struct stat status {};
        std::optional<std::int64_t> birthTime;
    };

    struct Entry {
        const char* name;   // the name in its folder
        unsigned char type; // DT_* (DT_UNKNOWN only when the entry could not be examined)
        PathSpellingsView spellings;
        // For visit(): the entry was admitted and examined ahead of time.
        const Examination* examination = nullptr;
    };

    class Visitor {
    public:
        virtual ~Visitor() = default;
        // Whether the entry is to be measured. Asked for every entry before
        // its visit, and for folders met by the read-ahead, on any thread
        // (helpers ask it while the walk goes on): must not change any state
        // and must not read state that visits change.
        virtual bool admits(const Entry& entry) const = 0;
        // Called for every entry below the root, in listing order, with the
        // examination of admitted entries. Answers whether the entry (a
        // folder) is to be listed as well.
        virtual bool visit(const Entry& entry) = 0;
        // A folder (the root included) could not be opened or listed.
        virtual void listingFailed(std::string_view path, int errnoValue) = 0;
        // A folder (the root included) was opened for listing; its entries
        // follow. A folder that cannot be opened gets listingFailed instead.
        virtual void folderEntered(std::string_view path) { (void)path; }
        // Every entry of an entered folder has been visited (a listing that
        // broke off midway has had its listingFailed first). Folders still
        // open when the walk stops get no call.
        virtual void folderFinished(std::string_view path) { (void)path; }
        // Whether an admitted folder (examined, on its parent's device) may
        // be listed ahead of its visit. Answer false for a folder the
        // visitor will not ask to list when opening it could cost (another
        // mount, an automount point). Asked on any thread, like admits().
        virtual bool readsAhead(const Entry& folder) const {
            (void)folder;
            return true;
        }
    };

    enum class Outcome { finished, stopped };

    struct Options {
        std::size_t openFolderLimit = 48;
        // Entries read and examined together.
        std::size_t batchSize = 128;
        // Batches with fewer admitted entries are examined on the calling thread alone.
        std::size_t parallelThreshold = 24;
        // Threads of the shared walker pool that may help one walk (0: none;
        // by default all of them); the pool is taken on first need.
        std::size_t helperThreads = defaultHelperThreads();
        // Folders listed ahead and not yet entered: helpers list no more
        // while there are this many (0: no read-ahead; there is none without
        // helper threads either).
        std::size_t readAheadFolders = 256;
        // A folder with more entries is not read ahead.
        std::size_t readAheadEntryLimit = 1024;
        // Entries held by folders read ahead and not yet entered: helpers
        // list no more while there are this many (a folder may pass it).
        std::size_t readAheadEntries = 32768;
    };

    static std::size_t defaultHelperThreads();

    DirectoryWalk(const EntryReader& reader, std::stop_token stop);
    DirectoryWalk(const EntryReader& reader, std::stop_token stop, Options options);
    // The reader must outlive the walk.
    DirectoryWalk(const EntryReader&& reader, std::stop_token stop) = delete;
    DirectoryWalk(const EntryReader&& reader, std::stop_token stop, Options options) = delete;
    ~DirectoryWalk();
    DirectoryWalk(const DirectoryWalk&) = delete;
    DirectoryWalk& operator=(const DirectoryWalk&) = delete;

    // Walks below `root` (already known to be a folder with `rootIdentity`);
    // `rootPath` is the path as the caller spelled it, used to open it.
    Outcome walk(const std::string& rootPath, const PathSpellings& root, Identity rootIdentity, Visitor& visitor);

    // How many folders were open at most at one time during the last walk.
    std::size_t peakOpenFolders() const { return peakOpenFolders_; }

private:
    struct Frame;
    class Examiner;
    struct ExaminerWork {
        const char* name;
        Examination* examination;
    };
    class Prefetcher;
    struct AheadFolder;

    bool refill(std::size_t index, Visitor& visitor);
    void spell(const Frame& frame, std::size_t item);
    void releaseShallowestOpenFrame(Visitor& visitor);
    bool reopen(std::size_t index, Visitor& visitor);
    void closeFrame(Frame& frame);
    void closeAll();
    std::string_view standardizedPathOf(std::size_t index) const;
    void noteOpened();
    void readAhead(Frame& frame, Visitor& visitor);
    std::unique_ptr<Frame> enterReadAhead(Frame& frame, std::uint32_t position);

    const EntryReader& reader_;
    std::stop_token stop_;
    Options options_;
    std::unique_ptr<Examiner> examiner_;
    std::unique_ptr<Prefetcher> prefetcher_;
    std::vector<std::unique_ptr<Frame>> frames_;
    // The entries of the current batch to examine (kept for its room).
    std::vector<ExaminerWork> work_;
    std::string rootPath_;
    std::string standardized_;
    std::string resolved_;
    std::string_view resolvedSpelling_;
    std::size_t openFolders_ = 0;
    std::size_t peakOpenFolders_ = 0;
    std::size_t foldersReadAhead_ = 0;

public:
    // Folders whose listing was taken from a read-ahead during the last walk.
    std::size_t foldersReadAhead() const { return foldersReadAhead_; }
};

} // namespace duruzivoza
