#include "Services/StartupReaders/StartupJob.h"

#include "Support/DurationText.h"
#include "Support/Localization.h"

namespace duruzivoza {

std::string StartupTrigger::label() const {
    switch (kind_) {
    case Kind::interval:
        return L("startup.trigger.interval", DurationText::interval(static_cast<double>(seconds_)));
    case Kind::atLoad:
        return L("startup.trigger.at_load");
    case Kind::keptAlive:
        return L("startup.trigger.kept_alive");
    case Kind::calendar:
        return L("startup.trigger.calendar");
    case Kind::watchedPaths:
        return L("startup.trigger.watched_paths");
    case Kind::socketsOrMachServices:
        return L("startup.trigger.on_request");
    case Kind::onDemand:
        return L("startup.trigger.on_demand");
    case Kind::atLogin:
        return L("startup.trigger.at_login");
    case Kind::atStartup:
        return L("startup.trigger.at_startup");
    }
    return L("startup.trigger.on_demand");
}

} // namespace duruzivoza
