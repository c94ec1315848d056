#include "Store/Applications/InstalledApplicationIndex.h"

#include "DeruzevHelperInterface/PrivilegedHelperIdentity.h"
#include "Measurement/DeduplicatingSizer.h"
#include "Modules/Uninstaller/InstalledApplications.h"
#include "Platform/ExecutableLocation.h"
#include "Platform/FileBirthTime.h"
#include "Platform/ThreadPriority.h"
#include "Platform/UserFolders.h"
#include "Services/LinuxApplications/LinuxApplications.h"
#include "Store/Threads/EventWake.h"
#include "Store/Threads/WorkerThreads.h"
#include "Support/Localization.h"
#include "Support/TextOrder.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace deruzev {
namespace fs = std::filesystem;
using duruzivoza::ApplicationBundle;

namespace {

bool isPackageName(const fs::path& path) { return path.extension() == ".app"; }

std::string resolvedLocation(const fs::path& path) {
    std::error_code error;
    fs::path canonical = fs::weakly_canonical(path, error);
    return (error ? path.lexically_normal() : canonical).string();
}

} // namespace

InstalledApplicationIndex::Parts InstalledApplicationIndex::Parts::live() {
    Parts parts;
    // No folder of this system holds application bundles: its applications
    // are its desktop entries (Parts::linuxApplications).
    parts.scan = [](const std::vector<fs::path>&) { return std::vector<ApplicationBundle>{}; };
    if (auto executable = duruzivoza::ExecutableLocation::executable()) {
        parts.ownBundle = bundleHolding(*executable);
    }
    parts.measure = [](const fs::path& bundle, std::stop_token stop) {
        duruzivoza::DeduplicatingSizer sizer{duruzivoza::PrivacyGate(duruzivoza::UserFolders::home())};
        sizer.addRecursively(bundle, std::move(stop));
        return sizer.totalAllocatedBytes();
    };
    parts.installedDate = [](const fs::path& bundle) { return duruzivoza::FileBirthTime::of(bundle); };
    return parts;
}

std::vector<fs::path> InstalledApplicationIndex::linuxDirectories(const duruzivoza::XdgLocations& locations) {
    std::vector<fs::path> folders;
    for (const auto& folder : locations.applicationDataFolders()) {
        folders.push_back(folder / "applications");
    }
    return folders;
}

InstalledApplicationIndex::OwnApplication InstalledApplicationIndex::OwnApplication::live() {
    OwnApplication own;
    own.desktopID = std::string(PrivilegedHelperIdentity::appIdentifier);
    own.executable = duruzivoza::ExecutableLocation::executable();
    return own;
}

bool InstalledApplicationIndex::OwnApplication::is(const duruzivoza::LinuxApplication& application) const {
    if (!desktopID.empty() && application.desktopID == desktopID) {
        return true;
    }
    return executable && !application.program.empty() &&
           resolvedLocation(application.program) == resolvedLocation(*executable);
}

InstalledApplicationIndex::Parts InstalledApplicationIndex::Parts::linuxApplications(duruzivoza::XdgLocations locations,
                                                                                     OwnApplication own) {
    // What a desktop entry's size is measured over, learned by the last read.
    struct Owned {
        std::mutex lock;
        std::map<std::string, duruzivoza::LinuxApplication> byEntry;
        std::vector<duruzivoza::LinuxApplication> listed;
        std::map<std::string, std::int64_t> packageBytes;
    };
    auto owned = std::make_shared<Owned>();
    Parts parts;
    parts.packageFiles = duruzivoza::PackageExecutables(locations.systemRoot(), "/proc");
    parts.scan = [locations, owned, own = std::move(own)](const std::vector<fs::path>&) {
        const auto packages = duruzivoza::DebianPackageDatabase::read(locations.systemRoot());
        const auto installed = duruzivoza::LinuxApplications::scan(locations, packages);
        std::vector<ApplicationBundle> bundles;
        std::map<std::string, duruzivoza::LinuxApplication> byEntry;
        std::vector<duruzivoza::LinuxApplication> listed;
        std::map<std::string, std::int64_t> packageBytes;
        for (const auto& application : installed.applications) {
            // This program never lists, nor offers to remove, itself.
            if (own.is(application)) {
                continue;
            }
            listed.push_back(application);
            bundles.push_back(application.bundle());
            byEntry.emplace(application.entry.string(), application);
            if (auto package = packages.package(application.packageName)) {
                packageBytes[application.entry.string()] = package->installedBytes();
            }
        }
        std::lock_guard guard(owned->lock);
        owned->byEntry = std::move(byEntry);
        owned->listed = std::move(listed);
        owned->packageBytes = std::move(packageBytes);
        return bundles;
    };
    parts.records = [owned] {
        std::lock_guard guard(owned->lock);
        return owned->listed;
    };
    parts.measure = [locations, owned](const fs::path& entry, std::stop_token stop) -> std::int64_t {
        std::optional<duruzivoza::LinuxApplication> application;
        {
            std::lock_guard guard(owned->lock);
            if (auto found = owned->packageBytes.find(entry.string()); found != owned->packageBytes.end()) {
                return found->second;
            }
            if (auto found = owned->byEntry.find(entry.string()); found != owned->byEntry.end()) {
                application = found->second;
            }
        }
        fs::path measured = entry;
        if (application) {
            using Kind = duruzivoza::LinuxApplicationKind;
            if (!application->location.empty()) {
                measured = application->location;
            } else if (application->kind == Kind::flatpak) {
                measured = (application->systemInstallation ? locations.systemFlatpak() : locations.userFlatpak()) /
                           "app" / application->identifier;
            } else if (application->kind == Kind::snap) {
                measured = locations.snaps() / application->identifier;
            } else if (!application->program.empty()) {
                measured = application->program;
            }
        }
        duruzivoza::DeduplicatingSizer sizer{duruzivoza::PrivacyGate(duruzivoza::UserFolders::home())};
        sizer.addRecursively(measured, std::move(stop));
        return sizer.totalAllocatedBytes();
    };
    parts.installedDate = [](const fs::path& entry) { return duruzivoza::FileBirthTime::of(entry); };
    parts.kind = [owned](const fs::path& entry) -> std::optional<duruzivoza::LinuxApplicationKind> {
        std::lock_guard guard(owned->lock);
        if (auto found = owned->byEntry.find(entry.string()); found != owned->byEntry.end()) {
            return found->second.kind;
        }
        return std::nullopt;
    };
    return parts;
}

