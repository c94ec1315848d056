#pragma once

#include "Services/LinuxApplications/LinuxApplication.h"

#include <string_view>

namespace duruzivoza::ComponentNameMatch {

// Whether a system component named `name` (a kernel module's or an audio
// plug-in's name, without the extension of its kind) belongs to
// `application`: the application claims the name as an identifier (it equals
// one, or begins with one followed by a dot), or the name, or its leading
// words taken together, normalised, equal one of the names the application
// goes by as a whole: its package's name, its program's file name, or its
// full name when that has more than one word ("Surge XT Effects" gives
// "surge", "surgext" and "surgexteffects", which "Surge XT" meets). One word
// of its name alone names nothing: "Studio Reverb" is not OBS Studio's
// (com.obsproject.Studio), "Music-Box-Synth" not GNOME Music's. Words are
// split at blanks, "-", "_", "+" and "."; a name of fewer than three letters
// and numbers names nothing. A name nothing in the application names never
// belongs to it, whoever else may be installed.
bool belongsTo(std::string_view name, const LinuxApplication& application);

// Whether another installed application may answer for the component too:
// it claims the name, letters compared without case, or the name's leading
// words equal one of its name tokens of three characters or more. Wider than
// belongsTo on purpose: a component two applications could be named by stays
// with neither.
bool namedBy(std::string_view name, const LinuxApplication& other);

} // namespace duruzivoza::ComponentNameMatch
