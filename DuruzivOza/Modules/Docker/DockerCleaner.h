#pragma once

#include "Cleaner.h"
#include "Measurement/LocationMeasurer.h"
#include "Model/CleanupLocation.h"
#include "Model/DockerCall.h"
#include "Modules/Docker/DockerCatalogue.h"
#include "Modules/Docker/DockerClientParts.h"
#include "Modules/Docker/DockerImageEntry.h"
#include "Modules/Docker/DockerInstallation.h"
#include "Modules/Docker/DockerVolumeEntry.h"
#include "Modules/Docker/DockerVolumeOrigins.h"
#include "Platform/FileSystemCalls.h"
#include "Services/ContainerEngine/DockerAPI.h"
#include "Services/ContainerEngine/DockerBuildCacheRecord.h"
#include "Services/ContainerEngine/DockerContainerUsage.h"
#include "Services/ContainerEngine/DockerEndpointResolver.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace duruzivoza {

// The container-engine module: the engine's images, containers, volumes and
// build cache as rows, each removed by one engine call that the removal
// engine sends later. When the engine cannot be read it offers nothing
// removable: it says why, and shows Docker Desktop's disk image and two notes.
// Nothing is preselected: removable rows are `off` or `locked`.
//
// A value without state: every probe and scan resolves the endpoint again and
// builds a new client; a scan makes the ping, the disk-usage request, the
// information request and one configuration request per image, one after
// another. Every engine call of its rows names the engine it read (the
// socket file its endpoint led to, the engine's id, data folder and name,
// and that folder as a file), so that a removal acts on that engine only;
// a volume's removal names the volume it read as well (its creation time,
// its data folder's path and, where it can be examined, that folder as a
// file), so that a volume made again under its name is not removed.
class DockerCleaner final : public Cleaner {
public:
    // Builds the engine client for an endpoint; callable from any thread.
    using MakeAPI = DockerClientParts::MakeAPI;
    // Locates the installed Docker Desktop application; callable from any thread.
    using FindApplication = std::function<std::optional<std::filesystem::path>()>;
    // Tells what of the engine is installed on this system; callable from any thread.
    using FindInstallation = std::function<DockerInstallation()>;

    // The module for a home folder and an environment (DOCKER_HOST is read
    // from it), its clients made by `makeAPI`, and the application looked
    // for under `systemRoot` and the home folder.
    DockerCleaner(const std::filesystem::path& home, DockerEndpointResolver::Environment environment, MakeAPI makeAPI,
                  const std::filesystem::path& systemRoot = "/");
    // An empty `makeAPI` throws std::invalid_argument.
    DockerCleaner(DockerCatalogue catalogue, DockerEndpointResolver resolver, MakeAPI makeAPI,
                  FindApplication findApplication);
    // The module of this system: the engine found as above; what of it is
    // installed told by `findInstallation` (an engine that does not answer
    // is stopped when its program, its unit or the desktop edition is there,
    // or its socket refuses); the disk-image row, measured under
    // ~/.docker/desktop/vms, and its note only where the desktop edition is
    // installed, since a native engine keeps its data in plain folders.
    // `volumeOf` names the volume of each row's place; empty (and with the
    // other constructors): none.
    DockerCleaner(DockerCatalogue catalogue, DockerEndpointResolver resolver, MakeAPI makeAPI,
                  FindInstallation findInstallation, LocationMeasurer::VolumeLookup volumeOf = nullptr);
    // The module of this system for a home folder, an environment and a
    // system root, with the application folders desktop entries lie in, its
    // clients made by `makeAPI` (the composition gives socket clients with
    // the standard time-out, see DockerClientParts).
    static DockerCleaner onThisSystem(const std::filesystem::path& home,
                                      DockerEndpointResolver::Environment environment,
                                      const std::filesystem::path& systemRoot,
                                      std::vector<std::filesystem::path> applicationFolders, MakeAPI makeAPI,
                                      LocationMeasurer::VolumeLookup volumeOf);

    const DockerCatalogue& catalogue() const { return catalogue_; }
    const DockerEndpointResolver& resolver() const { return resolver_; }

    std::string id() const override;
    std::string title() const override;
    ResourceDimension dimension() const override;
    std::vector<std::string> plannedGroupIDs() const override;

    // Available when the engine answers its ping. Otherwise the endpoint
    // error's own text, or why the engine is not there: stopped (with the
    // disk image's size), stopped without a measurable disk image, not
    // installed, or a socket that refuses this user.
    Availability probe(std::stop_token stopToken) const override;
    ScanResult scan(std::stop_token stopToken, const ScanProgressHandler& progress) const override;
    using Cleaner::scan;

    // Rows. Pure: they read no files and make no requests.

    // A call on one engine object: the prefix followed by the percent-encoded
    // id; labelled with the verb, the prefix and the short id.
    static DockerCall call(DockerCall::Verb verb, std::string_view prefix, std::string_view id);

    // The id of the build-cache row.
    static constexpr std::string_view buildCacheRowID = "docker.build-cache";

