#include "Services/Processes/ProcessListError.h"

#include "Support/Localization.h"

namespace duruzivoza {

std::string ProcessListError::description() const { return L("error.process_list", errorNumber_); }

} // namespace duruzivoza
