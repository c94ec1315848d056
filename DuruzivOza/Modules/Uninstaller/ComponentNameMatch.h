#pragma once

#include "Services/LinuxApplications/LinuxApplication.h"

#include <string_view>

namespace duruzivoza::ComponentNameMatch {

// Whether a system component named `name` (a kernel module's or an audio
// plug-in's name, without the extension of its kind) belongs to
// `application`: the application claims the name as an identifier (it equals
// one, or begins with one followed by a dot), or the name's leading words,
// taken together and normalised, equal one of the application's name tokens
// of at least three characters ("Surge XT Effects" gives "surge", "surgext"
// and "surgexteffects", which the token "surgext" meets). Words are split at
// blanks, "-", "_", "+" and ".". A name nothing in the application names never
// belongs to it, whoever else may be installed.
bool belongsTo(std::string_view name, const LinuxApplication& application);

} // namespace duruzivoza::ComponentNameMatch