    static CleanupLocation imageLocation(const DockerImageEntry& image);
    // How a removable image goes: by its id when it has at most one name,
    // else name after name; each step only while the image carries exactly
    // the names not yet removed (none, for an image without a name), and
    // for an image held by a stopped container, only once that container is
    // gone.
    static RemovalMethod imageMethod(const DockerImageEntry& image);
    static std::string imageTitle(const DockerImageEntry& image);
    // What a removable image frees only together with other rows: with the
    // containers that hold it, and with the build cache.
    static std::vector<FreedWithRow> freedWith(const DockerImageEntry& image);
    static CleanupLocation containerLocation(const DockerContainerUsage& container,
                                             const std::vector<DockerImageEntry>& images);
    static CleanupLocation volumeLocation(const DockerVolumeEntry& volume, const DockerVolumeOrigins& origins);
    // All build-cache records as one prune row, or the empty-group row.
    static CleanupLocation buildCacheLocation(const std::vector<DockerBuildCacheRecord>& records);
    // The placeholder of a group with nothing in it.
    static CleanupLocation emptyGroup(std::string id, std::string_view group);
    // Anonymous volumes nothing uses, of known size, as one row of guarded calls.
    static CleanupLocation orphanedVolumesLocation(const std::vector<DockerVolumeEntry>& orphans,
                                                   const DockerVolumeOrigins& origins);

    // Layers shared only within a group of two or more images, read from the
    // engine's own bookkeeping: each image's layers (by their chain, so a
    // layer is the same only on the same layers below) and its shared size.
    // The layers used by exactly the same images form a group; an image's
    // groups nest (a base shared more widely, then layers fewer of them
    // share), and its shared size is the sum of their sizes. A group's
    // figure is the shared size of the images whose narrowest group it is
    // (they must agree) less that of the next wider group, so a group counts
    // whatever else its images share with images outside it. A group whose
    // figure cannot be told that way counts nothing; nothing at all when an
    // image's layers are unknown or an image shares with none listed.
    // Groups are sorted by their ids.
    struct SharedLayers {
        std::vector<std::string> imageIDs;
        std::int64_t bytes = 0;
        friend bool operator==(const SharedLayers&, const SharedLayers&) = default;
    };
    static std::vector<SharedLayers> sharedLayers(const std::vector<DockerImageUsage>& images,
                                                  const std::map<std::string, std::vector<std::string>>& layers);
    // What a stopped container's logs occupy on disk: the allocated bytes of
    // the json-file logs (with their rotations) and of the local driver's
    // folder in the engine's folder of the container. Absent when that
    // folder cannot be read (an engine in a virtual machine, another user's
    // engine) or the id is not a plain one.
    static std::optional<std::int64_t> containerLogBytes(const std::filesystem::path& engineRoot,
                                                         std::string_view containerID);

    static std::string warning(const DockerImageEntry& image);
    static std::string warning(const DockerContainerUsage& container, const DockerImageEntry* holding);
    static std::string warning(const DockerVolumeEntry& volume, const DockerVolumeOrigins& origins);
    static std::string warning(const std::vector<DockerVolumeEntry>& orphans, const DockerVolumeOrigins& origins);

private:
    // Throws std::invalid_argument when no client maker was given.
    void requireMaker() const;
    // Why the engine does not answer, judged from the disk image and the
    // application (or what is installed; `socketRefused`: its socket is
    // there but nobody listens).
    std::string stoppedReason(const DockerDiskImageMeasurement& measurement, bool socketRefused = false) const;
    // The disk-image row and the notes, as this engine has them.
    std::vector<CleanupLocation> catalogueRows() const;
    // The allocated bytes of a volume's data folder, measured through the
    // scan's measurer; absent when the folder is not a readable directory or
    // could not be measured in full.
    static std::optional<std::int64_t> allocatedBytes(LocationMeasurer& measurer, const std::string& volume,
                                                      const std::string& mountpoint);
    // The result when the engine cannot be read: the disk image row, the
    // notes and the one failure; no progress is reported.
    ScanResult diskImageOnly(LocationMeasurer& measurer, ScanFailure failure) const;
    // Reads every image's configuration, one request at a time; gives the
    // origins and the number of configurations that failed to load.
    // `notClassic` receives the ids of the images BuildKit made and of those
    // whose configuration could not be read; `layers` each read image's layers.
    std::pair<DockerVolumeOrigins, std::int64_t>
    readOrigins(const std::vector<DockerImageUsage>& images, const DockerAPI& api, const ScanProgressHandler& progress,
                std::stop_token stopToken, std::set<std::string>& notClassic,
                std::map<std::string, std::vector<std::string>>& layers) const;

    DockerCatalogue catalogue_;
    DockerEndpointResolver resolver_;
    MakeAPI makeAPI_;
    FindApplication findApplication_;
    // Set for the module of this system (see its constructor).
    FindInstallation findInstallation_;
    LocationMeasurer::VolumeLookup volumeOf_;
    // What the engine's data folder and the volumes' data folders are
    // examined through.
    std::shared_ptr<const FileSystemCalls> files_ = FileSystemCalls::shared();
};

} // namespace duruzivoza
