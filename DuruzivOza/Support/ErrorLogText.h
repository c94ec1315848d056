#pragma once

#include <exception>
#include <string>

namespace duruzivoza {

// The text of a caught error for the log, which is written in English whatever
// the interface language: what() of any exception (an engine error's stable
// identification, never its localized description), "unknown error" otherwise.
std::string describeForLog(const std::exception_ptr& error);

} // namespace duruzivoza
