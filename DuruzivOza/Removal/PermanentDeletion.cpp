#include "Removal/PermanentDeletion.h"

#include "Platform/PlainPath.h"
#include "Removal/VerifiedEntry.h"
#include "Support/SaturatingSum.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <utility>

namespace duruzivoza {
namespace {

namespace fs = std::filesystem;

constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK;

bool onOtherMount(const EntryStatus& entry, const EntryStatus& root) { return onAnotherMount(entry, root); }

void addTo(std::int64_t& total, std::int64_t bytes) {
    if (bytes > 0) {
        total = saturatingAdd(total, bytes);
    }
}

struct Frame {
    ScopedDescriptor descriptor;
    EntryStatus identity;
    std::string name; // its name in the folder above
    fs::path path;
    std::vector<std::string> names;
    std::size_t next = 0;
    // Something below could not be removed, so this folder cannot be either.
    bool incomplete = false;
};

class Deletion {
public:
    Deletion(const FileSystemCalls& calls, std::size_t openFolderLimit, DeletionReport& report)
        : calls_(calls), openFolderLimit_(std::max<std::size_t>(openFolderLimit, 2)), report_(report) {}

    void leave(const fs::path& path, LeftEntry::Reason reason, int errnoValue = 0) {
        ++report_.leftCount;
        if (report_.left.size() < PermanentDeletion::keptLeftEntries) {
            report_.left.push_back({path, reason, errnoValue});
        }
    }

    // Removes a folder's whole tree and the folder itself from `parent`.
    // Answers whether the folder is gone.
    bool removeFolder(int parent, const std::string& name, const fs::path& path, const EntryStatus& expected) {
        root_ = expected;
        std::vector<Frame> stack;
        std::set<std::pair<std::uint64_t, std::uint64_t>> ancestors;
        {
            bool unlinked = false;
            auto frame = open(parent, name, path, expected, &unlinked);
            if (!frame) {
                if (unlinked) {
                    return true;
                }
                if (report_.leftCount == 0) {
                    leave(path, LeftEntry::Reason::failed, ENOENT);
                }
                return false;
            }
            ancestors.insert({expected.device, expected.inode});
            stack.push_back(std::move(*frame));
        }

        while (!stack.empty()) {
            Frame& top = stack.back();
            if (top.next < top.names.size()) {
                const std::string entry = top.names[top.next++];
                const fs::path entryPath = top.path / entry;
                EntryStatus status;
                int result = calls_.statAt(top.descriptor.get(), entry.c_str(), status);
                if (result == -ENOENT) {
                    continue; // gone already
                }
                if (result != 0) {
                    leave(entryPath, LeftEntry::Reason::failed, -result);
                    top.incomplete = true;
                    continue;
                }
                if (!status.isDirectory()) {
                    if (!unlinkEntry(top.descriptor.get(), entry, entryPath, &status)) {
                        top.incomplete = true;
                    }
                    continue;
                }
                if (onOtherMount(status, root_) || ancestors.contains({status.device, status.inode})) {
                    leave(entryPath, LeftEntry::Reason::otherFileSystem);
                    top.incomplete = true;
                    continue;
                }
                auto child = open(top.descriptor.get(), entry, entryPath, status);
                if (!child) {
                    top.incomplete = top.incomplete || stillThere(top.descriptor.get(), entry);
                    continue;
                }
                ancestors.insert({status.device, status.inode});
                stack.push_back(std::move(*child));
                closeShallowFolders(stack);
                continue;
            }

            // Every entry of the folder has been dealt with: remove it.
            Frame done = std::move(stack.back());
            stack.pop_back();
            ancestors.erase({done.identity.device, done.identity.inode});
            if (stack.empty()) {
                done.descriptor.reset();
                int result = calls_.unlinkAt(parent, name.c_str(), AT_REMOVEDIR);
                if (result == 0) {
                    count(done.identity);
                    return true;
                }
                if (!done.incomplete) {
                    leave(done.path, LeftEntry::Reason::failed, -result);
                }
                return false;
            }
            Frame& above = stack.back();
            if (!above.descriptor.isOpen() && !reopen(above, done)) {
                // The tree moved under our feet: stop here rather than act on
                // a folder that may be another one.
                leave(above.path, LeftEntry::Reason::changedDuringRemoval);
                return false;
            }
            done.descriptor.reset();
            int result = calls_.unlinkAt(above.descriptor.get(), done.name.c_str(), AT_REMOVEDIR);
            if (result == 0) {
                ++report_.removedBelow;
                count(done.identity);
            }
            if (result != 0 && result != -ENOENT) {
                if (!done.incomplete) {
                    leave(done.path, LeftEntry::Reason::failed, -result);
                }
                above.incomplete = true;
            } else if (done.incomplete) {
                above.incomplete = true;
            }
        }
        return false;
    }

