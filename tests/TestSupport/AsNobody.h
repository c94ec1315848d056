#pragma once

#include <functional>
#include <optional>
#include <string>

namespace duruzivoza::test {

// Runs `work` in a forked child that has dropped to uid and gid 65534 (tests
// run as root, and root is denied nothing) and answers the text it returned.
// Absent when the child could not drop its rights; the caller then skips.
std::optional<std::string> runAsNobody(const std::function<std::string()>& work);

} // namespace duruzivoza::test
