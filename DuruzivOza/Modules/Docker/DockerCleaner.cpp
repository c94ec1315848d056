#include "Modules/Docker/DockerCleaner.h"

#include "Measurement/LocationMeasurer.h"
#include "Model/ModuleIdentity.h"
#include "Modules/Docker/DockerDesktop.h"
#include "Modules/Docker/DockerGroup.h"
#include "Modules/Docker/DockerImageInventory.h"
#include "Modules/Docker/DockerVolumeInventory.h"
#include "Platform/HeldSocketFile.h"
#include "Services/ContainerEngine/DockerEndpointError.h"
#include "Services/ContainerEngine/DockerFolderIdentity.h"
#include "Services/ContainerEngine/DockerTransportError.h"
#include "Support/AsciiText.h"
#include "Support/ByteCountText.h"
#include "Support/Localization.h"
#include "Support/PathIdentity.h"
#include "Support/SaturatingSum.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <stdexcept>

namespace duruzivoza {

namespace {

// Every engine call of a row names the engine it was scanned on.
void stampEngine(CleanupLocation& location, const DockerEngineIdentity& engine) {
    if (const auto* call = location.method.get<DockerCall>()) {
        auto stamped = *call;
        stamped.engine = engine;
        location.method = RemovalMethod::docker(std::move(stamped));
    } else if (const auto* calls = location.method.get<RemovalMethod::Calls>()) {
        auto targets = calls->targets;
        for (auto& target : targets) {
            if (const auto* docker = target.call.docker()) {
                auto stamped = *docker;
                stamped.engine = engine;
                target.call = RemovalCall(std::move(stamped));
            }
        }
        location.method = RemovalMethod::calls(std::move(targets));
    }
}

} // namespace

DockerCleaner::DockerCleaner(const std::filesystem::path& home, DockerEndpointResolver::Environment environment,
                             MakeAPI makeAPI, const std::filesystem::path& systemRoot)
    : DockerCleaner(
          DockerCatalogue(home), DockerEndpointResolver(home, std::move(environment)), std::move(makeAPI),
          [home, systemRoot] { return DockerDesktop::applicationURL(DockerDesktop::fileExists, home, systemRoot); }) {}

DockerCleaner::DockerCleaner(DockerCatalogue catalogue, DockerEndpointResolver resolver, MakeAPI makeAPI,
                             FindApplication findApplication)
    : catalogue_(std::move(catalogue)), resolver_(std::move(resolver)), makeAPI_(std::move(makeAPI)),
      findApplication_(std::move(findApplication)) {
    requireMaker();
}

DockerCleaner::DockerCleaner(DockerCatalogue catalogue, DockerEndpointResolver resolver, MakeAPI makeAPI,
                             FindInstallation findInstallation, LocationMeasurer::VolumeLookup volumeOf)
    : catalogue_(std::move(catalogue)), resolver_(std::move(resolver)), makeAPI_(std::move(makeAPI)),
      findInstallation_(std::move(findInstallation)), volumeOf_(std::move(volumeOf)) {
    requireMaker();
}

void DockerCleaner::requireMaker() const {
    if (!makeAPI_) {
        throw std::invalid_argument("the container-engine module needs its client maker");
    }
}

DockerCleaner DockerCleaner::onThisSystem(const std::filesystem::path& home,
                                          DockerEndpointResolver::Environment environment,
                                          const std::filesystem::path& systemRoot,
                                          std::vector<std::filesystem::path> applicationFolders, MakeAPI makeAPI,
                                          LocationMeasurer::VolumeLookup volumeOf) {
    return DockerCleaner(DockerCatalogue(DockerDiskImageLocator::desktopEdition(home)),
                         DockerEndpointResolver(home, std::move(environment)), std::move(makeAPI),
                         FindInstallation([home, systemRoot, folders = std::move(applicationFolders)] {
                             return DockerInstallation::find(home, systemRoot, folders);
                         }),
                         std::move(volumeOf));
}

std::string DockerCleaner::id() const { return std::string(ModuleIdentities::docker.id); }

std::string DockerCleaner::title() const { return L(ModuleIdentities::docker.titleKey); }

ResourceDimension DockerCleaner::dimension() const { return ModuleIdentities::docker.dimension; }

std::vector<std::string> DockerCleaner::plannedGroupIDs() const {
    return duruzivoza::plannedGroupIDs(ModuleIdentities::docker);
}

// Probe

Availability DockerCleaner::probe(std::stop_token) const {
    const auto diskImage = catalogue_.measureDiskImage();
    try {
        auto endpoint = resolver_.resolve();
        makeAPI_(endpoint).ping();
        return Availability::available();
    } catch (const DockerEndpointError& error) {
        return Availability::unavailable(error.description());
    } catch (const DockerTransportError& error) {
        // A socket that is there but closed to this user (not in the
        // engine's group) is neither a stopped nor a missing engine.
        if (error.kind() == DockerTransportError::Kind::connectionFailed && error.errnoValue() == EACCES) {
            return Availability::unavailable(L("docker.unavailable.denied", error.description()));
        }
        // A socket that is there while nobody listens is an engine's that stopped.
        const bool refused =
            error.kind() == DockerTransportError::Kind::connectionFailed && error.errnoValue() == ECONNREFUSED;
        return Availability::unavailable(stoppedReason(diskImage, refused));
    } catch (const std::exception&) {
        return Availability::unavailable(stoppedReason(diskImage));
    }
}

std::string DockerCleaner::stoppedReason(const DockerDiskImageMeasurement& measurement, bool socketRefused) const {
    if (const auto* image = std::get_if<DockerDiskImage>(&measurement)) {
        return L("docker.unavailable.stopped", ByteCountText::file(image->allocatedBytes));
    }
    const bool installed =
        findInstallation_ ? socketRefused || findInstallation_().isInstalled() : findApplication_ && findApplication_();
    if (installed) {
        return L("docker.unavailable.stopped.unmeasured");
    }
    return L("docker.unavailable.not_installed");
}

std::vector<CleanupLocation> DockerCleaner::catalogueRows() const {
    // A native engine keeps its data in plain folders: no disk image, and no
    // note saying otherwise.
    if (findInstallation_ && !findInstallation_().desktopEdition) {
        return DockerCatalogue::nativeNotes();
    }
    std::vector<CleanupLocation> rows{DockerCatalogue::diskImageLocation(catalogue_.measureDiskImage())};
    for (auto& note : DockerCatalogue::notes()) {
        rows.push_back(std::move(note));
    }
    return rows;
}

// Scan

ScanResult DockerCleaner::scan(std::stop_token stopToken, const ScanProgressHandler& progress) const {
    LocationMeasurer measurer(resolver_.home(), stopToken, volumeOf_);
    std::vector<CleanupItem> items;
    auto report = [&](const std::string& subject) {
        if (progress) {
            progress(ScanProgress{subject, static_cast<std::int64_t>(items.size())});
        }
    };
    std::optional<DockerEngineIdentity> scannedOn;
    auto emit = [&](CleanupLocation location) {
        report(location.title);
        if (scannedOn) {
            stampEngine(location, *scannedOn);
        }
        if (auto item = measurer.item(location)) {
            items.push_back(std::move(*item));
        }
    };

    DockerEndpoint endpoint;
    try {
        endpoint = resolver_.resolve();
    } catch (const EngineError& error) {
        return diskImageOnly(
            measurer, ScanFailure{"docker.failure.endpoint", L("docker.failure.endpoint.title"), error.description()});
    }
    // The engine the rows are scanned on: the socket file first, then what
    // the engine says of itself (below). A removal later acts only on it.
    DockerEngineIdentity engine;
    engine.socketPath = endpoint.socketPath;
    {
        int ignored = 0;
        if (auto socket = HeldSocketFile::open(endpoint.socketPath, ignored)) {
            engine.device = socket->device();
            engine.inode = socket->inode();
        }
    }

    auto api = makeAPI_(endpoint);
    try {
        api = api.speaking(api.ping());
    } catch (const std::exception&) {
        // A ping that fails is no verdict: the disk-usage request still goes,
        // without a version.
    }

    DockerDiskUsage usage;
    try {
        usage = api.diskUsage();
    } catch (const EngineError& error) {
        return diskImageOnly(measurer, ScanFailure{"docker.failure.disk-usage", L("docker.failure.disk_usage.title"),
                                                   error.description()});
    }
    // Reported once the engine has answered, so that a scan of an engine that
    // is down reports no progress at all.
    if (progress) {
        progress(ScanProgress{title(), 0});
    }
    // Its id, data folder and name. Without them no removal can tell this
    // engine from another, and none of its rows is removed. The data folder
    // is also examined as a file where this user can: another engine over
    // another folder moved to its path says the same of itself.
    std::optional<std::filesystem::path> engineRoot;
    try {
        const auto info = api.info();
        engine.engineID = info.engineID;
        engine.rootFolder = info.rootFolder;
        engine.name = info.name;
        if (!info.rootFolder.empty()) {
            engineRoot = info.rootFolder;
            engine.rootFolderIdentity = DockerFolderIdentity::examine(*files_, info.rootFolder);
        }
    } catch (const std::exception&) {
    }
    scannedOn = engine;

    auto images = DockerImageInventory::entries(usage.images, usage.containers);
    auto volumes = DockerVolumeInventory::entries(usage.volumes, usage.containers);
    // Each volume as it is now, so that its removal later goes only while the
    // volume of its name is still this one.
    for (auto& volume : volumes) {
        volume.identity.dataFolder = DockerFolderIdentity::examine(*files_, volume.identity.mountpoint);
    }

    std::vector<ScanFailure> failures;
    std::set<std::string> notClassic;
    std::map<std::string, std::vector<std::string>> layers;
    const auto [origins, failedConfigurations] =
        readOrigins(usage.images, api, progress, stopToken, notClassic, layers);
    // The build cache holds layers of BuildKit's images in records marked
    // shared; removing such an image alone moves its bytes into the build
    // cache. Which record holds which image's layers the engine does not
    // say, so all of such an image's own bytes count only together with the
    // build cache.
    const bool cacheHoldsImageLayers =
        std::any_of(usage.buildCache.begin(), usage.buildCache.end(),
                    [](const DockerBuildCacheRecord& record) { return record.isShared && record.bytes > 0; });
    for (auto& image : images) {
        if (cacheHoldsImageLayers && notClassic.contains(image.id)) {
            image.buildCacheBytes = image.uniqueBytes;
        }
        for (const auto& container : usage.containers) {
            if (!image.id.empty() && container.imageID == image.id) {
                image.holders.push_back(container.id);
            }
        }
    }
    // Layers only a group of images shares go with the group's first image
    // and count when every image of the group (and what holds them) is
    // removed in the same plan. A group with an image a running container
    // uses is never freed.
    for (const auto& group : sharedLayers(usage.images, layers)) {
        std::vector<DockerImageEntry*> members;
        for (const auto& id : group.imageIDs) {
            auto found = std::find_if(images.begin(), images.end(), [&](const auto& image) { return image.id == id; });
            if (found != images.end()) {
                members.push_back(&*found);
            }
        }
        const bool freeable = members.size() == group.imageIDs.size() &&
                              std::none_of(members.begin(), members.end(), [](const DockerImageEntry* image) {
                                  return image->use.kind() == DockerImageUse::Kind::runningContainer;
                              });
        if (!freeable) {
            continue;
        }
        std::vector<std::string> rows;
        bool throughBuildCache = false;
        for (const auto* image : members) {
            if (image != members.front()) {
                rows.push_back("docker.image." + PathIdentity::slug(image->id));
            }
            for (const auto& holder : image->holders) {
                auto row = "docker.container." + PathIdentity::slug(holder);
                if (std::find(rows.begin(), rows.end(), row) == rows.end()) {
                    rows.push_back(std::move(row));
                }
            }
            throughBuildCache = throughBuildCache || image->buildCacheBytes > 0;
        }
        if (throughBuildCache) {
            rows.emplace_back(buildCacheRowID);
        }
        members.front()->sharedLayersFreedWith.push_back(FreedWithRow{std::move(rows), group.bytes});
    }
    if (failedConfigurations > 0) {
        failures.push_back(ScanFailure{"docker.failure.image-configuration",
                                       L("docker.failure.image_configuration.title"),
                                       L("docker.failure.image_configuration.detail")});
    }

    // Images, largest reclaimable first.
    if (images.empty()) {
        emit(emptyGroup("docker.images.none", DockerGroup::images));
    } else {
        auto sorted = images;
        std::stable_sort(sorted.begin(), sorted.end(), [](const DockerImageEntry& a, const DockerImageEntry& b) {
            return a.uniqueBytes > b.uniqueBytes;
        });
        for (const auto& image : sorted) {
            emit(imageLocation(image));
        }
    }

    // Containers by display name, as plain text.
    if (usage.containers.empty()) {
        emit(emptyGroup("docker.containers.none", DockerGroup::containers));
    } else {
        auto sorted = usage.containers;
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const DockerContainerUsage& a, const DockerContainerUsage& b) {
                             return a.displayName() < b.displayName();
                         });
        // A stopped container's removal also frees its logs, kept in the
        // engine's folder of the container.
        for (const auto& container : sorted) {
            auto location = containerLocation(container, images);
            if (!container.isRunning()) {
                auto logs = engineRoot ? containerLogBytes(*engineRoot, container.id) : std::nullopt;
                if (logs) {
                    const std::int64_t freed = saturatingAdd(container.writableBytes, *logs);
                    location.sizing = LocationSizing::reported(freed, freed);
                } else {
                    location.warning = location.warning.value_or(std::string()) + (location.warning ? " " : "") +
                                       L("docker.container.warning.logs_not_counted");
                }
            }
            emit(std::move(location));
        }
    }

    // A volume that can be removed promises what its data takes on disk:
    // its folder is measured like every path row, by allocated bytes, so a
    // sparse file counts what it occupies (and never more than the engine's
    // own figure). Where the folder cannot be read,
    // the engine's figure stays, and the row says so.
    std::map<std::string, std::string> mountpoints;
    for (const auto& volume : usage.volumes) {
        mountpoints[volume.name] = volume.mountpoint;
    }
    std::set<std::string> engineFigures;
    for (auto& volume : volumes) {
        if (volume.attachment.isAttached() || !volume.bytes) {
            continue;
        }
        if (auto allocated = allocatedBytes(measurer, volume.name, mountpoints[volume.name])) {
            // Never more than the engine counts either: a folder of small
            // files occupies whole blocks the engine does not report freed.
            volume.bytes = std::min(*allocated, *volume.bytes);
        } else {
            engineFigures.insert(volume.name);
        }
    }
    auto markEngineFigure = [&](CleanupLocation location) {
        if (location.warning) {
            *location.warning += " " + L("docker.volume.warning.engine_size");
        } else {
            location.warning = L("docker.volume.warning.engine_size");
        }
        return location;
    };

    // Anonymous volumes nothing uses go together into one row; the others
    // follow, largest first.
    std::vector<DockerVolumeEntry> orphans;
    std::vector<DockerVolumeEntry> others;
    for (const auto& volume : volumes) {
        if (volume.isAnonymous && !volume.attachment.isAttached() && volume.bytes) {
            orphans.push_back(volume);
        } else {
            others.push_back(volume);
        }
    }
    if (!orphans.empty()) {
        auto location = orphanedVolumesLocation(orphans, origins);
        const bool engineFigure = std::any_of(orphans.begin(), orphans.end(), [&](const DockerVolumeEntry& volume) {
            return engineFigures.contains(volume.name);
        });
        emit(engineFigure ? markEngineFigure(std::move(location)) : location);
    }
    std::stable_sort(others.begin(), others.end(), [](const DockerVolumeEntry& a, const DockerVolumeEntry& b) {
        return a.bytes.value_or(0) > b.bytes.value_or(0);
    });
    for (const auto& volume : others) {
        auto location = volumeLocation(volume, origins);
        emit(engineFigures.contains(volume.name) ? markEngineFigure(std::move(location)) : location);
    }
    if (volumes.empty()) {
        emit(emptyGroup("docker.volumes.none", DockerGroup::volumes));
    }

    emit(buildCacheLocation(usage.buildCache));
    for (const auto& row : catalogueRows()) {
        emit(row);
    }

    return ScanResult(std::move(items), measurer.unreadablePaths(), measurer.unreadableFileCount(), std::move(failures),
                      {});
}

