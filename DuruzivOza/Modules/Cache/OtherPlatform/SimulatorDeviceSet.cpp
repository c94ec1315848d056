#include "Modules/Cache/OtherPlatform/SimulatorDeviceSet.h"

#include "Support/Localization.h"

namespace duruzivoza {

SimulatorDeviceSet SimulatorDeviceSet::default_() { return {"default", L("simulator.set.default"), std::nullopt}; }

SimulatorDeviceSet SimulatorDeviceSet::previews(const std::filesystem::path& userDataDirectory) {
    return {"previews", L("simulator.set.previews"), userDataDirectory / "Previews/Simulator Devices"};
}

SimulatorDeviceSet SimulatorDeviceSet::interfaceBuilder(const std::filesystem::path& userDataDirectory) {
    return {"ib-support", L("simulator.set.ib"), userDataDirectory / "IB Support/Simulator Devices"};
}

} // namespace duruzivoza
