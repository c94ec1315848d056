#pragma once

#include "Model/DockerCall.h"

namespace duruzivoza {

// Where an engine call goes in a removal run: containers first (they hold
// images and volumes), then images, then volumes, then the build-cache prune;
// anything else last. Read from the call's path prefix.
//   "/containers/" 0, "/images/" 1, "/volumes/" 2, "/build/prune" 3, else 4.
int dockerCallOrder(const DockerCall& call);

} // namespace duruzivoza
