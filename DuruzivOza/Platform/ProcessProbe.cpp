#include "Platform/ProcessProbe.h"

#include <signal.h>
#include <unistd.h>

namespace duruzivoza {
namespace {

class LiveProcessProbe final : public ProcessProbe {
public:
    bool canSignal(std::int32_t pid) const override { return pid > 0 && ::kill(pid, 0) == 0; }

    long clockTicksPerSecond() const override {
        static const long ticks = [] {
            long value = ::sysconf(_SC_CLK_TCK);
            return value > 0 ? value : 100L;
        }();
        return ticks;
    }

    std::uint32_t userID() const override { return static_cast<std::uint32_t>(::getuid()); }

    long pageSize() const override {
        static const long size = [] {
            long value = ::sysconf(_SC_PAGESIZE);
            return value > 0 ? value : 4096L;
        }();
        return size;
    }
};

} // namespace

long ProcessProbe::processorCount() const {
    static const long count = [] {
        long value = ::sysconf(_SC_NPROCESSORS_CONF);
        return value > 0 ? value : 1L;
    }();
    return count;
}

std::shared_ptr<const ProcessProbe> ProcessProbe::live() {
    static const auto probe = std::make_shared<const LiveProcessProbe>();
    return probe;
}

} // namespace duruzivoza
