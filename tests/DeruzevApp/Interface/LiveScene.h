// The scene parts the program gives its windows, for tests that build the
// whole shell: the live timers, file reveal, autostart entry, problem report,
// onboarding and relaunch, as DeruzevApp/SceneComposition.cpp chooses them
// for the program.
#pragma once

#include "SceneComposition.h"

#include <memory>

namespace deruzev::test {

inline SceneParts liveScene() { return liveSceneParts(); }

} // namespace deruzev::test
