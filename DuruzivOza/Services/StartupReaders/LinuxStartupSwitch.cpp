#include "Services/StartupReaders/LinuxStartupSwitch.h"

#include "Platform/FileSystemCalls.h"
#include "Services/Commands/CommandError.h"
#include "Services/StartupReaders/EntryFiles.h"
#include "Support/CleanerLog.h"
#include "Support/DesktopEntry.h"
#include "Support/HomeRelativePath.h"
#include "Support/Localization.h"
#include "Support/SystemMessage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <random>
#include <system_error>
#include <thread>

namespace duruzivoza {
namespace {

[[noreturn]] void unknownItem() { throw StartupSwitchError::commandFailed(L("startup.switch.unknown_item")); }

[[noreturn]] void writeFailed(int errnoValue) { throw StartupSwitchError::commandFailed(systemMessage(errnoValue)); }

// The entry's text, only when it parses as a desktop entry.
std::string entryText(const std::filesystem::path& file) {
    auto read = EntryFiles::read(file);
    if (!std::holds_alternative<std::string>(read) ||
        !std::holds_alternative<DesktopEntry>(DesktopEntry::parse(std::get<std::string>(read)))) {
        unknownItem();
    }
    return std::get<std::string>(read);
}

// The user's autostart folder, opened once and verified: a real folder (not
// a link), the user's own. Every entry is looked at, written and removed
// relative to this descriptor, never by path. What the switch writes never
// replaces an entry that appeared or changed after it looked, and what it
// removes is only the entry it wrote, checked at the moment of removal.
class AutostartFolder {
public:
    // An entry as looked at: the directory entry itself (a link stays a
    // link) and the bytes it shows.
    struct Entry {
        EntryStatus status;
        std::string bytes;
    };

    AutostartFolder(const FileSystemCalls& calls, const std::filesystem::path& folder) : calls_(calls) {
        std::error_code error;
        std::filesystem::create_directories(folder.parent_path(), error);
        ScopedDescriptor parent(calls_, calls_.openAt(AT_FDCWD, folder.parent_path().c_str(),
                                                      O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_NOCTTY));
        if (!parent.isOpen()) {
            writeFailed(-parent.get());
        }
        const std::string name = folder.filename().native();
        int opened = calls_.openAt(parent.get(), name.c_str(), folderFlags);
        if (opened == -ENOENT) {
            if (int made = calls_.makeDirectoryAt(parent.get(), name.c_str(), 0755); made != 0 && made != -EEXIST) {
                writeFailed(-made);
            }
            opened = calls_.openAt(parent.get(), name.c_str(), folderFlags);
        }
        if (opened < 0) {
            EntryStatus status;
            if (opened == -ELOOP ||
                (calls_.statAt(parent.get(), name.c_str(), status) == 0 && status.isSymbolicLink())) {
                refused(folder);
            }
            writeFailed(-opened);
        }
        folder_ = ScopedDescriptor(calls_, opened);
        EntryStatus status;
        if (calls_.statAt(folder_.get(), "", status) != 0 || !status.isDirectory() || status.owner != ::geteuid()) {
            refused(folder);
        }
        path_ = folder;
    }

    // The entry `name`, when something other than a folder is there.
    std::optional<Entry> look(const std::string& name) const {
        Entry entry;
        if (calls_.statAt(folder_.get(), name.c_str(), entry.status) != 0 || entry.status.isDirectory()) {
            return std::nullopt;
        }
        auto bytes = read(name);
        if (!bytes) {
            unknownItem();
        }
        entry.bytes = std::move(*bytes);
        return entry;
    }

    // `text` becomes the new entry `name`, only while nothing is there.
    void create(const std::string& name, const std::string& text) const {
        const auto temporary = writeTemporary(name, text, 0644);
        if (int result = calls_.renameNoReplace(folder_.get(), temporary.name.c_str(), folder_.get(), name.c_str());
            result != 0) {
            discard(temporary, text);
            if (result == -EEXIST) {
                changedMeanwhile(name);
            }
            writeFailed(-result);
        }
    }

