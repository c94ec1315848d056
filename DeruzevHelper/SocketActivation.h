#pragma once

#include <sys/types.h>

#include <optional>

namespace deruzev::helper::SocketActivation {

// The first descriptor the system manager hands over.
inline constexpr int firstDescriptor = 3;

// The listening socket handed over by socket activation: LISTEN_PID names
// this process and LISTEN_FDS is exactly 1, and descriptor 3 is a listening
// Unix stream socket. It is made close-on-exec and non-blocking. Absent
// otherwise. `listenPid` and `listenFds` are the two variables' values (null
// when unset).
std::optional<int> listener(const char* listenPid, const char* listenFds, pid_t self);

// The same from this process's environment; the two variables (and
// LISTEN_FDNAMES) are removed afterwards so nothing started later sees them.
std::optional<int> listenerFromEnvironment();

} // namespace deruzev::helper::SocketActivation
