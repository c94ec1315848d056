#pragma once

#include "Services/LinuxApplications/ApplicationBundle.h"
#include "Services/LinuxApplications/LinuxApplication.h"
#include "Services/LinuxApplications/PackageExecutables.h"
#include "Services/LinuxApplications/XdgLocations.h"

#include <QObject>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace deruzev {

class EventWake;
class MainThreadMailbox;

class WorkerThreads;

// The one index of the application bundles installed in the application
// folders, kept for the life of the process. It reads the folders only when
// their stamp changed since the last read, lists the bundles by name without
// the running program's own bundle, knows when each bundle was put in place,
// and measures bundle sizes only once a screen asked for them, each bundle
// once. Reads and measuring run on workers; everything observed lives on the
// index's thread and is signalled only when its value changes.
class InstalledApplicationIndex : public QObject {
    Q_OBJECT
public:
    using Clock = std::chrono::system_clock;
    // The folders' stamp: folder and plain sub-folder paths to their
    // modification time.
    using Stamp = std::map<std::string, std::filesystem::file_time_type>;
    using Scan = std::function<std::vector<duruzivoza::ApplicationBundle>(const std::vector<std::filesystem::path>&)>;

    // How this program knows its own installed application: by the desktop
    // id its entry is installed under, or by the program an entry starts
    // being the one running now (links resolved).
    struct OwnApplication {
        std::string desktopID;
        std::optional<std::filesystem::path> executable;

        // This program's desktop id and running executable.
        static OwnApplication live();
        bool is(const duruzivoza::LinuxApplication& application) const;
    };

    // What the index reads the disk through.
    struct Parts {
        // The bundles of the folders, in folder order.
        Scan scan;
        // The running program's own bundle, when it runs from one.
        std::optional<std::filesystem::path> ownBundle;
        // A bundle's allocated bytes (called on a low-priority worker).
        std::function<std::int64_t(const std::filesystem::path&, std::stop_token)> measure;
        // When a bundle was put in its folder (called on the reading worker).
        std::function<std::optional<Clock::time_point>(const std::filesystem::path&)> installedDate;
        // What owns an application, by its bundle path, as the last read
        // learned it; absent for a bundle or an unknown owner. Thread-safe.
        std::function<std::optional<duruzivoza::LinuxApplicationKind>(const std::filesystem::path&)> kind;
        // The installed applications of this system the last read listed, in
        // its order; empty for bundles. Thread-safe.
        std::function<std::vector<duruzivoza::LinuxApplication>()> records;
        // Which package's own files processes run, for the applications of a
        // package; reads nothing for bundles.
        duruzivoza::PackageExecutables packageFiles;

        static Parts live();
        // This system's applications: the desktop entries of the data folders
        // (the bundle path of each is its desktop entry), without this
        // program's own. A size is that of what the application's kind owns:
        // its AppImage or folder, its Flatpak deployment, its snap, its
        // package's installed size. The packages' files are those listed under
        // the locations' system root, run by the processes under /proc.
        static Parts linuxApplications(duruzivoza::XdgLocations locations, OwnApplication own);
    };

    // The folders whose stamp says this system's applications changed: the
    // "applications" folder of each data folder.
    static std::vector<std::filesystem::path> linuxDirectories(const duruzivoza::XdgLocations& locations);

    InstalledApplicationIndex(std::vector<std::filesystem::path> directories, Parts parts);
    ~InstalledApplicationIndex() override;

