/*
 * Checks how processes are tied to the desktop session, either by name or by being an ancestor of
 * this program. The ancestors are gathered first by following parent pids through a snapshot;
 * roleOf then combines that set with the role found from the name. The processes are made up, so
 * no running desktop is needed.
 */
#include "Modules/Memory/DesktopSession.h"

#include <gtest/gtest.h>

using namespace duruzivoza;
using Role = DesktopSession::Role;

namespace {

// Adding the pid to 5000 gives every process its own value in that field.
RunningProcess sessionProcess(std::int32_t pid, std::string name, std::int32_t parent) {
    return RunningProcess(pid, name, "/usr/bin/" + name, 1000, static_cast<std::uint64_t>(5000 + pid), true, false,
                          parent, std::nullopt);
}

} // namespace

// The whole name must match, including case: "Xorg" is a display but "xorg" is nothing, and
// "openbox-helper" does not count as openbox.
TEST(DesktopSession, NewUserListKnowsTheSessionsProcessesByName) {
    struct Case {
        const char* name;
        std::optional<Role> role;
    };
    for (const auto& c : std::vector<Case>{{"Xorg", Role::display},
                                           {"Xwayland", Role::display},
                                           {"gnome-shell", Role::display},
                                           {"openbox", Role::windowManager},
                                           {"xfwm4", Role::windowManager},
                                           {"trayer", Role::panel},
                                           {"xfce4-panel", Role::panel},
                                           {"plasmashell", Role::panel},
                                           {"xfce4-session", Role::sessionManager},
                                           {"gnome-session-binary", Role::sessionManager},
                                           {"firefox-esr", std::nullopt},
                                           {"xorg", std::nullopt},
                                           {"openbox-helper", std::nullopt},
                                           {"", std::nullopt}}) {
        EXPECT_EQ(DesktopSession::roleOfName(c.name), c.role) << c.name;
    }
}

TEST(DesktopSession, NewUserListMarksThisProgramsAncestorsUpToButNotIncludingInit) {
    // init (1) → session (10) → terminal (20) → shell (30) → this program (40) → a child (50)
    const std::vector<RunningProcess> processes{
        sessionProcess(1, "systemd", 0),    sessionProcess(10, "xfce4-session", 1), sessionProcess(20, "xterm", 10),
        sessionProcess(30, "bash", 20),     sessionProcess(40, "deruzev", 30),      sessionProcess(50, "helper", 40),
        sessionProcess(60, "unrelated", 1), sessionProcess(70, "loop-a", 71),       sessionProcess(71, "loop-b", 70),
    };
    // The walk from 40 goes to 30, 20 and 10 and stops at 1. Neither the starting process nor init
    // is in the set.
    EXPECT_EQ(DesktopSession::ancestors(processes, 40), (std::set<std::int32_t>{10, 20, 30}));
    EXPECT_TRUE(DesktopSession::ancestors(processes, 1).empty());
    EXPECT_TRUE(DesktopSession::ancestors(processes, 999).empty()) << "a pid not in the snapshot";
    // 70 and 71 are each other's parent. The walk ends when it comes back to 70; without that stop
    // it would never finish.
    EXPECT_EQ(DesktopSession::ancestors(processes, 70), (std::set<std::int32_t>{71})) << "a loop ends the walk";

    const auto ancestors = DesktopSession::ancestors(processes, 40);
    // xfce4-session is both a known name and an ancestor, so the order of the two checks decides.
    EXPECT_EQ(DesktopSession::roleOf(processes[1], ancestors), Role::sessionManager) << "its name wins";
    EXPECT_EQ(DesktopSession::roleOf(processes[2], ancestors), Role::ancestor);
    EXPECT_EQ(DesktopSession::roleOf(processes[3], ancestors), Role::ancestor);
    EXPECT_EQ(DesktopSession::roleOf(processes[5], ancestors), std::nullopt) << "a child is no ancestor";
    EXPECT_EQ(DesktopSession::roleOf(processes[6], ancestors), std::nullopt);
    // A group takes the role of a member that has one, even when the first member has none. An
    // empty group has no role.
    EXPECT_EQ(DesktopSession::roleOf(std::vector<RunningProcess>{processes[6], processes[3]}, ancestors),
              Role::ancestor);
    EXPECT_EQ(DesktopSession::roleOf(std::vector<RunningProcess>{}, ancestors), std::nullopt);
}
