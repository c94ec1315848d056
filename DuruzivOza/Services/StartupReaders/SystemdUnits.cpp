#include "Services/StartupReaders/SystemdUnits.h"

#include "Services/StartupReaders/EntryFiles.h"
#include "Services/StartupReaders/ProgramSignatureProbe.h"
#include "Support/AsciiText.h"
#include "Support/FileDates.h"
#include "Support/TextTrimming.h"
#include "Support/ValidUtf8.h"

#include <algorithm>
#include <array>
#include <set>
#include <system_error>
#include <tuple>

namespace duruzivoza {
namespace {

constexpr std::array<std::string_view, 9> unitTypes{".service", ".timer", ".socket", ".path",  ".target",
                                                    ".mount",   ".slice", ".scope",  ".device"};

// The keys of a unit file: section, key, value in file order.
struct UnitText {
    std::vector<std::tuple<std::string, std::string, std::string>> entries;

    // Every value of a key in order; an empty assignment clears the ones before it.
    std::vector<std::string> values(std::string_view section, std::string_view key) const {
        std::vector<std::string> found;
        for (const auto& [group, name, value] : entries) {
            if (group == section && name == key) {
                if (value.empty()) {
                    found.clear();
                } else {
                    found.push_back(value);
                }
            }
        }
        return found;
    }
};

// Absent for a file that is not text, or holds a line that is neither a
// comment, a section header nor "Key=Value", or a key before any section.
std::optional<UnitText> parseUnit(std::string_view text) {
    if (text.find('\0') != std::string_view::npos || !isValidUtf8(text)) {
        return std::nullopt;
    }
    UnitText unit;
    std::optional<std::string> section;
    std::string pending;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        auto line = TextTrimming::blanksTrimmed(text.substr(start, end - start));
        start = end + 1;
        if (pending.empty() && (line.empty() || line.front() == '#' || line.front() == ';')) {
            continue;
        }
        if (!line.empty() && line.back() == '\\') {
            pending += std::string(line.substr(0, line.size() - 1)) + " ";
            continue;
        }
        std::string whole = pending + std::string(line);
        pending.clear();
        if (whole.size() >= 2 && whole.front() == '[' && whole.back() == ']') {
            section = whole.substr(1, whole.size() - 2);
            continue;
        }
        auto equals = whole.find('=');
        if (equals == std::string::npos || !section || TextTrimming::blanksTrimmed(whole.substr(0, equals)).empty()) {
            return std::nullopt;
        }
        unit.entries.emplace_back(*section,
                                  std::string(TextTrimming::blanksTrimmed(std::string_view(whole).substr(0, equals))),
                                  std::string(TextTrimming::blanksTrimmed(std::string_view(whole).substr(equals + 1))));
    }
    if (!section) {
        return std::nullopt;
    }
    return unit;
}

bool endsWith(std::string_view text, std::string_view suffix) { return text.ends_with(suffix); }

// "name@instance.type" → "name@.type"; absent for a name without an instance.
std::optional<std::string> templateOf(const std::string& name) {
    auto at = name.find('@');
    auto dot = name.rfind('.');
    if (at == std::string::npos || dot == std::string::npos || dot <= at + 1) {
        return std::nullopt;
    }
    return name.substr(0, at + 1) + name.substr(dot);
}

// The unit a link named `name` stands for when it points to a unit file of
// another name of the same type: then `name` is that unit's alias. A link to
// a file of its own name (a unit linked in from elsewhere) is no alias.
std::optional<std::string> aliasTarget(const std::string& name, const std::filesystem::path& target) {
    const auto pointed = target.filename().string();
    const auto dot = name.rfind('.');
    if (dot == std::string::npos) {
        return std::nullopt;
    }
    const auto type = name.substr(dot);
    if (pointed == name || !pointed.ends_with(type) || !SystemdUnits::isUnitName(pointed)) {
        return std::nullopt;
    }
    return pointed;
}

std::string instanceOf(std::string_view name) {
    auto at = name.find('@');
    auto dot = name.rfind('.');
    if (at == std::string_view::npos || dot == std::string_view::npos || dot <= at) {
        return {};
    }
    return std::string(name.substr(at + 1, dot - at - 1));
}

} // namespace

