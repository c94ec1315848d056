#pragma once

#include <cstdint>
#include <functional>
#include <optional>

namespace duruzivoza::ResponsibleProcess {

using Lookup = std::function<std::int32_t(std::int32_t)>;

// The system's query for the process held responsible for another one (for an
// application's auxiliary process, usually the application), resolved once.
// Linux holds no process responsible for another, so here it is absent and
// every process answers for itself.
const std::optional<Lookup>& lookup();

// The responsible pid of `pid`: the lookup's answer when there is a lookup and
// it names a pid of 1 or more; otherwise `pid` itself.
std::int32_t responsiblePID(std::int32_t pid);

} // namespace duruzivoza::ResponsibleProcess
