#include "Services/LiveReadings/LiveReadingProbe.h"

#include "Measurement/VolumeCapacity.h"
#include "Platform/KernelFile.h"
#include "Services/HostMemory/HostMemory.h"
#include "Services/LiveReadings/MachineSensors.h"
#include "Services/LiveReadings/NetworkCountersError.h"
#include "Services/LiveReadings/ProcessorTicksError.h"

#include <cerrno>
#include <memory>
#include <mutex>

namespace duruzivoza {

namespace {

// The open tables and what is known of each interface; shared by the copies
// of one probe and safe to use from any thread.
struct OpenSources {
    OpenSources(const std::filesystem::path& procRoot, const std::filesystem::path& sysFolder)
        : stat(procRoot / "stat", 4096), netDev(procRoot / "net" / "dev"), sysRoot(sysFolder) {}

    KernelFile stat;
    KernelFile netDev;
    std::filesystem::path sysRoot;
    std::mutex kindsMutex;
    std::map<std::string, NetworkCounters::InterfaceKind> kinds;

    NetworkCounters networkCounters() {
        auto reading = netDev.read();
        if (reading.error != 0) {
            throw NetworkCountersError::interfaceListFailed(reading.error);
        }
        auto rows = NetworkCounters::parseDeviceTable(reading.text);
        if (!rows) {
            throw NetworkCountersError::interfaceListFailed(EINVAL);
        }
        std::lock_guard lock(kindsMutex);
        // Forget interfaces that went away: a new one of the same name is
        // looked at afresh.
        std::map<std::string, NetworkCounters::InterfaceKind> present;
        for (const auto& [name, counters] : *rows) {
            auto known = kinds.find(name);
            present[name] = known != kinds.end() ? known->second : NetworkCounters::interfaceKind(sysRoot, name);
        }
        kinds = std::move(present);
        return NetworkCounters::counted(*rows, kinds);
    }
};

} // namespace

LiveReadingProbe LiveReadingProbe::system(const std::filesystem::path& procRoot, const std::filesystem::path& sysRoot,
                                          const std::filesystem::path& home, VolumeSource volumes) {
    auto sources = std::make_shared<OpenSources>(procRoot, sysRoot);
    LiveReadingProbe probe;
    probe.processorTicks = [sources] {
        auto reading = sources->stat.read();
        if (reading.error != 0) {
            throw ProcessorTicksError::hostStatisticsFailed(reading.error);
        }
        auto ticks = ProcessorTicks::parse(reading.text);
        if (!ticks) {
            throw ProcessorTicksError::hostStatisticsFailed(EINVAL);
        }
        return *ticks;
    };
    probe.memory = [procRoot] { return MemorySnapshot::current(procRoot); };
    probe.installedMemoryBytes = [procRoot] { return HostMemory::readTotalBytes(procRoot / "meminfo").value_or(0); };
    probe.networkCounters = [sources] { return sources->networkCounters(); };
    probe.disk = [home, volumes = std::move(volumes)] {
        DiskReading reading;
        reading.freeBytes = VolumeCapacity::availableBytes(home, volumes);
        reading.totalBytes = VolumeCapacity::totalBytes(home, volumes);
        return reading;
    };
    probe.graphics = [sysRoot] { return MachineSensors::graphicsLoad(sysRoot); };
    probe.battery = [sysRoot] { return MachineSensors::battery(sysRoot); };
    return probe;
}

} // namespace duruzivoza
