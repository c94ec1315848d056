#pragma once

#include "Model/RunningProcess.h"
#include "Platform/X11Windows.h"
#include "Services/LinuxApplications/LinuxApplicationProcesses.h"
#include "Services/LinuxApplications/LinuxApplications.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace deruzev {

// Quits an installed application completely, through its desktop entry (or
// its AppImage or folder): its processes are those LinuxApplicationProcesses
// gives it, and quitting means what it means on the desktop: each of its
// windows on the X display is asked to close (so it can ask about unsaved
// work), the processes that own them are waited for, and only what is left
// then is ended. Where none of its windows can be asked (no X display, a
// Wayland window), quitting ends it: the screens say so beforehand
// (canAskToClose). Plain blocking calls meant for a worker thread; the waits
// end early when `stop` fires.
class ApplicationQuitter {
public:
    // The processes of an application (its desktop entry or path) among a
    // process table, in table order.
    using Members = std::function<std::vector<duruzivoza::RunningProcess>(
        const std::filesystem::path& bundle, const std::vector<duruzivoza::RunningProcess>& table)>;

    struct Outcome {
        enum class Kind { stillRunning, notPermitted, quit };
        Kind kind = Kind::quit;
        std::string name;
        static Outcome stillRunning(std::string name) { return {Kind::stillRunning, std::move(name)}; }
        static Outcome notPermitted(std::string name) { return {Kind::notPermitted, std::move(name)}; }
        static Outcome quit() { return {Kind::quit, {}}; }
        friend bool operator==(const Outcome&, const Outcome&) = default;
    };

    using Clock = std::chrono::nanoseconds;
    using Terminator = std::function<void(std::int32_t pid, std::uint64_t startTime)>;

    // One display for one quit: the windows that can be asked to close (by
    // the process that made them), and the request itself.
    struct Display {
        std::function<std::vector<duruzivoza::X11Windows::Window>()> askableWindows;
        std::function<bool(std::uint32_t window)> askToClose;
    };
    // Opens the display; nothing when none can be reached.
    using DisplayOpener = std::function<std::optional<Display>()>;
    // The live display ($DISPLAY).
    static DisplayOpener liveDisplay();

    // Left empty, the process table cannot be read and nothing can be
    // signalled (the composition gives the live table and the engine's
    // terminator, quitterSeams()); the clock keeps counting while the machine
    // sleeps and the sleep is stoppable; the installed applications only when
    // `members` is given.
    struct Seams {
        // The whole process table; absent when it cannot be read.
        std::function<std::optional<std::vector<duruzivoza::RunningProcess>>()> readProcesses;
        Terminator terminate;
        Terminator forceTerminate;
        // Monotonic time since some fixed instant.
        std::function<std::chrono::nanoseconds()> now;
        // Sleeps for the duration; false when `stop` fired first.
        std::function<bool(std::chrono::nanoseconds, std::stop_token)> sleep;
        // This application's own process, never signalled.
        std::int32_t ownPID = 0;
        // Left empty: those running from inside the path, as for a path no
        // installed application has. The composition gives membersOf() this
        // user's installed applications and /proc.
        Members members;
        // Left empty: no display can be reached. The composition gives
        // liveDisplay().
        DisplayOpener display;
    };

    // The processes of a path: for the desktop entry of an installed
    // application, that application's instances as the memory holders count
    // them among all the installed ones (a package's application also by its
    // package's own programs, without those of another application of the
    // same package); otherwise those running from inside the path (a folder,
    // an AppImage).
    static Members membersOf(std::shared_ptr<const duruzivoza::LinuxApplications> installed,
                             duruzivoza::LinuxApplicationProcesses::SandboxReader sandbox,
                             duruzivoza::PackageExecutables packages = {});

    static constexpr std::chrono::nanoseconds applicationWait = std::chrono::seconds(15);
    static constexpr std::chrono::nanoseconds forcedApplicationWait = std::chrono::seconds(3);
    static constexpr std::chrono::nanoseconds processWait = std::chrono::seconds(3);
    static constexpr std::chrono::nanoseconds pollInterval = std::chrono::milliseconds(250);

    ApplicationQuitter() : ApplicationQuitter(Seams()) {}
    explicit ApplicationQuitter(Seams seams);

    Outcome quit(const std::filesystem::path& bundle, bool force, std::stop_token stop = {}) const;

    // Whether quitting asks the application first: when nothing of it runs,
    // or one of its windows can be asked to close. False means quitting ends
    // it, unsaved work and all.
    bool canAskToClose(const std::filesystem::path& bundle) const;

    // For a desktop entry, its Name in the interface's language when it has
    // one; for an AppImage, the name its file gives; otherwise the file name
    // without its extension.
    static std::string displayName(const std::filesystem::path& bundle);

private:
    // The application's own processes among a table (this process left out).
    std::vector<duruzivoza::RunningProcess> members(const std::filesystem::path& bundle,
                                                    const std::vector<duruzivoza::RunningProcess>& table) const;
    std::optional<std::vector<duruzivoza::RunningProcess>> processes(const std::filesystem::path& bundle) const;
    Outcome endHelpers(const std::filesystem::path& bundle, bool force, std::stop_token stop) const;

    Seams seams_;
};

} // namespace deruzev
