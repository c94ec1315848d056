#include "Services/LiveReadings/ProcessorTicks.h"

#include "Platform/KernelFile.h"
#include "Services/LiveReadings/ProcessorTicksError.h"
#include "Support/Localization.h"

#include <cerrno>
#include <charconv>

namespace duruzivoza {

std::string ProcessorTicksError::description() const { return L("error.processor.statistics", code_); }

std::optional<double> ProcessorTicks::busyFraction(const ProcessorTicks& previous) const {
    if (busy < previous.busy || idle < previous.idle) {
        return std::nullopt;
    }
    std::uint64_t db = busy - previous.busy;
    std::uint64_t di = idle - previous.idle;
    if (db + di == 0) {
        return std::nullopt;
    }
    return static_cast<double>(db) / (static_cast<double>(db) + static_cast<double>(di));
}

std::optional<ProcessorTicks> ProcessorTicks::parse(std::string_view text) {
    // The first line sums all processors: "cpu  user nice system idle iowait
    // irq softirq steal guest guest_nice". Older kernels stop after idle.
    auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.substr(0, 4) != "cpu ") {
        return std::nullopt;
    }
    std::uint64_t fields[8] = {};
    std::size_t count = 0;
    std::size_t position = 4;
    while (count < 8) {
        while (position < line.size() && line[position] == ' ') {
            ++position;
        }
        if (position >= line.size()) {
            break;
        }
        std::uint64_t value = 0;
        auto [next, error] = std::from_chars(line.data() + position, line.data() + line.size(), value);
        if (error != std::errc() || (next != line.data() + line.size() && *next != ' ')) {
            return std::nullopt;
        }
        fields[count++] = value;
        position = static_cast<std::size_t>(next - line.data());
    }
    if (count < 4) {
        return std::nullopt;
    }
    // user, nice, system, idle, iowait, irq, softirq, steal; guest time is
    // already counted in user and nice. Sums wrap like the counters would.
    ProcessorTicks ticks;
    ticks.busy = fields[0] + fields[1] + fields[2] + fields[5] + fields[6] + fields[7];
    ticks.idle = fields[3] + fields[4];
    return ticks;
}

ProcessorTicks ProcessorTicks::current(const std::filesystem::path& procRoot) {
    auto reading = KernelFile::readOnce(procRoot / "stat", 4096);
    if (reading.error != 0) {
        throw ProcessorTicksError::hostStatisticsFailed(reading.error);
    }
    auto ticks = parse(reading.text);
    if (!ticks) {
        throw ProcessorTicksError::hostStatisticsFailed(EINVAL);
    }
    return *ticks;
}

} // namespace duruzivoza