    // `text` takes the place of `seen`, only while `seen` is still there and
    // unchanged: the new file is swapped in at once, and what it swapped out
    // is checked; anything else is swapped back.
    void replace(const std::string& name, const Entry& seen, const std::string& text) const {
        const auto temporary = writeTemporary(name, text, seen.status.mode & 07777);
        int result = calls_.renameExchange(folder_.get(), temporary.name.c_str(), folder_.get(), name.c_str());
        if (result == -EINVAL || result == -ENOSYS || result == -EOPNOTSUPP) {
            replaceAside(name, seen, temporary, text);
            return;
        }
        if (result != 0) {
            discard(temporary, text);
            if (result == -ENOENT) {
                changedMeanwhile(name);
            }
            writeFailed(-result);
        }
        // `temporary.name` now shows what was at `name`.
        if (isStill(temporary.name, seen)) {
            removeName(temporary.name);
            return;
        }
        if (calls_.renameExchange(folder_.get(), temporary.name.c_str(), folder_.get(), name.c_str()) == 0) {
            discard(temporary, text);
        } else {
            CleanerLog::app().error("an autostart entry that changed meanwhile was left at %{private}s",
                                    {(path_ / temporary.name).native()});
        }
        changedMeanwhile(name);
    }

    // Removes `seen`, the copy this switch wrote, only when the entry at
    // `name` is still that very file and still carries the mark: it is first
    // moved aside (nothing can change it there), then checked, then removed;
    // anything else goes back.
    void removeOurs(const std::string& name, const Entry& seen, const std::string& marker) const {
        const auto aside = reserveAside(name);
        int result = calls_.renameNoReplace(folder_.get(), name.c_str(), folder_.get(), aside.c_str());
        if (result == -ENOENT) {
            return;
        }
        if (result != 0) {
            writeFailed(-result);
        }
        if (isStill(aside, seen) && carriesMark(aside, marker)) {
            removeName(aside);
            return;
        }
        putBack(aside, name);
        changedMeanwhile(name);
    }

    // Where the link `name` points, as written in the link.
    std::string linkTarget(const std::string& name) const {
        std::string target(4096, '\0');
        const auto length = ::readlinkat(folder_.get(), name.c_str(), target.data(), target.size());
        target.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
        return target;
    }

private:
    struct Temporary {
        std::string name;
        EntryStatus status;
    };

    static constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;

    [[noreturn]] static void refused(const std::filesystem::path& folder) {
        CleanerLog::app().error("the autostart folder %{private}s is a link or not the user's; nothing written",
                                {folder.native()});
        throw StartupSwitchError::commandFailed(L("startup.switch.folder_refused"));
    }

    [[noreturn]] void changedMeanwhile(const std::string& name) const {
        CleanerLog::app().error("%{private}s changed while it was switched; left as it is", {(path_ / name).native()});
        throw StartupSwitchError::commandFailed(L("startup.switch.changed"));
    }

    static std::string uniqueSuffix() {
        static std::atomic<unsigned> counter{0};
        static const unsigned seed = std::random_device{}();
        char text[32];
        std::snprintf(text, sizeof text, "%08x%04x", seed ^ static_cast<unsigned>(::getpid()),
                      counter.fetch_add(1) & 0xffffu);
        return text;
    }

    // A hidden name beside `name` that nothing uses now.
    std::string reserveAside(const std::string& name) const {
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string candidate = "." + name + ".deruzev-" + uniqueSuffix();
            EntryStatus status;
            if (calls_.statAt(folder_.get(), candidate.c_str(), status) == -ENOENT) {
                return candidate;
            }
        }
        writeFailed(EEXIST);
    }

