#include "Modules/DevServers/ProcessAdoption.h"

#include "Platform/PidNamespace.h"
#include "Support/ExecutablePath.h"

#include <algorithm>

namespace duruzivoza {

ProcessAdoption::ProcessAdoption(ProcessList processes)
    : procRoot_(processes.procRoot()), processes_(std::move(processes)) {}

bool ProcessAdoption::isAdoptedBy(std::int32_t parentPID) const {
    if (parentPID == 1) {
        return true;
    }
    if (parentPID <= 0) {
        return false;
    }
    {
        std::lock_guard lock(mutex_);
        if (auto found = known_.find(parentPID); found != known_.end()) {
            return found->second;
        }
    }
    bool adopter = readAdopter(parentPID);
    std::lock_guard lock(mutex_);
    known_.emplace(parentPID, adopter);
    return adopter;
}

AdoptionTest ProcessAdoption::test() const {
    return [this](std::int32_t parentPID) { return isAdoptedBy(parentPID); };
}

bool ProcessAdoption::readAdopter(std::int32_t parentPID) const {
    if (PidNamespace::isNamespaceInit(procRoot_, parentPID).value_or(false)) {
        return true;
    }
    if (ExecutablePath::lastComponent(processes_.resolvePath(parentPID)) != "systemd") {
        return false;
    }
    auto arguments = processes_.launch(parentPID).arguments;
    return std::find(arguments.begin() + (arguments.empty() ? 0 : 1), arguments.end(), "--user") != arguments.end();
}

} // namespace duruzivoza
