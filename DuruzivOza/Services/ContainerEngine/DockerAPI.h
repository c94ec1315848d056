#pragma once

#include "Services/ContainerEngine/DockerContainerMemory.h"
#include "Services/ContainerEngine/DockerContainerUsage.h"
#include "Services/ContainerEngine/DockerDaemon.h"
#include "Services/ContainerEngine/DockerDiskUsage.h"
#include "Services/ContainerEngine/DockerImageConfiguration.h"
#include "Services/ContainerEngine/DockerInfo.h"
#include "Services/ContainerEngine/DockerTransport.h"
#include "Services/ContainerEngine/DockerVolumeUsage.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace duruzivoza {

// The typed client of the engine's HTTP API: one "GET" per question, the
// status checked, the JSON answer decoded. A fresh client has no version;
// after a ping, `speaking` gives the copy that addresses that version.
//
// Every operation blocks for one round trip and throws DockerTransportError
// (the transport's own failures, or `refused` for an answer outside 200 to
// 299) or DockerAPIError::notJSON.
class DockerAPI {
public:
    explicit DockerAPI(std::shared_ptr<const DockerTransport> transport,
                       std::optional<std::string> apiVersion = std::nullopt)
        : transport_(std::move(transport)), apiVersion_(std::move(apiVersion)) {}

    const std::shared_ptr<const DockerTransport>& transport() const { return transport_; }
    const std::optional<std::string>& apiVersion() const { return apiVersion_; }

    // A copy with the same transport speaking the daemon's version (or none).
    DockerAPI speaking(const DockerDaemon& daemon) const { return DockerAPI(transport_, daemon.apiVersion); }

    // "/_ping", never versioned. An answer outside 200 to 299 is refused with
    // the whole body as its message.
    DockerDaemon ping() const;
    DockerDiskUsage diskUsage() const;
    // An image id or name, as the caller has it.
    DockerImageConfiguration configuration(std::string_view image) const;
    // Every container, running or not, that mounts the named volume.
    std::vector<DockerContainerUsage> containers(std::string_view mountingVolume) const;
    DockerInfo info() const;
    // The engine's record of the named volume (no "UsageData" in it).
    DockerVolumeUsage volume(std::string_view name) const;
    // Every container, running or not.
    std::vector<DockerContainerUsage> allContainers() const;
    // The engine lists only running containers without "all=1".
    std::vector<DockerContainerUsage> runningContainers() const;
    DockerContainerMemory memoryStats(std::string_view container) const;

    // The path with "/v<version>" in front when a usable version is known.
    std::string versioned(std::string_view path) const;

    // Digits separated by single dots ("1.45"); nothing else is ever put in
    // front of a request path.
    static bool isUsableVersion(std::string_view version);

    // The unversioned paths the operations request.
    static std::string imageConfigurationPath(std::string_view image);
    static std::string containersMountingVolumePath(std::string_view volume);
    static std::string volumePath(std::string_view volume);
    static std::string memoryStatsPath(std::string_view container);

    // The message of a refusal: the body's "message" member when it is a JSON
    // object with a text there, else the body trimmed of white space.
    static std::string refusalMessage(std::string_view body);

private:
    template <typename Record, typename Decode>
    Record decodingCall(const std::string& path, Decode decode) const;

    std::shared_ptr<const DockerTransport> transport_;
    std::optional<std::string> apiVersion_;
};

} // namespace duruzivoza
