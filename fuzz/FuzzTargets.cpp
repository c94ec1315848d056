#include "FuzzTargets.h"

#include "Access/QuitPromptButtons.h"
#include "DeruzevHelperInterface/PrivilegedHelping.h"
#include "Modules/AIPermissions/OtherPlatform/TCCDatabase.h"
#include "Modules/BrowserPrivacy/BrowserProfileInventory.h"
#include "Modules/BrowserPrivacy/OtherPlatform/BinaryCookieFile.h"
#include "Modules/Docker/DockerReference.h"
#include "Modules/Maintenance/BrokenLaunchers.h"
#include "Modules/Maintenance/BrokenPreferences.h"
#include "Modules/Memory/DesktopEntries.h"
#include "Modules/Network/NetworkOwners.h"
#include "Modules/Security/LinuxProtectionInventory.h"
#include "Modules/Uninstaller/FileURL.h"
#include "Modules/Uninstaller/OtherPlatform/SystemExtensionDatabase.h"
#include "Modules/Uninstaller/ResidueInventory.h"
#include "Modules/UserJunk/AttachedDiskImages.h"
#include "Modules/UserJunk/OtherPlatform/DeviceBackupInventory.h"
#include "Modules/UserJunk/OtherPlatform/DiskImageTool.h"
#include "Modules/UserJunk/OtherPlatform/FirmwareInventory.h"
#include "Platform/MountInfo.h"
#include "Platform/OutsideFolder.h"
#include "Platform/PidNamespace.h"
#include "Platform/ProcessProbe.h"
#include "Platform/ProcessSockets.h"
#include "Platform/SocketDiagnostics.h"
#include "Platform/UserFolders.h"
#include "ProblemReport/DeruzevLogs.h"
#include "ProblemReport/ReportRedaction.h"
#include "Removal/DayFormatter.h"
#include "Removal/RemovalCallRunner.h"
#include "Removal/RemovalDayFile.h"
#include "Removal/RemovalLog.h"
#include "Removal/RemovalTotals.h"
#include "Removal/Trash.h"
#include "Services/AITools/InstalledToolProbe.h"
#include "Services/AITools/OtherPlatform/BundleIdentifier.h"
#include "Services/ContainerEngine/DockerAPI.h"
#include "Services/ContainerEngine/DockerContainerMemory.h"
#include "Services/ContainerEngine/DockerContainerUsage.h"
#include "Services/ContainerEngine/DockerDecodingError.h"
#include "Services/ContainerEngine/DockerDiskUsage.h"
#include "Services/ContainerEngine/DockerEndpointError.h"
#include "Services/ContainerEngine/DockerEndpointResolver.h"
#include "Services/ContainerEngine/DockerHTTPResponseParser.h"
#include "Services/ContainerEngine/DockerImageConfiguration.h"
#include "Services/ContainerEngine/DockerInfo.h"
#include "Services/ContainerEngine/DockerPercentEncoding.h"
#include "Services/ContainerEngine/DockerSocketTransport.h"
#include "Services/ContainerEngine/DockerTransportError.h"
#include "Services/ContainerEngine/DockerVolumeUsage.h"
#include "Services/HostMemory/HostMemory.h"
#include "Services/LinuxApplications/DebianPackageDatabase.h"
#include "Services/LinuxApplications/DpkgLog.h"
#include "Services/LinuxApplications/LinuxApplications.h"
#include "Services/LiveReadings/MachineSensors.h"
#include "Services/LiveReadings/NetworkCounters.h"
#include "Services/LiveReadings/ProcessorTicks.h"
#include "Services/LiveReadings/SystemFacts.h"
#include "Services/MemoryFigures/MemorySnapshot.h"
#include "Services/MemoryFigures/MemorySnapshotError.h"
#include "Services/Processes/ProcessList.h"
#include "Services/Processes/ProcessListError.h"
#include "Services/StartupReaders/AutostartEntries.h"
#include "Services/StartupReaders/PackageOwners.h"
#include "Services/StartupReaders/ScheduledJobInventory.h"
#include "Services/StartupReaders/SystemdUnits.h"
#include "Support/ApplicationDesktopEntry.h"
#include "Support/DesktopEntry.h"
#include "Support/FormatSignature.h"
#include "Support/LocalizationCatalog.h"
#include "Support/LocalizedFormat.h"
#include "Support/LogSink.h"
#include "Support/Meminfo.h"
#include "Support/PathIdentity.h"
#include "Support/PluralTable.h"
#include "Support/PropertyList.h"
#include "Support/SettingsDocument.h"
#include "Support/StringsTable.h"
#include "Support/ValidUtf8.h"

#include <nlohmann/json.hpp>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <set>
#include <system_error>
#include <variant>

