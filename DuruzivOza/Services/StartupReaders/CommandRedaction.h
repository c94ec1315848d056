#pragma once

#include <set>
#include <string>
#include <vector>

namespace duruzivoza::CommandRedaction {

// The 18 option names whose value is usually a password, key or token.
// Exact, case-sensitive.
const std::set<std::string, std::less<>>& secretFlags();

// The arguments with every secret value replaced by `placeholder`: the
// argument after a listed option (whatever it is), or the part after "=" of
// "--option=value". As many elements as given.
std::vector<std::string> redacted(const std::vector<std::string>& arguments, const std::string& placeholder);

// `redacted` with the text of "startup.runs.redacted", joined with spaces.
std::string display(const std::vector<std::string>& arguments);

} // namespace duruzivoza::CommandRedaction