    const std::vector<std::filesystem::path>& directories() const { return directories_; }
    // Whether a read has published its list; never reset.
    bool hasRead() const { return hasRead_; }
    // The installed bundles, by name, without our own bundle.
    const std::vector<duruzivoza::ApplicationBundle>& applications() const { return applications_; }
    // Bundle path (as scanned) to allocated bytes; entries are never removed.
    const std::map<std::string, std::int64_t>& sizes() const { return sizes_; }
    bool isMeasuringSizes() const { return isMeasuringSizes_; }
    // Bundle path to when it was put in its folder, for bundles whose file
    // system records it.
    const std::map<std::string, Clock::time_point>& installedDates() const { return installedDates_; }
    bool isReading() const { return isReading_; }
    // What owns an installed application of this system (a Flatpak, a snap,
    // an AppImage, a folder in the home folder, a package); absent for a
    // bundle and for an application nothing is known to own.
    std::optional<duruzivoza::LinuxApplicationKind> kind(const std::filesystem::path& bundle) const;
    // The short label of a kind (`unknown` says that nothing known owns it).
    static std::string kindLabel(duruzivoza::LinuxApplicationKind kind);
    // The installed applications of this system the last read listed (or
    // that were published), in list order.
    std::vector<duruzivoza::LinuxApplication> linuxApplications() const;
    // The one whose desktop entry is `entry`, as listed; an AppImage no
    // entry names, as LinuxApplication::fromAppImage makes it.
    std::optional<duruzivoza::LinuxApplication> linuxApplication(const std::filesystem::path& entry) const;
    // Which package's own files processes run (Parts::packageFiles).
    const duruzivoza::PackageExecutables& packageFiles() const { return parts_.packageFiles; }

    // Reads the folders again when their stamp changed since the last read
    // (or nothing was read yet). Returns at once; `done` runs on this thread
    // once the read, if any, is published (and any measuring it started is
    // written), or at once when nothing is read. A call while a read runs
    // does nothing but call `done`.
    void refreshIfChanged(std::function<void()> done = {});
    // Measures the listed bundles that have no size yet, one after another
    // on a low-priority worker, and writes the batch at once. A call while a
    // batch runs, or with nothing to measure, only calls `done`.
    void measureSizes(std::function<void()> done = {});

    // The stamp of the folders: each readable folder's modification time
    // and that of each of its visible plain sub-folders (bundles, files and
    // symbolic links are left out). An unreadable folder adds nothing.
    static Stamp stamp(const std::vector<std::filesystem::path>& directories);
    // The outermost "*.app" folder holding `executable`.
    static std::optional<std::filesystem::path> bundleHolding(const std::filesystem::path& executable);
    // The bundles in name order (numbers by value, case ignored); equal names
    // keep their order. Bundles at the place of `ownBundle` are dropped.
    static std::vector<duruzivoza::ApplicationBundle> listed(std::vector<duruzivoza::ApplicationBundle> bundles,
                                                             const std::optional<std::filesystem::path>& ownBundle);

    // Publishes a list as a read would (the screens program and tests).
    void publish(std::vector<duruzivoza::ApplicationBundle> applications);
    // The same for bare bundle paths, named after their file names.
    void setApplications(const std::vector<std::filesystem::path>& bundles);
    // Publishes what owns some applications, by bundle path (the screens
    // program and tests).
    void publishKinds(std::map<std::string, duruzivoza::LinuxApplicationKind> kinds);
    // Publishes installed applications of this system as a read would: their
    // bundles (by name), kinds and records (the screens program and tests).
    void publishLinuxApplications(std::vector<duruzivoza::LinuxApplication> applications);

signals:
    void applicationsChanged();
    void sizesChanged();
    void isMeasuringSizesChanged();
    void installedDatesChanged();

private:
    void finishRead(std::vector<duruzivoza::ApplicationBundle> applications,
                    std::map<std::string, Clock::time_point> dates, Stamp stamp, std::function<void()> done);
    void setMeasuring(bool measuring);

    std::vector<std::filesystem::path> directories_;
    Parts parts_;
    std::vector<duruzivoza::ApplicationBundle> applications_;
    bool hasRead_ = false;
    std::map<std::string, std::int64_t> sizes_;
    bool isMeasuringSizes_ = false;
    std::map<std::string, Clock::time_point> installedDates_;
    std::map<std::string, duruzivoza::LinuxApplicationKind> publishedKinds_;
    std::optional<std::vector<duruzivoza::LinuxApplication>> publishedRecords_;
    Stamp readStamp_;
    bool isReading_ = false;
    std::stop_source stop_;
    std::unique_ptr<EventWake> wake_;
    std::shared_ptr<MainThreadMailbox> mailbox_;
    // Last, so that they are joined before anything above goes.
    std::unique_ptr<WorkerThreads> reader_;
    std::unique_ptr<WorkerThreads> sizer_;
};

} // namespace deruzev
