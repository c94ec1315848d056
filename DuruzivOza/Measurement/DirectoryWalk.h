#pragma once

#include "Measurement/EntryReader.h"
#include "Measurement/PathSpellings.h"

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace duruzivoza {

// A depth-first walk below one folder, built on openat/fdopendir so that every
// place that cannot be listed is reported with its errno.
//
// - Symbolic links are never followed: a link is reported as an entry and
//   never listed.
// - A folder is reported before its contents; its contents are listed only
//   when the visitor asks for it.
// - A folder whose (device, inode) equals one of the folders being listed
//   above it is not listed again (reported as ELOOP): no cycle runs forever.
// - The stop token is tested before each entry.
// - At most `openFolderLimit` folders are held open at once; on deeper trees
//   the shallowest open folders have their remaining entries read into memory
//   and are closed, and are reopened (checked by their identity) when the walk
//   comes back to them.
// - Each entry's two path spellings (see PathSpellings) are derived from its
//   folder's: only entries that are symbolic links cost a resolution.
class DirectoryWalk {
public:
    struct Identity {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        bool operator==(const Identity&) const = default;
    };

    struct Entry {
        int directory;             // the open folder that lists the entry
        const char* name;          // its name in that folder
        unsigned char type;        // DT_* from the listing (DT_UNKNOWN when the file system did not say)
        PathSpellingsView spellings;
    };

    class Visitor {
    public:
        virtual ~Visitor() = default;
        // Called for every entry below the root, in listing order. Answers
        // whether the entry (a folder) is to be listed as well.
        virtual bool visit(const Entry& entry) = 0;
        // A folder (the root included) could not be opened or listed.
        virtual void listingFailed(std::string_view path, int errnoValue) = 0;
    };

    enum class Outcome { finished, stopped };

    static constexpr std::size_t defaultOpenFolderLimit = 48;

    DirectoryWalk(const EntryReader& reader, std::stop_token stop,
                  std::size_t openFolderLimit = defaultOpenFolderLimit);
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

    void releaseShallowestOpenFrame(Visitor& visitor);
    bool reopen(std::size_t index, Visitor& visitor);
    void closeFrame(Frame& frame);
    void closeAll();
    std::string_view standardizedPathOf(std::size_t index) const;
    void noteOpened();

    const EntryReader& reader_;
    std::stop_token stop_;
    std::size_t openFolderLimit_;
    std::vector<Frame> frames_;
    std::string rootPath_;
    std::string standardized_;
    std::string resolved_;
    std::string linkResolved_;
    std::size_t openFolders_ = 0;
    std::size_t peakOpenFolders_ = 0;
};

} // namespace duruzivoza