    // The bytes an entry shows, through its own descriptor (a link's
    // target is read, never written); absent when it is no regular file or
    // cannot be read.
    std::optional<std::string> read(const std::string& name) const {
        ScopedDescriptor file(calls_, calls_.openAt(folder_.get(), name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY));
        EntryStatus status;
        if (!file.isOpen() || calls_.statAt(file.get(), "", status) != 0 || !S_ISREG(status.mode) ||
            status.size > static_cast<std::int64_t>(contentLimit)) {
            return std::nullopt;
        }
        std::string bytes;
        char buffer[16384];
        while (true) {
            const auto count = calls_.readSome(file.get(), buffer, sizeof buffer);
            if (count < 0) {
                return std::nullopt;
            }
            if (count == 0) {
                return bytes;
            }
            bytes.append(buffer, static_cast<std::size_t>(count));
            if (bytes.size() > contentLimit) {
                return std::nullopt;
            }
        }
    }

    // Whether the entry at `name` is the one looked at: the same directory
    // entry (device, inode, kind, birth time where kept) showing the same bytes.
    bool isStill(const std::string& name, const Entry& seen) const {
        EntryStatus now;
        if (calls_.statAt(folder_.get(), name.c_str(), now) != 0 || !now.sameObject(seen.status) ||
            (now.mode & S_IFMT) != (seen.status.mode & S_IFMT) ||
            (now.birthTime && seen.status.birthTime && *now.birthTime != *seen.status.birthTime)) {
            return false;
        }
        const auto bytes = read(name);
        return bytes && *bytes == seen.bytes;
    }

    bool carriesMark(const std::string& name, const std::string& marker) const {
        const auto bytes = read(name);
        if (!bytes) {
            return false;
        }
        const auto parsed = DesktopEntry::parse(*bytes);
        const auto* entry = std::get_if<DesktopEntry>(&parsed);
        return entry != nullptr && entry->boolean(marker) == true;
    }

    // `text` in a new hidden file beside `name`, with the permissions `mode`
    // (set once the bytes are written, so a read-only entry stays read-only).
    Temporary writeTemporary(const std::string& name, const std::string& text, mode_t mode) const {
        Temporary temporary;
        int descriptor = -EEXIST;
        for (int attempt = 0; attempt < 100 && descriptor == -EEXIST; ++attempt) {
            temporary.name = "." + name + ".deruzev-" + uniqueSuffix();
            descriptor = calls_.openAt(folder_.get(), temporary.name.c_str(),
                                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY, 0644);
        }
        if (descriptor < 0) {
            writeFailed(-descriptor);
        }
        ScopedDescriptor file(calls_, descriptor);
        int result = calls_.writeAll(file.get(), text);
        if (result == 0 && ::fchmod(file.get(), mode) != 0) {
            result = -errno;
        }
        if (result == 0) {
            result = calls_.synchronize(file.get());
        }
        if (result == 0) {
            result = calls_.statAt(file.get(), "", temporary.status);
        }
        if (result != 0) {
            calls_.unlinkAt(folder_.get(), temporary.name.c_str(), 0);
            writeFailed(-result);
        }
        return temporary;
    }

    // Removes a temporary file of ours, when it still is ours and unchanged.
    void discard(const Temporary& temporary, const std::string& text) const {
        if (isStill(temporary.name, Entry{temporary.status, text})) {
            removeName(temporary.name);
        } else {
            CleanerLog::app().error("left %{private}s in place: it is not the file written",
                                    {(path_ / temporary.name).native()});
        }
    }

    void removeName(const std::string& name) const {
        if (int result = calls_.unlinkAt(folder_.get(), name.c_str(), 0); result != 0 && result != -ENOENT) {
            CleanerLog::app().error("could not remove %{private}s: %{public}s",
                                    {(path_ / name).native(), systemMessage(-result)});
        }
    }

    void putBack(const std::string& aside, const std::string& name) const {
        if (calls_.renameNoReplace(folder_.get(), aside.c_str(), folder_.get(), name.c_str()) != 0) {
            CleanerLog::app().error("an autostart entry that changed meanwhile was left at %{private}s",
                                    {(path_ / aside).native()});
        }
    }

