#pragma once

namespace duruzivoza::ThreadPriority {

// Lowers the calling thread's processor priority to nice 10 (a thread at a
// higher nice value keeps it) and its I/O
// priority to best-effort level 7, so background walks give way to the
// user's work. Other threads of the process keep theirs. Answers whether
// both took effect; a refusal changes nothing else.
bool lowerForBackgroundWork();

} // namespace duruzivoza::ThreadPriority
