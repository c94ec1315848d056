#pragma once

#include "Removal/RemovalReaders.h"
#include "Removal/RemovalRunner.h"
#include "Removal/Remover.h"
#include "Support/Clock.h"

#include <utility>

namespace duruzivoza::test {

// A remover's parts over the files themselves: the entries' own facts and the
// system clock, and nothing else (no measurement, no Trash, no deletion).
inline RemoverParts fileRemoverParts() {
    RemoverParts parts;
    parts.facts = RemovalReaders::liveFacts();
    parts.now = systemClock();
    return parts;
}

// A run's parts over the files themselves: the entries' own facts, and a
// remover over fileRemoverParts(); no process readers.
inline RemovalRunnerParts fileRemovalRunnerParts() {
    RemovalRunnerParts parts;
    parts.remover = Remover(fileRemoverParts());
    parts.facts = RemovalReaders::liveFacts();
    return parts;
}

} // namespace duruzivoza::test
