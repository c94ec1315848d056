#pragma once

#include "Interface/Window/SceneParts.h"

namespace deruzev {

// The live parts the windows, screens and widgets take of this desktop,
// chosen here once for the program (main.cpp) and for the tests that build
// the whole shell.
SceneParts liveSceneParts();

} // namespace deruzev
