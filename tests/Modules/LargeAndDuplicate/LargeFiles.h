#pragma once

#include "TestSupport/TemporaryFolder.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace duruzivoza::test {

// A file of `length` bytes whose contents depend on `seed` at its start,
// middle and end; the rest is a hole unless `dense`.
inline std::filesystem::path writeSized(const TemporaryFolder& folder, std::string_view relative, std::int64_t length,
                                        char seed = 'a', bool dense = true) {
    auto path = folder / relative;
    std::filesystem::create_directories(path.parent_path());
    int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (descriptor < 0) {
        return path;
    }
    if (dense) {
        std::string block(65536, seed);
        for (std::int64_t done = 0; done < length;) {
            auto count = static_cast<std::size_t>(std::min<std::int64_t>(length - done, 65536));
            if (::write(descriptor, block.data(), count) < 0) {
                break;
            }
            done += static_cast<std::int64_t>(count);
        }
    } else {
        if (::ftruncate(descriptor, length) != 0) {
            ::close(descriptor);
            return path;
        }
        if (length > 0 && ::pwrite(descriptor, &seed, 1, 0) < 0) {
            ::close(descriptor);
            return path;
        }
    }
    ::close(descriptor);
    return path;
}

} // namespace duruzivoza::test