    // Where the file system cannot swap two entries: `seen` is moved aside
    // first, checked, and the new file put in its place only while the name
    // is free.
    void replaceAside(const std::string& name, const Entry& seen, const Temporary& temporary,
                      const std::string& text) const {
        const auto aside = reserveAside(name);
        if (int result = calls_.renameNoReplace(folder_.get(), name.c_str(), folder_.get(), aside.c_str());
            result != 0) {
            discard(temporary, text);
            if (result == -ENOENT) {
                changedMeanwhile(name);
            }
            writeFailed(-result);
        }
        if (!isStill(aside, seen)) {
            putBack(aside, name);
            discard(temporary, text);
            changedMeanwhile(name);
        }
        if (int result = calls_.renameNoReplace(folder_.get(), temporary.name.c_str(), folder_.get(), name.c_str());
            result != 0) {
            discard(temporary, text);
            putBack(aside, name);
            if (result == -EEXIST) {
                changedMeanwhile(name);
            }
            writeFailed(-result);
        }
        removeName(aside);
    }

    static constexpr std::size_t contentLimit = 1024 * 1024;

    const FileSystemCalls& calls_;
    ScopedDescriptor folder_{calls_, -1};
    std::filesystem::path path_;
};

// Whether a system-wide autostart entry, read alone, is on: not shipped
// hidden (an entry that cannot be read counts as off, so the user's copy that
// switches it on stays).
bool shipsOn(const std::filesystem::path& systemEntry) {
    const auto read = EntryFiles::read(systemEntry);
    if (!std::holds_alternative<std::string>(read)) {
        return false;
    }
    const auto parsed = DesktopEntry::parse(std::get<std::string>(read));
    const auto* entry = std::get_if<DesktopEntry>(&parsed);
    return entry != nullptr && !AutostartEntries::isHidden(*entry);
}

// The entry's text switched: off adds "Hidden=true" after the last key of its
// main group (unless it is hidden already), on takes out the last lines that
// hide it. Every other byte stays, so off then on gives the text back as it
// was, the user's own "Hidden=false" or "X-GNOME-Autostart-enabled" lines,
// line ends and a missing final newline included.
std::string switchedText(const std::string& text, bool on) {
    if (on) {
        return DesktopEntry::withoutLastLines(
            text, "Hidden", [](std::string_view value) { return AutostartEntries::sessionTrue(std::string(value)); });
    }
    const auto parsed = DesktopEntry::parse(text);
    const auto* entry = std::get_if<DesktopEntry>(&parsed);
    if (entry != nullptr && AutostartEntries::isHidden(*entry)) {
        return text;
    }
    return DesktopEntry::withLine(text, "Hidden", "true");
}

StartupSwitchState switchState(UnitState state) {
    return state == UnitState::enabled ? StartupSwitchState::enabled : StartupSwitchState::disabled;
}

} // namespace

LinuxStartupSwitch::LinuxStartupSwitch(std::shared_ptr<const CommandRunning> runner, AutostartEntries autostart,
                                       SystemdUnits userUnits, SystemdUnits systemUnits, bool runsAsRoot,
                                       int settleAttempts, std::chrono::duration<double> settleInterval,
                                       Sleeper sleeper, std::shared_ptr<const FileSystemCalls> calls)
    : runner_(std::move(runner)), autostart_(std::move(autostart)), userUnits_(std::move(userUnits)),
      systemUnits_(std::move(systemUnits)), runsAsRoot_(runsAsRoot), settleAttempts_(std::max(settleAttempts, 1)),
      settleInterval_(settleInterval), sleeper_(std::move(sleeper)),
      calls_(calls ? std::move(calls) : FileSystemCalls::shared()) {
    if (!sleeper_) {
        sleeper_ = [](std::chrono::duration<double> pause) { std::this_thread::sleep_for(pause); };
    }
}