std::optional<std::int64_t> DockerCleaner::allocatedBytes(LocationMeasurer& measurer, const std::string& volume,
                                                          const std::string& mountpoint) {
    const std::filesystem::path folder(mountpoint);
    if (mountpoint.empty() || !folder.is_absolute()) {
        return std::nullopt;
    }
    struct stat status {};
    if (::lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) ||
        ::access(folder.c_str(), R_OK | X_OK) != 0) {
        return std::nullopt;
    }
    CleanupLocation location;
    location.id = "docker.volume-data." + PathIdentity::slug(volume);
    location.url = folder;
    location.sizing = LocationSizing::measured();
    auto item = measurer.item(location);
    if (!item || item->isPartialMeasurement || !item->reclaimableBytes) {
        return std::nullopt;
    }
    return item->reclaimableBytes;
}

std::vector<DockerCleaner::SharedLayers>
DockerCleaner::sharedLayers(const std::vector<DockerImageUsage>& images,
                            const std::map<std::string, std::vector<std::string>>& layers) {
    using Users = std::set<std::string>;
    // A layer is known by the chain of layers up to it: the same digest on
    // other layers below is another layer to the engine.
    std::map<std::string, Users> users;
    std::map<std::string, std::vector<std::string>> chains;
    std::map<std::string, std::int64_t> sharedBytes;
    for (const auto& image : images) {
        auto found = layers.find(image.id);
        if (found == layers.end() || image.id.empty()) {
            return {};
        }
        sharedBytes[image.id] = image.sharedBytes;
        std::string chain;
        for (const auto& layer : found->second) {
            chain += (chain.empty() ? "" : " ") + layer;
            users[chain].insert(image.id);
            chains[image.id].push_back(chain);
        }
    }
    // The layers shared by exactly the same images form one class. Along an
    // image's chain its users only shrink, so the classes an image belongs
    // to nest, and its shared size is the sum of their sizes: the class of
    // its deepest shared layer gives their running sum.
    std::map<std::string, std::vector<Users>> classesOf; // widest first
    for (const auto& [id, imageChains] : chains) {
        for (const auto& chain : imageChains) {
            const auto& sharing = users[chain];
            auto& classes = classesOf[id];
            if (sharing.size() >= 2 && (classes.empty() || classes.back() != sharing)) {
                classes.push_back(sharing);
            }
        }
    }
    std::map<Users, std::optional<std::int64_t>> running; // absent when the images disagree
    std::map<Users, Users> parent;                        // the next wider class
    for (const auto& [id, shared] : sharedBytes) {
        const auto found = classesOf.find(id);
        if (found == classesOf.end() || found->second.empty()) {
            // Shares with no image listed here: an image this scan does not
            // see holds layers too, and no figure is certain.
            if (shared > 0) {
                return {};
            }
            continue;
        }
        const auto& classes = found->second;
        for (std::size_t index = 0; index < classes.size(); ++index) {
            if (index > 0) {
                auto [place, added] = parent.try_emplace(classes[index], classes[index - 1]);
                if (!added && place->second != classes[index - 1]) {
                    return {};
                }
            }
        }
        auto [place, added] = running.try_emplace(classes.back(), shared);
        if (!added && place->second != shared) {
            place->second = std::nullopt;
        }
    }
    // A class counts on its own when its running sum and its wider class's
    // are both known: the difference is what only its images hold.
    std::vector<SharedLayers> result;
    for (const auto& [group, sum] : running) {
        if (!sum) {
            continue;
        }
        std::int64_t wider = 0;
        if (auto up = parent.find(group); up != parent.end()) {
            auto known = running.find(up->second);
            if (known == running.end() || !known->second) {
                continue;
            }
            wider = *known->second;
        }
        if (*sum > wider) {
            result.push_back(SharedLayers{std::vector<std::string>(group.begin(), group.end()), *sum - wider});
        }
    }
    std::sort(result.begin(), result.end(),
              [](const SharedLayers& a, const SharedLayers& b) { return a.imageIDs < b.imageIDs; });
    return result;
}

