#include "Modules/Docker/DockerCleaner.h"

#include "Measurement/LocationMeasurer.h"
#include "Model/ModuleIdentity.h"
#include "Modules/Docker/DockerDesktop.h"
#include "Modules/Docker/DockerEndpointError.h"
#include "Modules/Docker/DockerGroup.h"
#include "Modules/Docker/DockerImageInventory.h"
#include "Modules/Docker/DockerSocketTransport.h"
#include "Modules/Docker/DockerTransportError.h"
#include "Modules/Docker/DockerVolumeInventory.h"
#include "Support/ByteCountText.h"
#include "Support/Localization.h"

#include <algorithm>
#include <cerrno>

namespace duruzivoza {

DockerCleaner::DockerCleaner(const std::filesystem::path& home, DockerEndpointResolver::Environment environment,
    const std::filesystem::path& systemRoot)
    : DockerCleaner(DockerCatalogue(home), DockerEndpointResolver(home, std::move(environment)), &DockerCleaner::liveAPI,
          [home, systemRoot] { return DockerDesktop::applicationURL(DockerDesktop::fileExists, home, systemRoot); }) {}

DockerCleaner::DockerCleaner(DockerCatalogue catalogue, DockerEndpointResolver resolver, MakeAPI makeAPI,
    FindApplication findApplication)
    : catalogue_(std::move(catalogue)), resolver_(std::move(resolver)), makeAPI_(std::move(makeAPI)),
      findApplication_(std::move(findApplication)) {}

DockerAPI DockerCleaner::liveAPI(const DockerEndpoint& endpoint) {
    return DockerAPI(std::make_shared<DockerSocketTransport>(endpoint.socketPath, DockerSocketTransport::standardTimeout));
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
        return Availability::unavailable(stoppedReason(diskImage));
    } catch (const std::exception&) {
        return Availability::unavailable(stoppedReason(diskImage));
    }
}

std::string DockerCleaner::stoppedReason(const DockerDiskImageMeasurement& measurement) const {
    if (const auto* image = std::get_if<DockerDiskImage>(&measurement)) {
        return L("docker.unavailable.stopped", ByteCountText::file(image->allocatedBytes));
    }
    if (findApplication_ && findApplication_()) {
        return L("docker.unavailable.stopped.unmeasured");
    }
    return L("docker.unavailable.not_installed");
}

// Scan

ScanResult DockerCleaner::scan(std::stop_token stopToken, const ScanProgressHandler& progress) const {
    LocationMeasurer measurer(stopToken);
    std::vector<CleanupItem> items;
    auto report = [&](const std::string& subject) {
        if (progress) {
            progress(ScanProgress{subject, static_cast<std::int64_t>(items.size())});
        }
    };
    auto emit = [&](const CleanupLocation& location) {
        report(location.title);
        if (auto item = measurer.item(location)) {
            items.push_back(std::move(*item));
        }
    };

    DockerEndpoint endpoint;
    try {
        endpoint = resolver_.resolve();
    } catch (const EngineError& error) {
        return diskImageOnly(measurer,
            ScanFailure{"docker.failure.endpoint", L("docker.failure.endpoint.title"), error.description()});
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
        return diskImageOnly(measurer,
            ScanFailure{"docker.failure.disk-usage", L("docker.failure.disk_usage.title"), error.description()});
    }
    // Reported once the engine has answered, so that a scan of an engine that
    // is down reports no progress at all.
    if (progress) {
        progress(ScanProgress{title(), 0});
    }

    auto images = DockerImageInventory::entries(usage.images, usage.containers);
    const auto volumes = DockerVolumeInventory::entries(usage.volumes, usage.containers);

    std::vector<ScanFailure> failures;
    const auto [origins, failedConfigurations] = readOrigins(usage.images, api, progress, stopToken);
    if (failedConfigurations > 0) {
        failures.push_back(ScanFailure{"docker.failure.image-configuration",
            L("docker.failure.image_configuration.title"), L("docker.failure.image_configuration.detail")});
    }

    // Images, largest reclaimable first.
    if (images.empty()) {
        emit(emptyGroup("docker.images.none", DockerGroup::images));
    } else {
        auto sorted = images;
        std::stable_sort(sorted.begin(), sorted.end(),
            [](const DockerImageEntry& a, const DockerImageEntry& b) { return a.uniqueBytes > b.uniqueBytes; });
        for (const auto& image : sorted) {
            emit(imageLocation(image));
        }
    }

    // Containers by display name, as plain text.
    if (usage.containers.empty()) {
        emit(emptyGroup("docker.containers.none", DockerGroup::containers));
    } else {
        auto sorted = usage.containers;
        std::stable_sort(sorted.begin(), sorted.end(), [](const DockerContainerUsage& a, const DockerContainerUsage& b) {
            return a.displayName() < b.displayName();
        });
        for (const auto& container : sorted) {
            emit(containerLocation(container, images));
        }
    }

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
        emit(orphanedVolumesLocation(orphans, origins));
    }
    std::stable_sort(others.begin(), others.end(), [](const DockerVolumeEntry& a, const DockerVolumeEntry& b) {
        return a.bytes.value_or(0) > b.bytes.value_or(0);
    });
    for (const auto& volume : others) {
        emit(volumeLocation(volume, origins));
    }
    if (volumes.empty()) {
        emit(emptyGroup("docker.volumes.none", DockerGroup::volumes));
    }

    emit(buildCacheLocation(usage.buildCache));
    emit(DockerCatalogue::diskImageLocation(catalogue_.measureDiskImage()));
    for (const auto& note : DockerCatalogue::notes()) {
        emit(note);
    }

    return ScanResult(std::move(items), measurer.unreadablePaths(), measurer.unreadableFileCount(),
        std::move(failures), {});
}

ScanResult DockerCleaner::diskImageOnly(LocationMeasurer& measurer, ScanFailure failure) const {
    std::vector<CleanupItem> items;
    if (auto item = measurer.item(DockerCatalogue::diskImageLocation(catalogue_.measureDiskImage()))) {
        items.push_back(std::move(*item));
    }
    for (const auto& note : DockerCatalogue::notes()) {
        if (auto item = measurer.item(note)) {
            items.push_back(std::move(*item));
        }
    }
    return ScanResult(std::move(items), {}, 0, {std::move(failure)}, {});
}

std::pair<DockerVolumeOrigins, std::int64_t> DockerCleaner::readOrigins(const std::vector<DockerImageUsage>& images,
    const DockerAPI& api, const ScanProgressHandler& progress, std::stop_token stopToken) const {
    std::vector<std::vector<std::string>> declarations;
    std::int64_t failed = 0;
    bool stopped = false;
    for (const auto& image : images) {
        if (stopToken.stop_requested()) {
            // What is left is not read; the origins stay incomplete.
            stopped = true;
            break;
        }
        if (progress) {
            progress(ScanProgress{image.repoTags.empty() ? image.id : image.repoTags.front(),
                static_cast<std::int64_t>(declarations.size())});
        }
        try {
            declarations.push_back(api.configuration(image.id).declaredVolumeDestinations);
        } catch (const std::exception&) {
            ++failed;
        }
    }
    return {DockerVolumeOrigins::measure(declarations, failed == 0 && !stopped), failed};
}

} // namespace duruzivoza