    // Unlinks a non-folder entry as itself. Answers whether it is gone.
    bool unlinkEntry(int folder, const std::string& name, const fs::path& path, const EntryStatus* status = nullptr) {
        int result = calls_.unlinkAt(folder, name.c_str(), 0);
        if (result == 0) {
            ++report_.removedBelow;
            if (status != nullptr) {
                count(*status);
            }
        }
        if (result == 0 || result == -ENOENT) {
            return true;
        }
        leave(path, result == -EISDIR ? LeftEntry::Reason::changedDuringRemoval : LeftEntry::Reason::failed, -result);
        return false;
    }

    // Adds what a removed entry held to the report, as the measurement
    // counts it: a folder its own blocks, a file when its last link went.
    void count(const EntryStatus& status) {
        if (status.isDirectory()) {
            addTo(report_.removedAllocatedBytes, status.allocatedBytes);
            return;
        }
        if (status.linkCount > 1) {
            return;
        }
        addTo(report_.removedLogicalBytes, status.size);
        addTo(report_.removedAllocatedBytes, status.allocatedBytes);
    }

private:
    // Opens and lists a folder, checking that it is the one examined. When it
    // is no folder any more (it became a link or a file) it is unlinked as
    // itself. Failures are reported; absent means nothing to descend into.
    std::optional<Frame> open(int parent, const std::string& name, const fs::path& path, const EntryStatus& expected,
                              bool* unlinked = nullptr) {
        ScopedDescriptor descriptor(calls_, calls_.openAt(parent, name.c_str(), folderFlags));
        if (!descriptor.isOpen()) {
            int error = -descriptor.get();
            if (error == ENOENT) {
                return std::nullopt;
            }
            EntryStatus now;
            if ((error == ELOOP || error == ENOTDIR) && calls_.statAt(parent, name.c_str(), now) == 0 &&
                !now.isDirectory()) {
                bool gone = unlinkEntry(parent, name, path);
                if (unlinked != nullptr) {
                    *unlinked = gone;
                }
                return std::nullopt;
            }
            leave(path, LeftEntry::Reason::failed, error);
            return std::nullopt;
        }
        EntryStatus opened;
        if (int result = calls_.statAt(descriptor.get(), "", opened); result != 0) {
            leave(path, LeftEntry::Reason::failed, -result);
            return std::nullopt;
        }
        if (!opened.sameObject(expected)) {
            leave(path, LeftEntry::Reason::changedDuringRemoval);
            return std::nullopt;
        }
        Frame frame{std::move(descriptor), opened, name, path, {}, 0, false};
        if (int result = calls_.listNames(frame.descriptor.get(), frame.names); result != 0) {
            leave(path, LeftEntry::Reason::failed, -result);
            frame.names.clear();
            frame.incomplete = true;
        }
        return frame;
    }

    // After a failed open: whether the entry is still there (and so keeps its
    // folder from being removed).
    bool stillThere(int parent, const std::string& name) {
        EntryStatus status;
        return calls_.statAt(parent, name.c_str(), status) != -ENOENT;
    }