std::optional<std::int64_t> DockerCleaner::containerLogBytes(const std::filesystem::path& engineRoot,
                                                             std::string_view containerID) {
    const bool plain = !containerID.empty() && std::all_of(containerID.begin(), containerID.end(), isAsciiAlphanumeric);
    if (!plain || !engineRoot.is_absolute()) {
        return std::nullopt;
    }
    const auto folder = engineRoot / "containers" / std::string(containerID);
    auto allocated = [](const std::filesystem::path& file) -> std::int64_t {
        struct stat status {};
        if (::lstat(file.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
            return 0;
        }
        return static_cast<std::int64_t>(status.st_blocks) * 512;
    };
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    if (error) {
        return std::nullopt;
    }
    const auto jsonLog = std::string(containerID) + "-json.log";
    std::int64_t total = 0;
    for (; entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        const auto name = entries->path().filename().string();
        if (name.starts_with(jsonLog)) {
            total += allocated(entries->path());
        }
    }
    if (error) {
        return std::nullopt;
    }
    // The local driver's files.
    std::filesystem::directory_iterator local(folder / "local-logs", error);
    if (!error) {
        for (; local != std::filesystem::directory_iterator(); local.increment(error)) {
            total += allocated(local->path());
        }
    }
    return total;
}

ScanResult DockerCleaner::diskImageOnly(LocationMeasurer& measurer, ScanFailure failure) const {
    std::vector<CleanupItem> items;
    for (const auto& row : catalogueRows()) {
        if (auto item = measurer.item(row)) {
            items.push_back(std::move(*item));
        }
    }
    return ScanResult(std::move(items), {}, 0, {std::move(failure)}, {});
}

std::pair<DockerVolumeOrigins, std::int64_t>
DockerCleaner::readOrigins(const std::vector<DockerImageUsage>& images, const DockerAPI& api,
                           const ScanProgressHandler& progress, std::stop_token stopToken,
                           std::set<std::string>& notClassic,
                           std::map<std::string, std::vector<std::string>>& layers) const {
    std::vector<std::vector<std::string>> declarations;
    std::int64_t failed = 0;
    bool stopped = false;
    for (const auto& image : images) {
        if (stopToken.stop_requested()) {
            // What is left is not read; the origins stay incomplete.
            stopped = true;
            notClassic.insert(image.id);
            continue;
        }
        if (progress) {
            progress(ScanProgress{image.repoTags.empty() ? image.id : image.repoTags.front(),
                                  static_cast<std::int64_t>(declarations.size())});
        }
        try {
            auto configuration = api.configuration(image.id);
            if (configuration.isBuildKit) {
                notClassic.insert(image.id);
            }
            layers[image.id] = std::move(configuration.layers);
            declarations.push_back(std::move(configuration.declaredVolumeDestinations));
        } catch (const std::exception&) {
            notClassic.insert(image.id);
            ++failed;
        }
    }
    return {DockerVolumeOrigins::measure(declarations, failed == 0 && !stopped), failed};
}

} // namespace duruzivoza
