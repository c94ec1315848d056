#pragma once

#include "Model/RunningProcess.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

namespace duruzivoza {

// The processes the user's graphical session stands on. Ending one of them
// takes more than its own windows with it, so the memory tab marks them and
// asks before ending one, naming what would go.
class DesktopSession {
public:
    enum class Role {
        // The X server or the compositor that draws every window.
        display,
        windowManager,
        // A panel, dock or tray host.
        panel,
        sessionManager,
        // A process this program was started from (a terminal, a shell, a
        // launcher): ending it may end this program too.
        ancestor,
    };

    // The role a program name plays in a desktop session, if any. Known
    // names of display servers, compositors, window managers, panels and
    // tray hosts, and session managers; compared exactly.
    static std::optional<Role> roleOfName(std::string_view name);

    // The pids of `pid`'s ancestors in a snapshot, nearest first: its parent,
    // the parent's parent, and so on, up to but not including pid 1 and
    // the kernel's (pid 0). A loop in the parent links ends the walk.
    static std::set<std::int32_t> ancestors(const std::vector<RunningProcess>& processes, std::int32_t pid);

    // The role of one process: its name's role, else `ancestor` when it is
    // one of `ancestors`.
    static std::optional<Role> roleOf(const RunningProcess& process, const std::set<std::int32_t>& ancestors);

    // The role of a group of processes: the first member's role that has
    // one, in member order.
    static std::optional<Role> roleOf(const std::vector<RunningProcess>& members,
                                      const std::set<std::int32_t>& ancestors);
};

} // namespace duruzivoza
