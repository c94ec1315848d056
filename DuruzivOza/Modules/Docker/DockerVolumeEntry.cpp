#include "Modules/Docker/DockerVolumeEntry.h"

#include "Modules/Docker/DockerNames.h"

namespace duruzivoza {

std::string DockerVolumeEntry::shortName() const { return isAnonymous ? DockerNames::prefix(name, 12) : name; }

} // namespace duruzivoza
