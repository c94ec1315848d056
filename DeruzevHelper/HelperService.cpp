#include "DeruzevHelper/HelperService.h"

#include "DeruzevHelper/HelperLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace deruzev::helper {

PurgeCalls PurgeCalls::live() {
    PurgeCalls calls;
    calls.sync = [] { ::sync(); };
    calls.openForWriting = [](const std::filesystem::path& path) {
        int descriptor = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
        return descriptor < 0 ? Result{-1, errno} : Result{descriptor, 0};
    };
    calls.write = [](int descriptor, const char* bytes, std::size_t length) {
        ssize_t count = 0;
        do {
            count = ::write(descriptor, bytes, length);
        } while (count < 0 && errno == EINTR);
        return count < 0 ? Result{-1, errno} : Result{static_cast<long>(count), 0};
    };
    calls.close = [](int descriptor) { ::close(descriptor); };
    return calls;
}

HelperService::HelperService(PurgeCalls calls, std::filesystem::path dropCaches)
    : calls_(std::move(calls)), dropCaches_(std::move(dropCaches)) {}

std::int32_t HelperService::purgeMemory() const {
    calls_.sync();
    auto opened = calls_.openForWriting(dropCaches_);
    if (opened.value < 0) {
        int error = opened.errnoValue == 0 ? EIO : opened.errnoValue;
        if (error == ENOENT || error == ENOTDIR) {
            HelperLog::error(std::string("purge could not start: ") + HelperLog::errorText(error));
            return -1;
        }
        return error;
    }
    int descriptor = static_cast<int>(opened.value);
    auto written = calls_.write(descriptor, "1", 1);
    calls_.close(descriptor);
    if (written.value < 0) {
        return written.errnoValue == 0 ? EIO : written.errnoValue;
    }
    if (written.value != 1) {
        return EIO;
    }
    return 0;
}

} // namespace deruzev::helper
