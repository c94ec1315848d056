#pragma once

#include <string>
#include <string_view>

namespace duruzivoza {

// Whether a program could be changed: by the current user for a startup
// job's program, by another user than its owner for an installed
// application's program.
enum class ProgramWritability { programFile, enclosingFolder, no, notChecked };

std::string_view rawValue(ProgramWritability writability);
bool isWritable(ProgramWritability writability);
// The wording of the current user's writability (startup jobs).
std::string label(ProgramWritability writability);

} // namespace duruzivoza
