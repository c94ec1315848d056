#include "Services/AITools/OfferingDates.h"

#include "Support/FileDates.h"

namespace duruzivoza {

OfferingDates OfferingDates::ofFiles() {
    return OfferingDates{[](const std::filesystem::path& path) { return FileDates::creationDate(path); },
                         [](const std::filesystem::path& path) { return FileDates::modificationDate(path); }};
}

} // namespace duruzivoza
