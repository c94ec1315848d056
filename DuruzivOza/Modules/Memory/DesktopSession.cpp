/*
 * Decides whether a process plays a part in the desktop session, either because its name is a
 * known one or because it stands above a given process in the parent chain. A caller computes the
 * set of ancestors once from a process list and passes it to roleOf(), for a single process or for
 * a group. The name is tried before the ancestry, and an absent role means that neither applied.
 * The functions work only on the data passed in and do not query the system.
 */
#include "Modules/Memory/DesktopSession.h"

#include <algorithm>
#include <array>
#include <unordered_map>

namespace duruzivoza {

std::optional<DesktopSession::Role> DesktopSession::roleOfName(std::string_view name) {
    using enum Role;
    // Names match exactly and with case, so "xorg" is not "Xorg" and a variant needs its own row.
    // Adjust the array size with the list: a size too small does not compile, while one too large
    // leaves rows with an empty name, which would give a role to a process with an empty name.
    static constexpr std::array<std::pair<std::string_view, Role>, 94> known{{
        // Display servers and compositors.
        {"Xorg", display},
        {"X", display},
        {"Xwayland", display},
        {"Xvfb", display},
        {"Xvnc", display},
        {"Xtigervnc", display},
        {"Xephyr", display},
        {"Xnest", display},
        {"gnome-shell", display},
        {"kwin_wayland", display},
        {"mutter", display},
        {"weston", display},
        {"sway", display},
        {"Hyprland", display},
        {"wayfire", display},
        {"labwc", display},
        {"river", display},
        {"cage", display},
        {"gamescope", display},
        {"niri", display},
        {"picom", display},
        {"compton", display},
        {"xcompmgr", display},
        {"cosmic-comp", display},
        // Window managers.
        {"openbox", windowManager},
        {"xfwm4", windowManager},
        {"kwin_x11", windowManager},
        {"kwin", windowManager},
        {"metacity", windowManager},
        {"marco", windowManager},
        {"muffin", windowManager},
        {"compiz", windowManager},
        {"i3", windowManager},
        {"awesome", windowManager},
        {"bspwm", windowManager},
        {"dwm", windowManager},
        {"fluxbox", windowManager},
        {"icewm", windowManager},
        {"icewm-session", sessionManager},
        {"jwm", windowManager},
        {"herbstluftwm", windowManager},
        {"enlightenment", windowManager},
        {"fvwm", windowManager},
        {"fvwm3", windowManager},
        {"xmonad", windowManager},
        {"xmonad-x86_64-linux", windowManager},
        {"spectrwm", windowManager},
        {"qtile", windowManager},
        {"twm", windowManager},
        {"ctwm", windowManager},
        {"blackbox", windowManager},
        {"pekwm", windowManager},
        {"matchbox-window-manager", windowManager},
        {"windowmaker", windowManager},
        {"wmaker", windowManager},
        {"budgie-wm", windowManager},
        // Panels, docks and tray hosts.
        {"xfce4-panel", panel},
        {"lxpanel", panel},
        {"lxqt-panel", panel},
        {"mate-panel", panel},
        {"gnome-panel", panel},
        {"plasmashell", panel},
        {"budgie-panel", panel},
        {"cinnamon", panel},
        {"tint2", panel},
        {"polybar", panel},
        {"waybar", panel},
        {"trayer", panel},
        {"stalonetray", panel},
        {"lemonbar", panel},
        {"i3bar", panel},
        {"swaybar", panel},
        {"wf-panel", panel},
        {"plank", panel},
        {"docky", panel},
        {"cairo-dock", panel},
        {"fbpanel", panel},
        {"vala-panel", panel},
        {"xfdesktop", panel},
        // Session managers.
        {"gnome-session-binary", sessionManager},
        {"gnome-session", sessionManager},
        {"xfce4-session", sessionManager},
        {"lxsession", sessionManager},
        {"lxqt-session", sessionManager},
        {"mate-session", sessionManager},
        {"cinnamon-session", sessionManager},
        {"cinnamon-session-binary", sessionManager},
        {"ksmserver", sessionManager},
        {"startplasma-x11", sessionManager},
        {"startplasma-wayland", sessionManager},
        {"plasma_session", sessionManager},
        {"budgie-session", sessionManager},
        {"gdm-x-session", sessionManager},
        {"gdm-wayland-session", sessionManager},
    }};
    const auto found = std::find_if(known.begin(), known.end(), [&](const auto& entry) { return entry.first == name; });
    if (found == known.end()) {
        return std::nullopt;
    }
    return found->second;
}

// Follows parent links upwards from `pid`, which is itself left out of the result. For example,
// with 900 started by 700, 700 by 300 and 300 by 1, the result for 900 is {300, 700}. A `pid` that
// is not in the list gives an empty set.
std::set<std::int32_t> DesktopSession::ancestors(const std::vector<RunningProcess>& processes, std::int32_t pid) {
    std::unordered_map<std::int32_t, std::int32_t> parents;
    for (const auto& process : processes) {
        // If a pid is listed twice, the first record's parent counts.
        parents.try_emplace(process.pid, process.parentPID);
    }
    std::set<std::int32_t> found;
    auto at = parents.find(pid);
    while (at != parents.end()) {
        const std::int32_t parent = at->second;
        // Stops before pid 1 and the 0 of a process without a parent, so neither is ever in the
        // set. The other two tests end a loop in the links, which a list with reused pids could
        // contain: one closes on the start, the other on a parent already collected. Without them
        // the walk might not end.
        if (parent <= 1 || parent == pid || !found.insert(parent).second) {
            break;
        }
        // A parent missing from the list has already been added at this point; the walk merely
        // cannot go on beyond it.
        at = parents.find(parent);
    }
    return found;
}

std::optional<DesktopSession::Role> DesktopSession::roleOf(const RunningProcess& process,
                                                           const std::set<std::int32_t>& ancestors) {
    // The name goes first because it says more: a "gnome-shell" that is also an ancestor is
    // reported as display, not as ancestor.
    if (auto role = roleOfName(process.name)) {
        return role;
    }
    if (ancestors.contains(process.pid)) {
        return Role::ancestor;
    }
    return std::nullopt;
}

// The order of the members decides, not the weight of the roles: if an unnamed ancestor precedes
// "Xorg", the group's role is ancestor. A group without members has no role.
std::optional<DesktopSession::Role> DesktopSession::roleOf(const std::vector<RunningProcess>& members,
                                                           const std::set<std::int32_t>& ancestors) {
    for (const auto& member : members) {
        if (auto role = roleOf(member, ancestors)) {
            return role;
        }
    }
    return std::nullopt;
}

} // namespace duruzivoza
