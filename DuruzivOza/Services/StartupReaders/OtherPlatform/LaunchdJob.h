#pragma once

#include "Model/StartupScope.h"
#include "Services/StartupReaders/StartupJob.h"
#include "Support/PropertyList.h"

#include <filesystem>
#include <string>
#include <variant>
#include <vector>

namespace duruzivoza {

// The other platform's job definition files: one property list per job.
struct LaunchdJob {
    // Reads one job file; the result carries the caller's domain. A file that
    // is no property list, or whose top level is no dictionary, is
    // `malformed`. Never throws.
    static std::variant<StartupJob, StartupJob::ParseFailure> read(const std::filesystem::path& url,
                                                                   StartupScope domain);

    // The two rules applied to a parsed top-level dictionary.
    static std::vector<std::string> commandFrom(const PropertyListValue& plist);
    static std::vector<StartupTrigger> triggersFrom(const PropertyListValue& plist);
};

} // namespace duruzivoza