std::optional<duruzivoza::LinuxApplicationKind> InstalledApplicationIndex::kind(const fs::path& bundle) const {
    if (auto found = publishedKinds_.find(bundle.string()); found != publishedKinds_.end()) {
        return found->second;
    }
    return parts_.kind ? parts_.kind(bundle) : std::nullopt;
}

std::string InstalledApplicationIndex::kindLabel(duruzivoza::LinuxApplicationKind kind) {
    return duruzivoza::L("uninstall.kind." + std::string(duruzivoza::rawValue(kind)));
}

std::vector<duruzivoza::LinuxApplication> InstalledApplicationIndex::linuxApplications() const {
    if (publishedRecords_) {
        return *publishedRecords_;
    }
    return parts_.records ? parts_.records() : std::vector<duruzivoza::LinuxApplication>{};
}

std::optional<duruzivoza::LinuxApplication> InstalledApplicationIndex::linuxApplication(const fs::path& entry) const {
    for (auto& application : linuxApplications()) {
        if (application.entry == entry) {
            return std::move(application);
        }
    }
    // An AppImage no desktop entry names is the application it is.
    std::error_code error;
    if (entry.extension() != ".desktop" && fs::is_regular_file(entry, error) &&
        duruzivoza::LinuxApplication::isAppImage(entry)) {
        return duruzivoza::LinuxApplication::fromAppImage(entry);
    }
    return std::nullopt;
}

void InstalledApplicationIndex::publishLinuxApplications(std::vector<duruzivoza::LinuxApplication> applications) {
    std::vector<ApplicationBundle> bundles;
    std::map<std::string, duruzivoza::LinuxApplicationKind> kinds;
    for (const auto& application : applications) {
        bundles.push_back(application.bundle());
        kinds[application.entry.string()] = application.kind;
    }
    publishedKinds_ = std::move(kinds);
    publishedRecords_ = std::move(applications);
    publish(listed(std::move(bundles), std::nullopt));
    emit applicationsChanged();
}

void InstalledApplicationIndex::publishKinds(std::map<std::string, duruzivoza::LinuxApplicationKind> kinds) {
    publishedKinds_ = std::move(kinds);
    emit applicationsChanged();
}

InstalledApplicationIndex::InstalledApplicationIndex(std::vector<fs::path> directories, Parts parts)
    : directories_(std::move(directories)), parts_(std::move(parts)), reader_(std::make_unique<WorkerThreads>(1)),
      sizer_(std::make_unique<WorkerThreads>(1)) {
    // Results come back through a locked mailbox, so everything they carry is
    // handed over under a lock the race checker sees as well.
    EventWake::attach(wake_, mailbox_, this);
}

InstalledApplicationIndex::~InstalledApplicationIndex() {
    // A walk in progress gives up; the workers are joined before the state
    // their queued results would touch goes away, and those results go with
    // this object.
    stop_.request_stop();
    sizer_.reset();
    reader_.reset();
    mailbox_->close();
}

InstalledApplicationIndex::Stamp InstalledApplicationIndex::stamp(const std::vector<fs::path>& directories) {
    Stamp stamp;
    for (const auto& folder : directories) {
        std::error_code error;
        const auto folderTime = fs::last_write_time(folder, error);
        if (error) {
            continue;
        }
        stamp[folder.string()] = folderTime;
        fs::directory_iterator entries(folder, error);
        if (error) {
            continue;
        }
        for (const auto& entry : entries) {
            const fs::path path = entry.path();
            if (path.filename().string().starts_with('.') || isPackageName(path)) {
                continue;
            }
            std::error_code entryError;
            if (!entry.is_directory(entryError) || entry.is_symlink(entryError)) {
                continue;
            }
            const auto time = fs::last_write_time(path, entryError);
            if (!entryError) {
                stamp[path.string()] = time;
            }
        }
    }
    return stamp;
}

