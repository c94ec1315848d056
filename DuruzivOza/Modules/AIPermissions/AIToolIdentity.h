#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace duruzivoza::AIToolIdentity {

// The AI tool a grant's client belongs to: the tool of the first known
// fragment (bundle identifier or path part) found in the client text, case
// and all; none for any other program.
std::optional<std::string> name(std::string_view client);

// The display text of a privacy service (the grant database's, or a resource
// of the desktop portal's permission store); an unknown service name as it is.
std::string serviceName(std::string_view service);

// Whether a path lies in a coding agent's scratch workspace in the temporary
// folder ("/private/tmp/claude-…" or "/tmp/claude-…").
bool isInsideAgentScratch(std::string_view path);

} // namespace duruzivoza::AIToolIdentity