std::string LinuxStartupSwitch::unitVerb(bool on, const SystemdUnits::Standing& standing) {
    if (on) {
        return standing.state == UnitState::masked && standing.ownMask ? "unmask" : "enable";
    }
    return standing.enabledElsewhere ? "mask" : "disable";
}

std::pair<std::filesystem::path, std::vector<std::string>>
LinuxStartupSwitch::unitCommand(const std::string& verb, const std::string& unit, StartupScope domain) const {
    if (domain == StartupScope::user) {
        return {systemctl, {"--user", verb, "--", unit}};
    }
    if (runsAsRoot_) {
        return {systemctl, {verb, "--", unit}};
    }
    return {pkexec, {systemctl.string(), verb, "--", unit}};
}

StartupSwitchState LinuxStartupSwitch::settle(bool on, const std::function<StartupSwitchState()>& read) const {
    auto target = on ? StartupSwitchState::enabled : StartupSwitchState::disabled;
    auto state = read();
    for (int attempt = 1; attempt < settleAttempts_ && state != target; ++attempt) {
        sleeper_(settleInterval_);
        state = read();
    }
    if (state != target) {
        throw StartupSwitchError::notApplied(target, state);
    }
    return state;
}

void LinuxStartupSwitch::switchAutostart(bool on, const std::string& desktopID) const {
    const AutostartFolder folder(*calls_, autostart_.entryFolders().user);
    const auto location = autostart_.locate(desktopID);
    if (const auto user = folder.look(desktopID)) {
        if (user->status.isSymbolicLink()) {
            // The user keeps this entry elsewhere (dotfiles in a repository):
            // a file in its place would end the link for good, and writing
            // through it would write outside the autostart folder.
            const auto target = folder.linkTarget(desktopID);
            CleanerLog::app().error("the autostart entry %{private}s is a link to %{private}s; not switched",
                                    {(autostart_.entryFolders().user / desktopID).native(), target});
            throw StartupSwitchError::commandFailed(
                L("startup.switch.link_refused", HomeRelativePath::isolated(target)));
        }
        const auto parsed = DesktopEntry::parse(user->bytes);
        const auto* entry = std::get_if<DesktopEntry>(&parsed);
        if (entry == nullptr) {
            unknownItem();
        }
        if (on && entry->boolean(overrideKey) == true && location.system && shipsOn(*location.system)) {
            // Our own copy over a system-wide entry that is on by itself:
            // taking it away is all. (Over an entry shipped off, the copy
            // stays, switched on, or the entry would be off again.)
            folder.removeOurs(desktopID, *user, overrideKey);
            return;
        }
        if (auto text = switchedText(user->bytes, on); text != user->bytes) {
            folder.replace(desktopID, *user, text);
        }
        return;
    }
    if (!location.system) {
        unknownItem();
    }
    // A system-wide entry is switched by a user entry of the same name.
    auto text = entryText(*location.system);
    folder.create(desktopID, DesktopEntry::withLine(switchedText(text, on), overrideKey, "true"));
}

StartupSwitchState LinuxStartupSwitch::setOn(bool on, const std::string& label, StartupScope domain) const {
    if (label.ends_with(".desktop")) {
        if (!AutostartEntries::isDesktopID(label)) {
            unknownItem();
        }
        switchAutostart(on, label);
        return settle(on, [&] { return autostart_.state(label); });
    }
    if (!SystemdUnits::isUnitName(label)) {
        unknownItem();
    }
    const auto& units = domain == StartupScope::user ? userUnits_ : systemUnits_;
    auto [executable, arguments] = unitCommand(unitVerb(on, units.standing(label)), label, domain);
    CommandOutput output = runner_->run(executable, arguments);
    if (output.exitCode != 0) {
        auto failure = CommandError::failed(executable.string(), output.exitCode, output.standardError);
        throw StartupSwitchError::commandFailed(failure.description());
    }
    // systemctl may end well and change nothing (a link it does not own
    // still starts the unit): only the state read afterwards counts.
    return settle(on, [&] { return switchState(units.state(label)); });
}

} // namespace duruzivoza
