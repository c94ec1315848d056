#pragma once

#include "Model/RunningProcess.h"
#include "Modules/Memory/DesktopSession.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace duruzivoza {

// What a user thinks of as one program: an application with its helper
// processes and the services working for it, or a single process that belongs
// to no application.
struct MemoryHolder {
    // The application bundle's path, or "pid:" and the decimal pid of the
    // process that leads the holder.
    std::string id;
    // The bundle's file name without its extension, or a program name.
    std::string name;
    // The outermost application bundle; absent for a holder without one.
    std::optional<std::string> bundlePath;
    // The member processes, in snapshot order.
    std::vector<RunningProcess> processes;
    // A member runs the container engine (its daemon, its desktop
    // application's backend or virtual machine), or the holder is that
    // desktop application; set by grouping.
    bool runsContainerEngine = false;
    // Quitting it asks it first: its windows are asked to close, so it can
    // ask about unsaved work. False when none of its windows can be asked (or
    // it was asked and is still there): quitting then ends it. Set by the
    // application, which reads the windows.
    bool windowsCanBeAsked = true;
    // What it is to the user's graphical session (the display, the window
    // manager, a panel, the session manager, or a process this program was
    // started from); absent for an ordinary program. Set by the application,
    // which knows its own process.
    std::optional<DesktopSession::Role> sessionRole;

    // The sum of the members' footprints; a member without one counts 0.
    std::int64_t footprintBytes() const;
    // Every member may be signalled by this user (true without members).
    bool canEnd() const;
    // The start date of the member that started first; absent without members
    // or when that member's date is unknown.
    std::optional<std::chrono::system_clock::time_point> openedAt() const;
    // The holder runs the container engine.
    bool isDocker() const;

    // Equal ids and equal member pids, in order; nothing else counts.
    friend bool operator==(const MemoryHolder& a, const MemoryHolder& b);
};

} // namespace duruzivoza
