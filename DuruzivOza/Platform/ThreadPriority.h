#pragma once

namespace duruzivoza::ThreadPriority {

// Lowers the calling thread's processor priority to nice 10 (a thread at a
// higher nice value keeps it) and its I/O
// priority to best-effort level 7, so background walks give way to the
// user's work. Other threads of the process keep theirs. Answers whether
// both took effect; a refusal changes nothing else.
bool lowerForBackgroundWork();

// The calling thread's id, as the calls below name a thread.
int currentThread();

// Gives a thread of this process back the I/O priority that follows from its
// nice value (no class of its own), as it had before lowerForBackgroundWork.
// Its nice value stays. Answers whether it took effect.
bool restoreNormalIO(int thread);

// The calling thread's I/O priority as the kernel encodes it (class and
// level), and setting it; helpers that work for another thread take on its
// I/O priority while they do.
int ioPriority();
bool setIOPriority(int priority);

} // namespace duruzivoza::ThreadPriority
