#pragma once

#include <filesystem>

namespace duruzivoza {

// An exclusive advisory lock (flock) on a lock file, held until the object
// goes. Other processes that take the same lock wait for it; it is released
// by the kernel when the process ends, so a crash never leaves it behind.
class AdvisoryFileLock {
public:
    // Opens or creates the lock file and waits until the lock is ours.
    // Throws std::system_error with the failing call's errno.
    explicit AdvisoryFileLock(const std::filesystem::path& lockFile);

    enum class Waiting { wait, dontWait };
    // With `dontWait`, answers at once: isHeld() says whether the lock is
    // ours (false while another holder has it).
    AdvisoryFileLock(const std::filesystem::path& lockFile, Waiting waiting);

    bool isHeld() const { return descriptor_ >= 0; }
    ~AdvisoryFileLock();
    AdvisoryFileLock(const AdvisoryFileLock&) = delete;
    AdvisoryFileLock& operator=(const AdvisoryFileLock&) = delete;

private:
    int descriptor_ = -1;
};

} // namespace duruzivoza