SystemdUnits::Folders SystemdUnits::userFolders(const std::filesystem::path& configHome,
                                                const std::filesystem::path& dataHome,
                                                const std::filesystem::path& systemRoot) {
    Folders folders;
    folders.search = {configHome / "systemd/user", systemRoot / "etc/systemd/user", dataHome / "systemd/user",
                      systemRoot / "usr/local/lib/systemd/user", systemRoot / "usr/lib/systemd/user"};
    folders.own = {configHome / "systemd/user", dataHome / "systemd/user"};
    folders.vendor = {systemRoot / "usr/lib/systemd/user"};
    return folders;
}

SystemdUnits::Folders SystemdUnits::systemFolders(const std::filesystem::path& systemRoot) {
    Folders folders;
    folders.search = {systemRoot / "etc/systemd/system", systemRoot / "usr/local/lib/systemd/system",
                      systemRoot / "usr/lib/systemd/system", systemRoot / "lib/systemd/system"};
    folders.own = {systemRoot / "etc/systemd/system"};
    folders.vendor = {systemRoot / "usr/lib/systemd/system", systemRoot / "lib/systemd/system"};
    return folders;
}

SystemdUnits::SystemdUnits(Scope scope, Folders folders, std::filesystem::path home,
                           StartupInventory::SignatureReader signatureOf, ProgramSearch programs)
    : scope_(scope), folders_(std::move(folders)), home_(std::move(home)), signatureOf_(std::move(signatureOf)),
      programs_(std::move(programs)) {}

bool SystemdUnits::isUnitName(std::string_view name) {
    if (name.empty() || name.front() == '-' || name.front() == '.' || name.size() > 255) {
        return false;
    }
    bool allowed = std::all_of(name.begin(), name.end(), [](char c) {
        return isAsciiAlphanumeric(c) || std::string_view(":_.\\@-").find(c) != std::string_view::npos;
    });
    return allowed && std::any_of(unitTypes.begin(), unitTypes.end(), [&](std::string_view type) {
               return name.size() > type.size() && endsWith(name, type);
           });
}

bool SystemdUnits::isVendorFolder(std::size_t folder) const {
    return folder < folders_.search.size() &&
           std::find(folders_.vendor.begin(), folders_.vendor.end(), folders_.search[folder]) != folders_.vendor.end();
}

std::optional<SystemdUnits::Located> SystemdUnits::locate(const std::string& name, std::size_t from) const {
    auto find = [this, from](const std::string& each) -> std::optional<Located> {
        for (std::size_t index = from; index < folders_.search.size(); ++index) {
            auto path = folders_.search[index] / each;
            std::error_code error;
            auto status = std::filesystem::symlink_status(path, error);
            if (error || status.type() == std::filesystem::file_type::not_found) {
                continue;
            }
            Located located{path, index, false, std::nullopt};
            if (status.type() == std::filesystem::file_type::symlink) {
                auto target = std::filesystem::read_symlink(path, error);
                if (!error && target == "/dev/null") {
                    located.masked = true;
                } else if (!error) {
                    located.aliasOf = aliasTarget(each, target);
                }
            }
            return located;
        }
        return std::nullopt;
    };
    if (auto found = find(name)) {
        return found;
    }
    if (auto pattern = templateOf(name)) {
        if (auto found = find(*pattern)) {
            // An instance of a template that is itself an alias is not
            // followed: the instance is read from the template as it is.
            found->aliasOf.reset();
            return found;
        }
    }
    return std::nullopt;
}

std::string SystemdUnits::unitOf(const std::string& name) const {
    std::string current = name;
    // A chain of aliases is short; a loop of them ends the search.
    for (int step = 0; step < 8; ++step) {
        auto located = locate(current);
        if (!located || !located->aliasOf) {
            return current;
        }
        current = *located->aliasOf;
    }
    return name;
}

std::map<std::string, SystemdUnits::Enabling> SystemdUnits::enablingLinks() const {
    std::map<std::string, Enabling> enabling;
    auto mark = [&](const std::string& name, std::size_t folder) {
        auto& each = enabling[name];
        (folder == 0 ? each.here : each.elsewhere) = true;
    };
    for (std::size_t index = 0; index < folders_.search.size(); ++index) {
        for (const auto& entry : EntryFiles::sortedEntries(folders_.search[index])) {
            auto name = entry.filename().string();
            std::error_code error;
            if ((endsWith(name, ".wants") || endsWith(name, ".requires")) &&
                std::filesystem::is_directory(entry, error)) {
                for (const auto& link : EntryFiles::sortedEntries(entry)) {
                    if (isUnitName(link.filename().string())) {
                        mark(link.filename().string(), index);
                    }
                }
                continue;
            }
            // A second name made by enabling a unit ("Alias=" of its install
            // section) starts it as a wants link does; a package's own second
            // names start nothing.
            if (isVendorFolder(index) || !isUnitName(name) ||
                !std::filesystem::is_symlink(std::filesystem::symlink_status(entry, error))) {
                continue;
            }
            auto target = std::filesystem::read_symlink(entry, error);
            if (!error) {
                if (auto unit = aliasTarget(name, target)) {
                    mark(*unit, index);
                }
            }
        }
    }
    return enabling;
}

