#pragma once

#include "Store/Watch/MachineNotice.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace deruzev {

// Where the background watch's notices go. Every operation is called on the
// main thread, returns at once and calls its completion there later (or at
// once); none ever fails for its caller.
class WatchNotifying {
public:
    using Completion = std::function<void()>;

    virtual ~WatchNotifying() = default;

    // Reclaimable space grew: a notice that replaces no other.
    virtual void say(std::int64_t reclaimableBytes, Completion done) = 0;
    // A shortage notice; it replaces the last one of its kind.
    virtual void post(const MachineNotice& notice, Completion done) = 0;
    virtual void requestPermission(std::function<void(bool)> done) = 0;
    // Nothing when it cannot be told.
    virtual void isPermitted(std::function<void(std::optional<bool>)> done) = 0;
};

} // namespace deruzev