    // Keeps at most the limit of folders open, closing the shallowest ones;
    // the deepest (the one being listed) always stays open.
    void closeShallowFolders(std::vector<Frame>& stack) {
        std::size_t open = 0;
        for (const auto& frame : stack) {
            open += frame.descriptor.isOpen() ? 1 : 0;
        }
        for (std::size_t i = 0; open > openFolderLimit_ && i + 1 < stack.size(); ++i) {
            if (stack[i].descriptor.isOpen()) {
                stack[i].descriptor.reset();
                --open;
            }
        }
    }

    // Opens a closed folder again through ".." of its child, and accepts it
    // only when it is the same folder as before.
    bool reopen(Frame& folder, const Frame& child) {
        ScopedDescriptor descriptor(calls_, calls_.openAt(child.descriptor.get(), "..", folderFlags));
        if (!descriptor.isOpen()) {
            return false;
        }
        EntryStatus status;
        if (calls_.statAt(descriptor.get(), "", status) != 0 || !status.sameObject(folder.identity)) {
            return false;
        }
        folder.descriptor = std::move(descriptor);
        return true;
    }

    const FileSystemCalls& calls_;
    std::size_t openFolderLimit_;
    DeletionReport& report_;
    EntryStatus root_;
};

} // namespace

PermanentDeletion::PermanentDeletion(std::shared_ptr<const FileSystemCalls> calls, std::size_t openFolderLimit)
    : calls_(calls ? std::move(calls) : FileSystemCalls::shared()), openFolderLimit_(openFolderLimit) {}

DeletionReport PermanentDeletion::remove(const fs::path& path) const {
    DeletionReport report;
    Deletion deletion(*calls_, openFolderLimit_, report);

    const auto plain = PlainPath::of(path, PlainPath::Root::refused);
    if (!plain) {
        deletion.leave(path, LeftEntry::Reason::failed, EINVAL);
        return report;
    }
    const fs::path& item = *plain;
    const std::string name = item.filename().native();

    ScopedDescriptor parent(*calls_,
                            calls_->openAt(AT_FDCWD, item.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK));
    if (!parent.isOpen()) {
        deletion.leave(item, LeftEntry::Reason::failed, -parent.get());
        return report;
    }
    EntryStatus status;
    if (int result = calls_->statAt(parent.get(), name.c_str(), status); result != 0) {
        deletion.leave(item, LeftEntry::Reason::failed, -result);
        return report;
    }
    EntryStatus parentStatus;
    if (int result = calls_->statAt(parent.get(), "", parentStatus); result != 0) {
        deletion.leave(item, LeftEntry::Reason::failed, -result);
        return report;
    }
    return removeAt(parent.get(), name, status, parentStatus, item);
}

DeletionReport PermanentDeletion::removeAt(int parent, const std::string& name, const EntryStatus& status,
                                           const EntryStatus& parentStatus, const fs::path& item) const {
    DeletionReport report;
    Deletion deletion(*calls_, openFolderLimit_, report);
    if (!PlainPath::isEntryName(name)) {
        deletion.leave(item, LeftEntry::Reason::failed, EINVAL);
        return report;
    }
    if (!status.isDirectory()) {
        // A file, a link (removed as the link), a FIFO, a socket or a device
        // node: never opened.
        int result = calls_->unlinkAt(parent, name.c_str(), 0);
        if (result == 0) {
            report.removed = true;
            deletion.count(status);
        } else {
            deletion.leave(
                item, result == -EISDIR ? LeftEntry::Reason::changedDuringRemoval : LeftEntry::Reason::failed, -result);
        }
        return report;
    }
    // A folder on which another file system is mounted is left alone as a
    // whole: emptying it would empty that file system.
    if (onOtherMount(status, parentStatus)) {
        deletion.leave(item, LeftEntry::Reason::otherFileSystem);
        return report;
    }
    report.removed = deletion.removeFolder(parent, name, item, status);
    return report;
}

} // namespace duruzivoza