SystemdUnits::Standing SystemdUnits::standing(const std::string& name) const {
    Standing standing;
    const auto enabling = enablingLinks();
    const auto links = enabling.find(name);
    standing.enabledElsewhere = links != enabling.end() && links->second.elsewhere;
    if (auto located = locate(name); located && located->masked) {
        standing.state = UnitState::masked;
        standing.ownMask = located->folder == 0;
        return standing;
    }
    standing.state = links != enabling.end() ? UnitState::enabled : UnitState::disabled;
    return standing;
}

std::optional<std::vector<std::string>> SystemdUnits::execArguments(std::string_view value, std::string_view unitName,
                                                                    const std::optional<std::string>& home) {
    value = TextTrimming::blanksTrimmed(value);
    while (!value.empty() && std::string_view("-@:+!").find(value.front()) != std::string_view::npos) {
        value.remove_prefix(1);
    }
    std::vector<std::string> arguments;
    std::string current;
    bool inArgument = false;
    char quote = 0;
    for (std::size_t i = 0; i < value.size(); ++i) {
        char c = value[i];
        if (c == '\\' && i + 1 < value.size()) {
            char next = value[++i];
            current += next == 'n' ? '\n' : next == 't' ? '\t' : next == 'r' ? '\r' : next == 's' ? ' ' : next;
            inArgument = true;
            continue;
        }
        // Specifiers are filled in inside quotes as well as outside them.
        if (c == '%' && i + 1 < value.size()) {
            char code = value[i + 1];
            if (code == '%') {
                current += '%';
                ++i;
            } else if (code == 'n') {
                current += unitName;
                ++i;
            } else if (code == 'i') {
                current += instanceOf(unitName);
                ++i;
            } else if (code == 'h' && home) {
                current += *home;
                ++i;
            } else {
                current += c;
            }
            inArgument = true;
            continue;
        }
        if (quote != 0) {
            if (c == quote) {
                quote = 0;
            } else {
                current += c;
            }
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
            inArgument = true;
            continue;
        }
        if (c == ' ' || c == '\t') {
            if (inArgument) {
                arguments.push_back(std::move(current));
                current.clear();
                inArgument = false;
            }
            continue;
        }
        current += c;
        inArgument = true;
    }
    if (quote != 0) {
        return std::nullopt;
    }
    if (inArgument) {
        arguments.push_back(std::move(current));
    }
    // No program ("", or "%i" of a unit that is no instance) runs nothing:
    // systemd refuses such a line.
    if (!arguments.empty() && arguments.front().empty()) {
        return std::nullopt;
    }
    return arguments;
}