std::optional<fs::path> InstalledApplicationIndex::bundleHolding(const fs::path& executable) {
    fs::path walked;
    for (const auto& piece : executable.parent_path()) {
        walked /= piece;
        if (isPackageName(piece) && piece != ".app") {
            return walked;
        }
    }
    return std::nullopt;
}

std::vector<ApplicationBundle> InstalledApplicationIndex::listed(std::vector<ApplicationBundle> bundles,
                                                                 const std::optional<fs::path>& ownBundle) {
    if (ownBundle) {
        const std::string own = resolvedLocation(*ownBundle);
        std::erase_if(bundles, [&](const ApplicationBundle& bundle) { return resolvedLocation(bundle.url) == own; });
    }
    std::stable_sort(bundles.begin(), bundles.end(), [](const ApplicationBundle& a, const ApplicationBundle& b) {
        return duruzivoza::TextOrder::finderLess(a.name, b.name);
    });
    return bundles;
}

void InstalledApplicationIndex::refreshIfChanged(std::function<void()> done) {
    Stamp current = stamp(directories_);
    if (isReading_ || (hasRead_ && current == readStamp_)) {
        if (done) {
            done();
        }
        return;
    }
    isReading_ = true;
    reader_->run([this, directories = directories_, scan = parts_.scan, ownBundle = parts_.ownBundle,
                  installedDate = parts_.installedDate, current = std::move(current),
                  done = std::move(done)]() mutable {
        auto applications = listed(scan(directories), ownBundle);
        std::map<std::string, Clock::time_point> dates;
        for (const auto& bundle : applications) {
            if (auto date = installedDate ? installedDate(bundle.url) : std::nullopt) {
                dates[bundle.url.string()] = *date;
            }
        }
        // The index joins this worker before it goes and closes its mailbox,
        // so a result left for a destroyed index is dropped with it.
        mailbox_->post([this, applications = std::move(applications), dates = std::move(dates),
                        current = std::move(current), done = std::move(done)]() mutable {
            finishRead(std::move(applications), std::move(dates), std::move(current), std::move(done));
        });
    });
}

void InstalledApplicationIndex::finishRead(std::vector<ApplicationBundle> applications,
                                           std::map<std::string, Clock::time_point> dates, Stamp current,
                                           std::function<void()> done) {
    const bool listChanged = applications != applications_ || !hasRead_;
    applications_ = std::move(applications);
    hasRead_ = true;
    if (listChanged) {
        emit applicationsChanged();
    }
    if (dates != installedDates_) {
        installedDates_ = std::move(dates);
        emit installedDatesChanged();
    }
    readStamp_ = std::move(current);
    auto finish = [this, done = std::move(done)] {
        isReading_ = false;
        if (done) {
            done();
        }
    };
    if (!sizes_.empty()) {
        measureSizes(std::move(finish));
    } else {
        finish();
    }
}

void InstalledApplicationIndex::measureSizes(std::function<void()> done) {
    std::vector<fs::path> unmeasured;
    for (const auto& bundle : applications_) {
        if (!sizes_.contains(bundle.url.string())) {
            unmeasured.push_back(bundle.url);
        }
    }
    if (isMeasuringSizes_ || unmeasured.empty()) {
        if (done) {
            done();
        }
        return;
    }
    setMeasuring(true);
    sizer_->run([this, measure = parts_.measure, unmeasured = std::move(unmeasured), stop = stop_.get_token(),
                 done = std::move(done)]() mutable {
        duruzivoza::ThreadPriority::lowerForBackgroundWork();
        std::vector<std::pair<std::string, std::int64_t>> measured;
        for (const auto& bundle : unmeasured) {
            if (stop.stop_requested()) {
                return;
            }
            measured.emplace_back(bundle.string(), measure(bundle, stop));
        }
        mailbox_->post([this, measured = std::move(measured), done = std::move(done)] {
            bool changed = false;
            for (const auto& [path, bytes] : measured) {
                changed = sizes_.insert_or_assign(path, bytes).second || changed;
            }
            if (changed) {
                emit sizesChanged();
            }
            setMeasuring(false);
            if (done) {
                done();
            }
        });
    });
}

void InstalledApplicationIndex::setMeasuring(bool measuring) {
    if (isMeasuringSizes_ != measuring) {
        isMeasuringSizes_ = measuring;
        emit isMeasuringSizesChanged();
    }
}

void InstalledApplicationIndex::publish(std::vector<ApplicationBundle> applications) {
    const bool changed = applications != applications_ || !hasRead_;
    applications_ = std::move(applications);
    hasRead_ = true;
    if (changed) {
        emit applicationsChanged();
    }
}

void InstalledApplicationIndex::setApplications(const std::vector<fs::path>& bundles) {
    std::vector<ApplicationBundle> applications;
    for (const auto& url : bundles) {
        ApplicationBundle bundle;
        bundle.url = url;
        bundle.name = url.stem().string();
        applications.push_back(std::move(bundle));
    }
    publish(std::move(applications));
}

} // namespace deruzev

#include "moc_InstalledApplicationIndex.cpp"
