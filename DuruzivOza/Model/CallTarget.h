#pragma once

#include "Model/Precondition.h"
#include "Model/RemovalCall.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace duruzivoza {

// One entry of a row that stands for several calls: the call, what it
// removes (display text), the bytes it is expected to free, and the
// conditions tested for it (after the row's own) just before it is made.
struct CallTarget {
    RemovalCall call;
    std::string title{};
    std::optional<std::int64_t> estimatedBytes{};
    std::vector<Precondition> preconditions{};
    // False for a step that only prepares the row's removal (untagging one
    // of an image's several names): when it succeeds it leaves no record in
    // the removal log, the step that removes the thing itself does.
    bool isRecorded = true;
    // True for a step that goes only after the row's step before it went
    // through (the next of an image's names): when that one was skipped or
    // failed, this one is skipped as well.
    bool needsPreviousStep = false;

    friend bool operator==(const CallTarget&, const CallTarget&) = default;
};

} // namespace duruzivoza