namespace deruzev::fuzz {
namespace {

using namespace duruzivoza;

void require(bool holds, const char* property) {
    if (!holds) {
        throw PropertyViolation(property);
    }
}

// One folder for the files a target writes, made once per process and
// emptied before every input.
class Scratch {
public:
    Scratch() {
        auto base = std::filesystem::temp_directory_path() / "deruzev-fuzz-XXXXXX";
        std::string pattern = base.string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("fuzz: cannot create a scratch folder");
        }
        root_ = pattern;
        work_ = root_ / "work";
    }
    ~Scratch() {
        std::error_code error;
        std::filesystem::remove_all(root_, error);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    // The empty folder for one input's files.
    const std::filesystem::path& fresh() const {
        std::error_code error;
        std::filesystem::remove_all(work_, error);
        std::filesystem::create_directories(work_, error);
        return work_;
    }

    std::filesystem::path logs() const { return root_ / "logs"; }

    static void write(const std::filesystem::path& path, std::string_view contents) {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream stream(path, std::ios::binary | std::ios::trunc);
        stream.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    }

private:
    std::filesystem::path root_;
    std::filesystem::path work_;
};

const Scratch& scratch() {
    static const Scratch folder;
    return folder;
}

// --- The container engine -------------------------------------------------

void httpResponse(std::string_view input) {
    try {
        auto response = DockerHTTPResponseParser::parse(input);
        require(response.body.size() <= input.size(), "a body is never longer than the answer");
        (void)response.header("content-length");
        (void)response.isSuccessful();
    } catch (const DockerTransportError&) {
    }
    try {
        auto data = DockerHTTPResponseParser::dechunk(input);
        require(data.size() <= input.size(), "de-chunked data is never longer than the body");
    } catch (const DockerTransportError&) {
    }
}

void requestPath(std::string_view input) {
    const auto identifier = DockerPercentEncoding::encoded(input);
    for (char character : identifier) {
        require(DockerPercentEncoding::isKept(character) || character == '%',
                "an encoded identifier keeps only kept bytes");
    }
    const std::string path = "/v1.43/images/" + identifier + "/json?filters=" + identifier;
    require(DockerPercentEncoding::isSafeRequestPath(path), "a percent-encoded request path is always accepted");
    (void)DockerSocketTransport::request("GET", path);
    // Raw bytes are accepted only when they need no encoding.
    if (DockerPercentEncoding::isSafeRequestPath(input)) {
        require(input.find_first_of(" \r\n") == std::string_view::npos, "a safe path holds no line break or space");
    }
}

void dockerJSON(std::string_view input) {
    if (input.empty()) {
        return;
    }
    const auto selector = static_cast<unsigned char>(input.front()) % 7;
    const auto body = input.substr(1);
    try {
        switch (selector) {
        case 0: {
            auto usage = DockerDiskUsage::decode(body);
            require(usage.layerBytes >= 0, "no byte count is negative (layers)");
            for (const auto& image : usage.images) {
                require(image.sharedBytes >= 0 && image.containerCount >= 0 && image.uniqueBytes() >= 0,
                        "no byte count is negative (images)");
            }
            for (const auto& container : usage.containers) {
                require(container.writableBytes >= 0, "no byte count is negative (containers)");
            }
            for (const auto& record : usage.buildCache) {
                require(record.bytes >= 0, "no byte count is negative (build cache)");
            }
            break;
        }
        case 1:
            (void)DockerImageConfiguration::decode(body);
            break;
        case 2:
            for (const auto& container : DockerContainerUsage::decodeList(body)) {
                require(container.writableBytes >= 0, "no byte count is negative (container list)");
                (void)container.displayName();
            }
            break;
        case 3:
            (void)DockerInfo::decode(body);
            break;
        case 4:
            require(DockerContainerMemory::decode(body).usedBytes >= 0, "no byte count is negative (statistics)");
            break;
        case 6: {
            const auto volume = DockerVolumeUsage::decode(body);
            require(volume.bytes.value_or(0) >= 0 && volume.referenceCount.value_or(0) >= 0,
                    "no count is negative (volume record)");
            break;
        }
        default:
            (void)DockerAPI::refusalMessage(body);
            break;
        }
    } catch (const DockerDecodingError&) {
    }
}

// What the engine answered a removal call with: an image removal's list of
// entries (first byte even) or a build-cache prune's figures (odd).
void callAnswer(std::string_view input) {
    if (input.empty()) {
        return;
    }
    const auto body = input.substr(1);
    if (static_cast<unsigned char>(input.front()) % 2 == 0) {
        const auto effect =
            RemovalCallRunner::effectOf(DockerCall{DockerCall::Verb::delete_, "/images/x", "DELETE /images/x"}, body);
        require(effect == RemovalCallEffect::done || effect == RemovalCallEffect::untaggedOnly,
                "an image removal is done or only untagged");
        return;
    }
    const auto effect =
        RemovalCallRunner::effectOf(DockerCall{DockerCall::Verb::post, "/build/prune", "POST /build/prune"}, body);
    require(effect.kind == RemovalCallEffect::Kind::reclaimed ||
                effect.kind == RemovalCallEffect::Kind::nothingReclaimed,
            "a prune reclaims some bytes or nothing");
    require(effect.reclaimedBytes >= 0, "no reclaimed byte count is negative");
}

void endpointConfiguration(std::string_view input) {
    const auto pieces = parts(input, 3);
    const auto& home = scratch().fresh();
    Scratch::write(home / ".docker/config.json", pieces[0]);
    Scratch::write(home / ".docker/contexts/meta/0123abcd/meta.json", pieces[1]);
    DockerEndpointResolver::Environment environment;
    if (!pieces[2].empty()) {
        environment["DOCKER_HOST"] = std::string(pieces[2]);
    }
    for (const auto& chosen : {DockerEndpointResolver::Environment{}, environment}) {
        try {
            auto endpoint = DockerEndpointResolver(home, chosen).resolve();
            require(!endpoint.socketPath.empty(), "a resolved endpoint names a socket");
        } catch (const DockerEndpointError&) {
        }
    }
}

// --- The removal log ------------------------------------------------------

const DayFormatter& istanbul() {
    static const DayFormatter formatter(*Calendar::gregorian("Europe/Istanbul"));
    return formatter;
}

void dayFile(std::string_view input) {
    try {
        auto records = RemovalDayFile::decode(input);
        auto encoded = RemovalDayFile::encode(records);
        require(RemovalDayFile::decode(encoded) == records, "a re-encoded day file decodes to the same records");
        require(RemovalDayFile::decodeRepairingTornTail(encoded).records == records,
                "a whole day file needs no repair");
    } catch (const RemovalDayFile::DecodingError&) {
    }
    try {
        (void)RemovalDayFile::decodeRepairingTornTail(input);
    } catch (const RemovalDayFile::DecodingError&) {
    }
    if (auto moment = RemovalDayFile::parseTimestamp(input)) {
        require(RemovalDayFile::parseTimestamp(RemovalDayFile::timestampText(*moment)) == moment,
                "a timestamp written back reads as the same moment");
    }
    (void)RemovalDayFile::parseFileURL(input);
    for (const auto* formatter : {&istanbul(), &DayFormatter::shared()}) {
        auto name = input.substr(0, 10);
        if (auto day = formatter->date(name)) {
            require(formatter->string(*day) == name, "a day's name formats back to itself");
        }
    }
}

void removalLogTotals(std::string_view input) {
    static const std::array<const char*, 4> names = {"2024-03-01.json", "2024-02-29.json", "2023-12-31.json",
                                                     "9999-12-31.json"};
    const auto pieces = parts(input, names.size());
    const auto& directory = scratch().fresh();
    for (std::size_t index = 0; index < names.size(); ++index) {
        if (!pieces[index].empty()) {
            Scratch::write(directory / names[index], pieces[index]);
        }
    }
    const auto now = std::chrono::system_clock::time_point(std::chrono::seconds(1'710'000'000));
    RemovalLog log(directory, istanbul(), [now] { return now; });
    auto days = log.history(RemovalLog::allDays);
    auto totals = log.totals(now, istanbul().calendar());
    require(totals.bytes >= 0 && totals.bytesThisMonth >= 0 && totals.itemCount >= 0 && totals.applicationCount >= 0,
            "no total is negative");
    require(totals.bytesThisMonth <= totals.bytes, "this month's bytes are part of all bytes");
    (void)days;
}

// --- Localization ---------------------------------------------------------

const std::vector<std::vector<FormatArgument>>& argumentLists() {
    static const std::vector<std::vector<FormatArgument>> lists = {
        {},
        {3},
        {1},
        {0},
        {std::string("text")},
        {2.5},
        {1, std::string("name")},
        {std::string("name"), 2, 0.5},
        {std::numeric_limits<std::int64_t>::min()},
        {std::numeric_limits<std::uint64_t>::max()},
        {-1.0 / 0.0},
    };
    return lists;
}

constexpr std::array<const char*, 6> locales = {"en_US", "tr_TR", "ar_EG", "ru_RU", "de_DE", "ja_JP"};

void formatStrings(std::string_view input) {
    const FormatSignature signature(input);
    if (const auto& kinds = signature.kinds()) {
        for (const auto& conversion : signature.conversions()) {
            require(!conversion.position ||
                        (*conversion.position >= 1 && *conversion.position <= static_cast<std::int64_t>(kinds->size())),
                    "an accepted signature names only arguments that exist");
        }
    }
    for (const auto& arguments : argumentLists()) {
        (void)signature.accepts(arguments);
        for (const char* locale : locales) {
            (void)LocalizedFormat::format(input, arguments, locale);
        }
    }
}

void stringsTable(std::string_view input) {
    StringsTable::Problem problem;
    std::vector<std::string> repeated;
    if (auto table = StringsTable::parse(input, &problem, &repeated)) {
        for (const auto& [key, value] : table->entries()) {
            require(table->text(key) == value, "every key finds its text");
        }
    }
}

void formatPlurals(const PluralTable& table) {
    for (const auto& [key, entry] : table.entries()) {
        for (const auto& arguments : argumentLists()) {
            for (const char* language : {"en", "tr", "ar", "ru"}) {
                (void)LocalizedFormat::formatPlural(entry, arguments, language, "en_US");
            }
        }
    }
}

void pluralTable(std::string_view input) {
    // Through the real catalogue: a resource folder with this dictionary.
    const auto& folder = scratch().fresh();
    Scratch::write(folder / "en.lproj/Localizable.stringsdict", input);
    auto table = LocalizationCatalog::Table::load(folder / "en.lproj", "en");
    LocalizationCatalog catalog(table, std::nullopt, "en_US");
    for (const auto& [key, entry] : table.plurals.entries()) {
        for (const auto& arguments : argumentLists()) {
            (void)catalog.format(key, arguments);
        }
    }
    formatPlurals(table.plurals);
    // Its JSON form.
    auto json = nlohmann::json::parse(input.begin(), input.end(), nullptr, false);
    if (!json.is_discarded()) {
        formatPlurals(PluralTable::fromDictionary(json));
    }
}

// --- /proc and the system -------------------------------------------------

void mountInfo(std::string_view input) {
    auto entries = MountInfo::parse(input);
    (void)MountInfo::visibleVolumes(entries);
    for (const auto& entry : entries) {
        (void)MountInfo::isHidden(entry);
        (void)entry.isReadOnly();
    }
    (void)MountInfo::decodeEscapes(input);
}

void meminfo(std::string_view input) {
    for (const char* name :
         {"MemTotal", "MemFree", "MemAvailable", "Cached", "SwapTotal", "SwapFree", "Zswap", "Zswapped", "Shmem"}) {
        if (auto bytes = Meminfo::bytes(input, name)) {
            require(*bytes >= 0, "no byte count is negative (meminfo)");
        }
    }
}

class QuietProbe : public ProcessProbe {
public:
    bool canSignal(std::int32_t) const override { return false; }
    long clockTicksPerSecond() const override { return 100; }
    long pageSize() const override { return 4096; }
    std::uint32_t userID() const override { return 1000; }
};

void processTable(std::string_view input) {
    static const std::array<const char*, 8> files = {"stat",         "4242/stat",    "4242/statm",  "4242/smaps_rollup",
                                                     "4242/cmdline", "4242/environ", "4242/status", "17/stat"};
    const auto pieces = parts(input, files.size());
    const auto& root = scratch().fresh();
    for (std::size_t index = 0; index < files.size(); ++index) {
        Scratch::write(root / files[index], pieces[index]);
    }
    ProcessList list(root, std::make_shared<QuietProbe>());
    try {
        for (const auto& process : list.snapshot(ProcessList::Footprints::privateMemory)) {
            if (process.footprintBytes) {
                require(*process.footprintBytes >= 0, "no byte count is negative (footprint)");
            }
        }
        auto read = list.privateMemoryReader();
        for (const auto& process : list.snapshot()) {
            if (process.footprintBoundBytes) {
                require(*process.footprintBoundBytes >= 0, "no byte count is negative (footprint bound)");
            }
            if (auto footprint = read(process)) {
                require(*footprint >= 0, "no byte count is negative (footprint read later)");
            }
        }
        (void)list.identities();
    } catch (const ProcessListError&) {
    }
    (void)list.launch(4242);
    (void)list.resolvePath(4242);
}

void pidNamespace(std::string_view input) {
    const auto& root = scratch().fresh();
    Scratch::write(root / "4242/status", input);
    (void)PidNamespace::isNamespaceInit(root, 4242);
}

void tcpTable(std::string_view input) {
    for (const auto& row : TcpTable::parse(input)) {
        require((row.localAddress.size() == 8 || row.localAddress.size() == 32) &&
                    std::all_of(row.localAddress.begin(), row.localAddress.end(),
                                [](unsigned char c) { return std::isxdigit(c) != 0; }),
                "an address is 8 or 32 hexadecimal digits (tcp table)");
    }
}

// --- Files of other programs ----------------------------------------------

void infoPropertyList(std::string_view input) {
    const auto& root = scratch().fresh();
    Scratch::write(root / "Applications/Tool.app/Contents/Info.plist", input);
    InstalledToolProbe probe({root / "Applications"}, {}, true, BundleIdentifier::of);
    (void)probe.presence(ToolPresenceRule::application({"Tool"}, {"com.example.tool"}));
}

void preferenceFile(std::string_view input) { (void)BrokenPreferences::reading(input); }

// A desktop entry as the broken-launcher check and the startup readers take
// it: lists never hold an empty item, a command never an empty program, and
// switching the entry off writes an entry that reads as off.
void desktopEntry(std::string_view input) {
    (void)BrokenLaunchers::reading(input);
    (void)BrokenLaunchers::tryExec(input);
    const auto parsed = DesktopEntry::parse(input);
    const auto* entry = std::get_if<DesktopEntry>(&parsed);
    if (entry == nullptr) {
        return;
    }
    for (const auto* key : {"OnlyShowIn", "NotShowIn", "Categories"}) {
        for (const auto& item : entry->strings(key)) {
            require(!item.empty(), "list items are never empty (desktop entry)");
        }
    }
    for (const auto* key : {"Exec", "TryExec"}) {
        if (auto value = entry->string(key)) {
            if (auto arguments = DesktopEntry::execArguments(*value); arguments && !arguments->empty()) {
                require(!arguments->front().empty(), "a command names its program (desktop entry)");
            }
        }
    }
    (void)entry->localeString("Name", "de_DE.UTF-8@euro");
    // The startup switch's edits: off reads hidden, on reads not hidden, and
    // on after off gives back the very bytes of an entry that was on.
    const auto hides = [](std::string_view value) { return AutostartEntries::sessionTrue(std::string(value)); };
    const auto offText = DesktopEntry::withLine(input, "Hidden", "true");
    const auto off = DesktopEntry::parse(offText);
    const auto* offEntry = std::get_if<DesktopEntry>(&off);
    require(offEntry != nullptr && AutostartEntries::isHidden(*offEntry), "an entry switched off reads as off");
    const auto on = DesktopEntry::parse(DesktopEntry::withoutLastLines(input, "Hidden", hides));
    const auto* onEntry = std::get_if<DesktopEntry>(&on);
    require(onEntry != nullptr && !AutostartEntries::isHidden(*onEntry), "an entry switched on reads as on");
    if (!AutostartEntries::isHidden(*entry)) {
        require(DesktopEntry::withoutLastLines(offText, "Hidden", hides) == input,
                "off then on gives the entry back byte for byte");
    }
}

// An installed application's desktop entry: every reading of a parsed entry,
// the Exec arguments, and the application the entry describes.
void applicationDesktopEntry(std::string_view input) {
    const auto entry = ApplicationDesktopEntry::parse(input);
    if (!entry) {
        return;
    }
    require(entry->hasGroup(ApplicationDesktopEntry::mainGroup), "a parsed entry has its main group");
    auto noNul = [](const std::optional<std::string>& value) {
        require(!value || value->find('\0') == std::string::npos, "no value holds a NUL byte");
    };
    for (const auto& group : entry->groups()) {
        require(entry->hasGroup(group), "every listed group is there");
        for (const auto* key : {"Name", "Exec", "Categories", "Icon"}) {
            noNul(entry->raw(key, group));
            noNul(entry->string(key, group));
            noNul(entry->localeString(key, "de_DE.UTF-8@euro", group));
            (void)entry->boolean(key, group);
            for (const auto& item : entry->strings(key, group)) {
                require(!item.empty(), "list items are never empty");
            }
        }
    }
    if (auto exec = entry->string("Exec")) {
        const auto arguments = ApplicationDesktopEntry::execArguments(*exec);
        require(arguments.empty() || !arguments.front().empty(), "a command names its program");
    }
    const auto& root = scratch().fresh();
    const auto file = root / "share/applications/org.example.Tool.desktop";
    Scratch::write(file, input);
    const XdgLocations locations(root / "home", root, {{"XDG_DATA_DIRS", (root / "share").string()}});
    if (auto application = LinuxApplications::read(*entry, file, "org.example.Tool", locations, {})) {
        (void)application->tokens();
        (void)application->bundle();
        require(application->program.native().find('\0') == std::string::npos &&
                    application->location.native().find('\0') == std::string::npos,
                "no path of an application holds a NUL byte");
        if (application->kind == LinuxApplicationKind::appImage ||
            application->kind == LinuxApplicationKind::userLocal) {
            require(!application->program.empty(), "an AppImage or a folder of its own comes from a program there");
        }
        require(application->location != root / "home/Applications",
                "the folder of user-local programs is no application");
    }
}

// The package database: a status file, then one package's file list.
// The package manager's log: the first part as the current log, the second
// as a rotated one; a removed name is always a package name, and the file
// reader finds what the text parser finds.
void packageLog(std::string_view input) {
    const auto removed = DpkgLog::removedPackages(input);
    for (const auto& name : removed) {
        require(DpkgLog::isPackageName(name), "a removed package is named as Debian names packages");
    }
    require(DpkgLog::removedPackages(std::string(input) + "\n") == removed,
            "the last line counts without a final line feed");
    const auto pieces = parts(input, 2);
    const auto& root = scratch().fresh();
    Scratch::write(root / "var/log/dpkg.log", pieces[0]);
    Scratch::write(root / "var/log/dpkg.log.1", pieces[1]);
    const auto reading = DpkgLog::read(root);
    require(reading.unreadable.empty(), "a plain log is always readable");
    auto expected = DpkgLog::removedPackages(pieces[0]);
    expected.merge(DpkgLog::removedPackages(pieces[1]));
    require(reading.removed == expected, "the files give what their texts give");
}

void packageStatus(std::string_view input) {
    const auto packages = DebianPackageDatabase::parseStatus(input);
    for (const auto& package : packages) {
        require(!package.name.empty(), "an installed package has a name");
        require(package.installedKilobytes >= 0, "no installed size is negative");
        require(package.installedBytes() >= package.installedKilobytes, "a size in bytes saturates, never wraps");
        require(!package.markedProtected || package.isProtected(), "a protected package is never offered");
    }
    // The line feed that closes the last line changes nothing.
    require(DebianPackageDatabase::parseStatus(std::string(input) + "\n") == packages,
            "the last stanza counts without a final line feed");
    const auto pieces = parts(input, 2);
    const auto& root = scratch().fresh();
    Scratch::write(root / "var/lib/dpkg/status", pieces[0]);
    Scratch::write(root / "var/lib/dpkg/info/tool.list", pieces[1]);
    const auto database = DebianPackageDatabase::read(root);
    for (const auto& [name, package] : database.packages()) {
        require(name == package.name, "packages are kept by their name");
    }
    (void)database.owner("/usr/bin/tool");
    // The startup items' owners: both spellings of a merged path in one batch
    // get the same package.
    const PackageOwners owners(root);
    const auto bin = (root / "bin/tool").string();
    const auto usrBin = (root / "usr/bin/tool").string();
    const auto found = owners.owners({bin, usrBin});
    const auto ownerOf = [&](const std::string& path) {
        const auto one = found.find(path);
        return one == found.end() ? std::string() : one->second;
    };
    require(ownerOf(bin) == ownerOf(usrBin), "a merged path has one owner whichever way it is spelled");
}

// A user's service file, read for whether it runs an application.
void userUnit(std::string_view input) {
    for (const auto& value : ResidueInventory::unitValues(input, "Service", "ExecStart")) {
        require(!value.empty(), "a value is never empty");
        require(value.find('\0') == std::string::npos, "a value never holds a NUL byte (unit)");
        for (const auto* unit : {"tool.service", "tool@one.service"}) {
            if (auto arguments = SystemdUnits::execArguments(value, unit, std::string("/home/fuzz"))) {
                require(arguments->empty() || !arguments->front().empty(), "a command names its program (unit)");
            }
        }
    }
    const auto& root = scratch().fresh();
    const auto home = root / "home";
    Scratch::write(home / ".config/systemd/user/tool.service", input);
    LinuxApplication application;
    application.desktopID = application.identifier = "org.example.Tool";
    application.kind = LinuxApplicationKind::userLocal;
    application.location = home / "Applications/Tool";
    application.program = home / "Applications/Tool/tool";
    const ResidueInventory inventory(XdgLocations(home, root, {}), {},
                                     [] { return std::optional<std::string>(std::string()); });
    for (const auto& finding : inventory.residue(application, {}, {}).findings) {
        require(finding.url.native().starts_with(home.native()), "a piece lies in the home folder");
    }
}

// The user's folders: none holds a NUL byte or is the home folder or one
// holding it, read from the text and from the file in a scratch home.
void userDirs(std::string_view input) {
    const std::filesystem::path fuzzHome = "/home/fuzz";
    for (const auto& [key, folder] : UserFolders::parseUserDirs(input, fuzzHome)) {
        require(folder.native().find('\0') == std::string::npos, "no folder holds a NUL byte (user dirs)");
        const auto relative = fuzzHome.lexically_relative(folder);
        require(relative.empty() || *relative.begin() == "..", "no folder is the home or holds it (user dirs)");
    }
    const auto home = scratch().fresh() / "home";
    Scratch::write(home / ".config/user-dirs.dirs", input);
    auto check = [&](const std::filesystem::path& folder) {
        require(folder.native().find('\0') == std::string::npos, "no folder holds a NUL byte (user folder)");
        require(folder != home && folder.lexically_normal() != home.lexically_normal(),
                "no user folder is the home itself");
    };
    check(UserFolders::userDirectory(home, "DOWNLOAD", "Downloads"));
    check(UserFolders::userDirectory(home, "DOCUMENTS", "Documents"));
    for (const auto& folder : UserFolders::declaredUserDirectories(home)) {
        check(folder);
    }
}

// The protections the kernel publishes: its lockdown, AppArmor and SELinux
// words and the profile list, one file each. Every reading has a reason, and
// a word not understood is named only isolated, as outside text.
void kernelProtection(std::string_view input) {
    static const std::array<const char*, 4> files = {"sys/kernel/security/lockdown",
                                                     "sys/module/apparmor/parameters/enabled", "sys/fs/selinux/enforce",
                                                     "sys/kernel/security/apparmor/profiles"};
    const auto pieces = parts(input, files.size());
    const auto& root = scratch().fresh();
    for (std::size_t index = 0; index < files.size(); ++index) {
        if (!pieces[index].empty()) {
            Scratch::write(root / files[index], pieces[index]);
        }
    }
    const LinuxProtectionInventory inventory(root);
    for (const auto& reading : {inventory.lockdown(), inventory.accessControl()}) {
        require(!reading.reason.empty(), "every reading says why");
        if (reading.state == ProtectionReading::State::unknown && reading.reason.find('\x1b') != std::string::npos) {
            require(reading.reason.find("\u2068") != std::string::npos, "a kernel's word is named isolated");
        }
    }
}

// A search list or a temporary folder from the environment: every listed
// folder is full and normal, and stays below a system root it is placed
// under; the temporary folder is the input only when it is a plain folder of
// its own, never the root, the home or a folder holding it.
void searchList(std::string_view input) {
    const std::filesystem::path root = "/srv/machine";
    for (const auto& folder : OutsideFolder::listedFolders("FUZZ_LIST", input)) {
        const auto& text = folder.native();
        require(text.starts_with('/') && text.find('\0') == std::string::npos, "a listed folder is full");
        require(folder == folder.lexically_normal() && (text == "/" || !text.ends_with('/')),
                "a listed folder is in its normal form");
        for (const auto& part : folder) {
            require(part != "." && part != "..", "a listed folder names no \".\" or \"..\"");
        }
        const auto placed = (root / folder.relative_path()).lexically_normal();
        require(placed == root || placed.native().starts_with(root.native() + "/"),
                "a listed folder placed below the root stays there");
    }
    const std::filesystem::path home = "/home/fuzz";
    const auto temporary = UserFolders::temporary({{"TMPDIR", std::string(input)}}, home, root);
    require(temporary.native().find('\0') == std::string::npos, "the temporary folder holds no NUL byte");
    auto plain = temporary.lexically_normal().native();
    while (plain.size() > 1 && plain.back() == '/') {
        plain.pop_back();
    }
    require(plain != "/" && plain != root.native() && plain != home.native() && plain != "/home",
            "the temporary folder is not the root, the home or a folder holding it");
}

// Launch jobs, disabled lists and bundles through the one property-list reader.
void propertyList(std::string_view input) {
    const auto& root = scratch().fresh();
    const auto file = root / "job.plist";
    Scratch::write(file, input);
    (void)PropertyList::read(file);
}

// The disk-image tool's answer: every path found is canonical.
void hdiutilInfo(std::string_view input) {
    if (auto paths = DiskImageTool::parse(input)) {
        for (const auto& path : *paths) {
            require(PathIdentity::canonical(path) == path, "image paths are canonical");
        }
    }
}

// A device backup's three property lists, cut apart by the separator.
void deviceBackup(std::string_view input) {
    const auto pieces = parts(input, 3);
    const auto& home = scratch().fresh();
    const auto folder = home / "Library/Application Support/MobileSync/Backup/0001";
    Scratch::write(folder / "Info.plist", pieces[0]);
    Scratch::write(folder / "Manifest.plist", pieces[1]);
    Scratch::write(folder / "Status.plist", pieces[2]);
    const auto backups = DeviceBackupInventory(home).backups();
    require(backups.size() == 1, "one backup folder is one backup");
    require(backups[0].hasMetadata == backups[0].deviceName.has_value(), "metadata means a device name");
}

// A firmware file name: the device, when found, starts the name's first piece.
void firmwareName(std::string_view input) {
    auto [device, version] = FirmwareInventory::parse(input);
    if (device) {
        require(device->starts_with("iP") && input.find(*device) != std::string_view::npos,
                "the device is read from the name");
    }
    if (version) {
        require(device && version->find('.') != std::string::npos, "a version comes with a device and a full stop");
    }
}

// The system-extension database, and the file URL of a staged extension in it.
void extensionDatabase(std::string_view input) {
    for (const auto& record : SystemExtensionDatabase::parse(input)) {
        if (record.stagedDirectory) {
            require(record.stagedDirectory->is_absolute(), "a staged folder is an absolute path");
        }
    }
}

void fileURL(std::string_view input) {
    if (const auto path = FileURL::path(input)) {
        require(path->is_absolute(), "a file URL gives an absolute path");
        require(path->string().find('\0') == std::string::npos, "a file URL path holds no NUL");
    }
}

// A WebKit binary cookies file: a count never comes from bytes that are not
// there, and is never negative.
void binaryCookies(std::string_view input) {
    if (auto count = BinaryCookieFile::cookieCount(input)) {
        require(*count >= 0, "a cookie count is not negative");
        require(input.size() >= 8, "a count needs the whole header");
    }
}

// Chromium's "Local State": every name found is a non-empty text.
void localState(std::string_view input) {
    for (const auto& [folder, name] : BrowserProfileInventory::chromiumProfileNames(input)) {
        require(!name.empty(), "a profile name is not empty");
        (void)folder;
    }
}

// Firefox's profile list: every entry kept names a path.
void profilesIni(std::string_view input) {
    for (const auto& entry : BrowserProfileInventory::geckoProfileEntries(input)) {
        require(!entry.path.empty(), "a listed profile has a path");
    }
}

// --- The helper's socket --------------------------------------------------

void helperFrames(std::string_view input) {
    namespace wire = ::deruzev::PrivilegedHelping;
    auto result = wire::nextFrame(input);
    if (const auto* frame = std::get_if<wire::Frame>(&result)) {
        require(frame->consumed <= input.size() && frame->payload.size() < frame->consumed,
                "a frame lies within the received bytes");
        (void)wire::decodeRequest(frame->payload);
        (void)wire::decodeReply(frame->payload);
    }
    auto request = wire::decodeRequest(input);
    if (const auto* decoded = std::get_if<wire::Request>(&request)) {
        auto framed = wire::encode(*decoded);
        require(framed.has_value(), "a decoded request can be sent again");
        auto again = wire::nextFrame(*framed);
        const auto* frame = std::get_if<wire::Frame>(&again);
        require(frame != nullptr, "an encoded request is one frame");
        auto back = wire::decodeRequest(frame->payload);
        require(std::holds_alternative<wire::Request>(back) && std::get<wire::Request>(back) == *decoded,
                "a request survives its round trip");
    }
    if (auto reply = wire::decodeReply(input)) {
        auto framed = wire::encode(*reply);
        auto again = wire::nextFrame(framed);
        const auto* frame = std::get_if<wire::Frame>(&again);
        require(frame != nullptr && wire::decodeReply(frame->payload) == reply, "a reply survives its round trip");
    }
}

void procStat(std::string_view input) {
    if (auto ticks = ProcessorTicks::parse(input)) {
        if (auto fraction = ticks->busyFraction(ProcessorTicks{})) {
            require(*fraction >= 0 && *fraction <= 1, "a busy share lies within 0...1 (proc stat)");
        }
    }
}

void netDev(std::string_view input) {
    auto rows = NetworkCounters::parseDeviceTable(input);
    if (!rows) {
        return;
    }
    std::map<std::string, NetworkCounters::InterfaceKind> kinds;
    for (const auto& [name, counters] : *rows) {
        require(!name.empty() && name.find_first_of(": \t") == std::string::npos,
                "an interface name is one word (net dev)");
        kinds[name] = NetworkCounters::InterfaceKind{name.size() % 2 == 0, name.size() % 3 == 0};
    }
    auto counted = NetworkCounters::counted(*rows, kinds);
    auto volume = counted.bytesCarried(NetworkCounters::counted(*rows, {}));
    require(volume.receivedBytes >= 0 && volume.sentBytes >= 0, "bytes carried are never negative (net dev)");
}

void powerSupply(std::string_view input) {
    auto attributes = MachineSensors::parseSupplyEvent(input);
    for (bool onPower : {false, true}) {
        auto battery = MachineSensors::batteryReading(attributes, onPower);
        require(battery.chargeFraction >= 0 && battery.chargeFraction <= 1, "a charge lies within 0...1 (supply)");
        require(!battery.healthFraction || (*battery.healthFraction > 0 && *battery.healthFraction <= 1),
                "health lies within 0...1 and comes only from positive figures (supply)");
        require(battery.isOnPower == onPower, "on power as given (supply)");
    }
}

void osRelease(std::string_view input) {
    if (auto name = SystemFacts::prettyName(input)) {
        require(!name->empty(), "a pretty name is never blank (os-release)");
    }
    (void)SystemFacts::versionOfRelease(input);
    (void)SystemFacts::processorName(input);
    if (auto uptime = SystemFacts::uptimeSeconds(input)) {
        require(std::isfinite(*uptime) && *uptime >= 0, "an uptime is finite and not negative (uptime)");
    }
}

// A log file read back for the problem report, then its redaction: the home
// folder never survives where a path goes on below it.
void problemReportLog(std::string_view input) {
    bool keeping = false;
    auto cutoff = std::chrono::system_clock::time_point(std::chrono::hours(24 * 365 * 50));
    auto kept = duruzivoza::DeruzevLogs::linesSince(input, cutoff, keeping);
    require(kept.size() <= input.size() + 1, "kept lines are never longer than the file");
    auto tail = duruzivoza::DeruzevLogs::tail(kept, 3000);
    require(tail.size() <= kept.size(), "the tail is part of the lines");
    duruzivoza::ReportRedaction redaction("/home/fuzzhome", {"Fuzzname"});
    auto redacted = redaction.apply(duruzivoza::validUtf8(tail));
    require(redacted.find("/home/fuzzhome/") == std::string::npos, "the home never survives (problem report)");
}

// --- Readers added later --------------------------------------------------

// The privacy-grant database: any file is either refused or read row by row.
void tccDatabase(std::string_view input) {
    const auto file = scratch().fresh() / "TCC.db";
    Scratch::write(file, input);
    try {
        for (const auto& grant : TCCDatabase::grants(file)) {
            (void)grant;
        }
    } catch (const TCCDatabase::Failure&) {
    }
}

// The localization table of the quit prompt's buttons.
void quitPromptTable(std::string_view input) {
    for (const auto& languages :
         {std::vector<std::string>{"en"}, std::vector<std::string>{"de-DE", "fr", "en"}, std::vector<std::string>{}}) {
        if (auto buttons = QuitPromptButtons::resolve(input, languages)) {
            (void)buttons;
        }
    }
}

// Host memory: /proc/meminfo and /proc/pressure/memory.
void memoryFiles(std::string_view input) {
    const auto pieces = parts(input, 2);
    const std::string pressure(pieces[1]);
    for (const std::string* text : {&pressure, static_cast<const std::string*>(nullptr)}) {
        try {
            auto snapshot = MemorySnapshot::fromTexts(pieces[0], text, 4096);
            require(snapshot.freeBytes >= 0 && snapshot.activeBytes >= 0 && snapshot.inactiveBytes >= 0 &&
                        snapshot.wiredBytes >= 0 && snapshot.compressedBytes >= 0 && snapshot.swapTotalBytes >= 0 &&
                        snapshot.swapUsedBytes >= 0,
                    "no byte count is negative (memory)");
            require(snapshot.swapUsedBytes <= snapshot.swapTotalBytes, "used swap is within the swap (memory)");
        } catch (const MemorySnapshotError&) {
        }
    }
    if (auto total = HostMemory::totalBytes(pieces[0])) {
        require(*total >= 0, "no byte count is negative (host memory)");
    }
}

// An image reference as the engine names it.
void imageReference(std::string_view input) {
    auto reference = DockerReference::parse(input);
    require(reference.text == input, "the reference keeps its text");
    if (reference.tag) {
        require(reference.tag->find('/') == std::string::npos, "a tag holds no slash");
    }
    (void)reference.shortName();
    (void)reference.isUntagged();
}

// The links of /proc/<pid>/fd: only "socket:[n]" links give an inode.
void descriptorLinks(std::string_view input) {
    const auto& root = scratch().fresh();
    const auto folder = root / "4242" / "fd";
    std::filesystem::create_directories(folder);
    std::size_t from = 0;
    for (int number = 0; number < 32 && from <= input.size(); ++number) {
        auto end = std::min(input.find('\n', from), input.size());
        const std::string target(input.substr(from, end - from));
        from = end + 1;
        if (target.empty() || target.find('\0') != std::string::npos) {
            continue;
        }
        (void)::symlink(target.c_str(), (folder / std::to_string(number)).c_str());
    }
    // The numbers the socket links name.
    std::set<std::uint64_t> named;
    from = 0;
    while (from <= input.size()) {
        auto end = std::min(input.find('\n', from), input.size());
        auto line = input.substr(from, end - from);
        from = end + 1;
        if (line.starts_with("socket:[") && line.ends_with(']') && line.size() > 9) {
            std::uint64_t number = 0;
            auto digits = line.substr(8, line.size() - 9);
            auto [last, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
            if (error == std::errc() && last == digits.data() + digits.size()) {
                named.insert(number);
            }
        }
    }
    ProcessSockets sockets(root);
    for (auto inode : sockets.socketInodes(4242)) {
        require(named.contains(inode), "an inode comes from a socket link");
    }
}

// The kernel's socket-diagnostics answer.
void netlinkAnswer(std::string_view input) {
    std::span<const std::uint8_t> datagram(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
    try {
        auto answer = SocketDiagnostics::parse(datagram);
        require(answer.sockets.size() <= input.size() / 16, "every socket comes from its own message");
        for (const auto& socket : answer.sockets) {
            (void)SocketDiagnostics::remoteAddressText(socket);
        }
    } catch (const std::system_error&) {
    }
}

// The address-owner table, inflated and compressed.
void networkOwners(std::string_view input) {
    auto look = [](const NetworkOwners& owners) {
        for (const char* address : {"203.0.113.7", "10.1.2.3", "2001:db8::1", "::ffff:8.8.8.8", "not an address"}) {
            (void)owners.owner(address);
        }
    };
    try {
        look(NetworkOwners::fromInflated(input));
    } catch (const NetworkOwners::TableError&) {
    }
    try {
        look(NetworkOwners(input));
    } catch (const NetworkOwners::TableError&) {
    } catch (const NetworkOwners::InflationError&) {
    }
}

// Crontab lines: every job line is trimmed, not blank and no comment.
void crontabLines(std::string_view input) {
    for (const auto& line : ScheduledJobInventory::jobLines(input)) {
        require(!line.empty() && line.front() != '#', "a job line is neither blank nor a comment");
        require(line.front() != ' ' && line.back() != ' ', "a job line is trimmed");
    }
}

// At job files: the command holds no blank line and no line break, and a
// job's name gives a time only in the spool's own form.
void atJob(std::string_view input) {
    const auto job = ScheduledJobInventory::parseAtJob(input);
    for (const auto& line : job.command) {
        require(!line.empty() && line.find('\n') == std::string::npos, "a command line is one non-blank line");
    }
    require(job.mailUser.find(' ') == std::string::npos, "the mailed user is one word");
    if (ScheduledJobInventory::atJobTime(input.substr(0, 64))) {
        require(input.size() == 14, "a job name is fourteen characters");
    }
}

// Desktop entries: the program of an Exec value and an entry's icon.
void desktopEntries(std::string_view input) {
    auto program = DesktopEntries::program(input);
    require(program.size() <= input.size(), "a program is part of its Exec value");
    const auto file = scratch().fresh() / "tool.desktop";
    Scratch::write(file, input);
    if (auto icon = DesktopEntries::iconOfEntry(file)) {
        require(!icon->empty(), "an icon is named");
    }
}

// The settings file: what is accepted is an object no deeper than the limit,
// and it is accepted again once written.
void settingsFile(std::string_view input) {
    auto document = SettingsDocument::parse(input);
    if (!document) {
        return;
    }
    require(document->is_object(), "settings are an object");
    const auto written = document->dump(2);
    require(SettingsDocument::nestingDepth(written) <= SettingsDocument::maximumDepth, "settings are shallow");
    require(SettingsDocument::parse(written).has_value(), "written settings are read again");
}

// Redaction: a token, an e-mail address (plain and with its "@" escaped as
// JSON writes it), a secret value with "/" escaped and the home folder
// planted anywhere in any text never survive, whatever stands around them;
// and a second pass changes nothing.
void reportRedaction(std::string_view input) {
    static const duruzivoza::ReportRedaction redaction("/home/fuzzhome", {"Fuzzname"}, "fuzzhome");
    const std::string token = "Qw7Er5Ty3Ui1Op9As8Df6Gh4Jk2Lz0Xc5Vb7Nm3";
    const std::string mail = "fuzz.person@example.org";
    const std::string escapedMail = "fuzz.person\\u0040example.org";
    const std::string home = "/home/fuzzhome/";
    const std::string secretTail = "Mq6Wn5Eb4Rv3Tc2Yx1Uz0Ia9Sb8";
    const std::string escapedSecret = "{\"secret\": \"Zx9Cv8Bn7\\/" + secretTail + "\"}";
    const auto pieces = parts(input, 5);
    const std::string text = std::string(pieces[0]) + "ghp_" + token + std::string(pieces[1]) + mail +
                             std::string(pieces[2]) + home + std::string(pieces[3]) + " " + escapedMail + " " +
                             escapedSecret + " " + std::string(pieces[4]);
    const auto redacted = redaction.apply(duruzivoza::validUtf8(text));
    require(redacted.find(token) == std::string::npos, "no planted token survives (redaction)");
    require(redacted.find(mail) == std::string::npos, "no planted e-mail survives (redaction)");
    require(redacted.find(escapedMail) == std::string::npos, "no escaped e-mail survives (redaction)");
    require(redacted.find(secretTail) == std::string::npos, "no secret with escaped slashes survives (redaction)");
    require(redacted.find(home) == std::string::npos, "the home folder never survives (redaction)");
    require(redaction.apply(redacted) == redacted, "a second redaction changes nothing");
    const auto plain = redaction.apply(duruzivoza::validUtf8(input));
    require(redaction.apply(plain) == plain, "a second redaction of the input changes nothing");
}

// A name in the Trash: whatever the item is called, the name it takes there
// is a name of its own, within the limit.
void trashName(std::string_view input) {
    const auto pieces = parts(input, 2);
    const std::string name(pieces[0]);
    // Only what can name an entry in a folder.
    if (name.empty() || name == "." || name == ".." ||
        name.find_first_of(std::string_view("/\0", 2)) != std::string::npos) {
        return;
    }
    const bool isDirectory = !pieces[1].empty();
    for (std::size_t attempt : {1u, 2u, 1000u}) {
        const auto candidate = Trash::candidateName(name, attempt, isDirectory);
        require(!candidate.empty() && candidate != "." && candidate != "..", "a Trash name names an entry");
        require(candidate.size() + std::string_view(".trashinfo").size() <= Trash::nameLimit,
                "a Trash name fits with its information file's suffix");
        if (name.size() > 200) {
            require(candidate.size() >= 200, "a long name is shortened, not thrown away");
        }
    }
}

// Adding a target: append it here, to targets.txt and a seed folder.
constexpr auto allTargets = std::to_array<Target>({
    {"http_response", httpResponse},
    {"request_path", requestPath},
    {"docker_json", dockerJSON},
    {"call_answer", callAnswer},
    {"endpoint_configuration", endpointConfiguration},
    {"day_file", dayFile},
    {"removal_log_totals", removalLogTotals},
    {"strings_table", stringsTable},
    {"plural_table", pluralTable},
    {"format_strings", formatStrings},
    {"mountinfo", mountInfo},
    {"meminfo", meminfo},
    {"process_table", processTable},
    {"pid_namespace", pidNamespace},
    {"tcp_table", tcpTable},
    {"info_plist", infoPropertyList},
    {"property_list", propertyList},
    {"preference_file", preferenceFile},
    {"helper_frames", helperFrames},
    {"hdiutil_info", hdiutilInfo},
    {"device_backup", deviceBackup},
    {"firmware_name", firmwareName},
    {"extension_database", extensionDatabase},
    {"file_url", fileURL},
    {"binary_cookies", binaryCookies},
    {"local_state", localState},
    {"profiles_ini", profilesIni},
    {"proc_stat", procStat},
    {"net_dev", netDev},
    {"power_supply", powerSupply},
    {"os_release", osRelease},
    {"problem_report_log", problemReportLog},
    {"tcc_database", tccDatabase},
    {"quit_prompt_table", quitPromptTable},
    {"memory_files", memoryFiles},
    {"image_reference", imageReference},
    {"descriptor_links", descriptorLinks},
    {"netlink_answer", netlinkAnswer},
    {"network_owners", networkOwners},
    {"crontab_lines", crontabLines},
    {"at_job", atJob},
    {"desktop_entries", desktopEntries},
    {"settings_file", settingsFile},
    {"report_redaction", reportRedaction},
    {"desktop_entry", desktopEntry},
    {"user_dirs", userDirs},
    {"application_desktop_entry", applicationDesktopEntry},
    {"package_status", packageStatus},
    {"package_log", packageLog},
    {"user_unit", userUnit},
    {"trash_name", trashName},
    {"kernel_protection", kernelProtection},
    {"search_list", searchList},
});

} // namespace

void prepare() {
    LogSink::setDirectory(scratch().logs());
    LogSink::setMirrorsToStandardError(false);
}

std::span<const Target> targets() { return allTargets; }

const Target* target(std::string_view name) {
    for (const auto& candidate : allTargets) {
        if (name == candidate.name) {
            return &candidate;
        }
    }
    return nullptr;
}

std::vector<std::string_view> parts(std::string_view input, std::size_t count) {
    std::vector<std::string_view> result;
    while (result.size() + 1 < count) {
        auto end = input.find(partSeparator);
        if (end == std::string_view::npos) {
            break;
        }
        result.push_back(input.substr(0, end));
        input.remove_prefix(end + partSeparator.size());
    }
    result.push_back(input);
    result.resize(count);
    return result;
}

} // namespace deruzev::fuzz