StartupInventory::Result
SystemdUnits::services(const std::function<void(const std::filesystem::path&)>& reporting) const {
    const auto enabling = enablingLinks();
    std::set<std::string> names;
    for (const auto& [name, links] : enabling) {
        names.insert(name);
    }
    for (std::size_t index = 0; index < folders_.search.size(); ++index) {
        const auto& folder = folders_.search[index];
        bool own = std::find(folders_.own.begin(), folders_.own.end(), folder) != folders_.own.end();
        for (const auto& entry : EntryFiles::sortedEntries(folder)) {
            auto name = entry.filename().string();
            std::error_code error;
            bool masked = std::filesystem::is_symlink(std::filesystem::symlink_status(entry, error)) &&
                          std::filesystem::read_symlink(entry, error) == "/dev/null";
            // A package's own mask is no startup job; one the user or the
            // administrator made is.
            if (isUnitName(name) && (own || (masked && !isVendorFolder(index)))) {
                names.insert(name);
            }
        }
    }
    // An alias is its unit's job: one row, one switch, under the unit's name.
    std::set<std::string> units;
    for (const auto& name : names) {
        units.insert(unitOf(name));
    }
    const bool user = scope_ == Scope::user;
    std::optional<std::string> home;
    if (user) {
        home = home_.string();
    }
    StartupInventory::Result result;
    for (const auto& name : units) {
        if (!endsWith(name, ".service")) {
            continue;
        }
        auto located = locate(name);
        if (!located || located->aliasOf || (located->masked && isVendorFolder(located->folder))) {
            continue;
        }
        const auto links = enabling.find(name);
        const bool enabled = links != enabling.end();
        // Masked here while a link elsewhere would start it: the unit
        // beneath the mask is the job, off, and unmasking switches it on.
        bool beneathMask = false;
        if (located->masked && located->folder == 0 && enabled && links->second.elsewhere) {
            if (auto beneath = locate(name, 1); beneath && !beneath->masked && !beneath->aliasOf) {
                located = beneath;
                beneathMask = true;
            }
        }
        if (reporting) {
            reporting(located->file);
        }
        StartupItem item;
        item.source = user ? StartupSource::userUnit : StartupSource::systemService;
        item.job.url = located->file;
        item.job.domain = user ? StartupScope::user : StartupScope::system;
        item.job.label = name;
        // The user's manager starts its units with the user's session, the
        // machine's with the machine.
        item.job.triggers = {user ? StartupTrigger::atLogin() : StartupTrigger::atStartup()};
        item.kind = StartupCatalogue::kind(name, item.job.domain, false);
        item.switchState = StartupSwitchState::disabled;
        item.registration = LegacyRegistration::unknown;
        if (located->masked) {
            item.hold = StartupHold::masked;
            result.items.push_back(std::move(item));
            continue;
        }
        auto read = EntryFiles::read(located->file);
        if (const auto* failure = std::get_if<StartupJob::ParseFailure>(&read)) {
            result.unreadable.push_back({located->file, *failure});
            continue;
        }
        auto unit = parseUnit(std::get<std::string>(read));
        if (!unit) {
            result.unreadable.push_back({located->file, StartupJob::ParseFailure::malformed()});
            continue;
        }
        auto starts = unit->values("Service", "ExecStart");
        if (!starts.empty()) {
            item.job.command = execArguments(starts.front(), name, home).value_or(std::vector<std::string>{});
        }
        auto restart = unit->values("Service", "Restart");
        if (!restart.empty() && restart.back() != "no") {
            item.job.triggers.push_back(StartupTrigger::keptAlive());
        }
        if (enabled && !beneathMask) {
            item.switchState = StartupSwitchState::enabled;
        }
        item.job.firstSeen = FileDates::creationDate(located->file);
        if (auto subject = programs_.subject(item.job.command)) {
            item.signedPath = subject;
            // A name found in no folder of the search path runs nothing.
            item.signature =
                subject->starts_with('/') ? signatureOf_(std::filesystem::path(*subject)) : ProgramSignature::missing();
        }
        result.items.push_back(std::move(item));
    }
    return result;
}

std::vector<ScheduledJob> SystemdUnits::timers() const {
    std::vector<ScheduledJob> jobs;
    for (const auto& [name, links] : enablingLinks()) {
        if (!endsWith(name, ".timer")) {
            continue;
        }
        auto located = locate(name);
        if (!located || located->masked) {
            continue;
        }
        ScheduledJob job;
        job.source = scope_ == Scope::user ? ScheduledJob::Source::userTimer : ScheduledJob::Source::systemTimer;
        job.line = name;
        job.origin = located->file.string();
        job.firstSeen = FileDates::creationDate(located->file);
        job.command = name.substr(0, name.size() - std::string_view(".timer").size()) + ".service";
        auto read = EntryFiles::read(located->file);
        auto unit = std::holds_alternative<std::string>(read) ? parseUnit(std::get<std::string>(read)) : std::nullopt;
        if (unit) {
            for (std::string_view key :
                 {"OnCalendar", "OnActiveSec", "OnBootSec", "OnStartupSec", "OnUnitActiveSec", "OnUnitInactiveSec"}) {
                for (const auto& value : unit->values("Timer", key)) {
                    if (!job.trigger.empty()) {
                        job.trigger += " \u00B7 ";
                    }
                    job.trigger += std::string(key) + "=" + value;
                }
            }
            auto started = unit->values("Timer", "Unit");
            if (!started.empty()) {
                job.command = started.back();
            }
        }
        jobs.push_back(std::move(job));
    }
    return jobs;
}

} // namespace duruzivoza
