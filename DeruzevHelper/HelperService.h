#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>

namespace deruzev::helper {

// The system calls of one purge, behind a seam so that tests never touch
// the real page cache.
struct PurgeCalls {
    struct Result {
        long value = -1;    // a descriptor or a byte count; negative on failure
        int errnoValue = 0; // set when value is negative
    };
    std::function<void()> sync;
    std::function<Result(const std::filesystem::path&)> openForWriting;
    std::function<Result(int descriptor, const char* bytes, std::size_t length)> write;
    std::function<void(int descriptor)> close;

    static PurgeCalls live();
};

// The helper's one operation: flush dirty data to disk, then empty the page
// cache by writing "1" to the kernel's drop_caches control (dentries and
// inodes stay). The answer is the purge's status: 0 when the control took the
// value; -1 when the control does not exist (nothing could start; logged);
// otherwise the error number of the failed open or write, EIO for a short
// write.
class HelperService {
public:
    explicit HelperService(PurgeCalls calls = PurgeCalls::live(),
                           std::filesystem::path dropCaches = "/proc/sys/vm/drop_caches");

    std::int32_t purgeMemory() const;

private:
    PurgeCalls calls_;
    std::filesystem::path dropCaches_;
};

} // namespace deruzev::helper
