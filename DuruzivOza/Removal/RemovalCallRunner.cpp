#include "Removal/RemovalCallRunner.h"

#include "Platform/UnixStreamSockets.h"
#include "Services/Commands/CommandError.h"
#include "Services/ContainerEngine/DockerAPI.h"
#include "Services/ContainerEngine/DockerFolderIdentity.h"
#include "Services/ContainerEngine/DockerPercentEncoding.h"
#include "Services/ContainerEngine/DockerTransportError.h"
#include "Support/CleanerLog.h"
#include "Support/EngineError.h"
#include "Support/TextTrimming.h"
#include "Support/ValidUtf8.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <exception>
#include <limits>
#include <mutex>
#include <stdexcept>

namespace duruzivoza {

namespace {

// A connection made once, at its first use, and given to every later use;
// a connection that could not be made fails every later use the same way.
class ConnectionOnce {
public:
    explicit ConnectionOnce(RemovalCallRunner::DockerConnectionSource source) : source_(std::move(source)) {}

    RemovalCallRunner::DockerConnection get() {
        std::lock_guard lock(mutex_);
        if (!tried_) {
            tried_ = true;
            try {
                connection_ = source_();
            } catch (...) {
                failure_ = std::current_exception();
            }
        }
        if (failure_) {
            std::rethrow_exception(failure_);
        }
        return connection_;
    }

private:
    RemovalCallRunner::DockerConnectionSource source_;
    std::mutex mutex_;
    bool tried_ = false;
    RemovalCallRunner::DockerConnection connection_;
    std::exception_ptr failure_;
};

} // namespace

RemovalCallRunner::RemovalCallRunner(std::shared_ptr<const CommandRunning> commands,
                                     DockerConnectionSource connectDocker, std::shared_ptr<const FileSystemCalls> files)
    : commands_(std::move(commands)), connectDocker_(std::move(connectDocker)), files_(std::move(files)) {
    if (!commands_ || !connectDocker_) {
        throw std::invalid_argument("RemovalCallRunner needs a command runner and a container-engine source");
    }
    if (!files_) {
        throw std::invalid_argument("RemovalCallRunner needs its file-system calls");
    }
}

RemovalCallRunner::RemovalCallRunner(std::shared_ptr<const CommandRunning> commands,
                                     DockerTransportSource resolveDocker, std::shared_ptr<const FileSystemCalls> files)
    : RemovalCallRunner(std::move(commands),
                        resolveDocker ? DockerConnectionSource([resolveDocker = std::move(resolveDocker)] {
                            return DockerConnection{resolveDocker(), nullptr};
                        })
                                      : DockerConnectionSource(),
                        std::move(files)) {}

std::shared_ptr<const DockerTransport> RemovalCallRunner::transport() const {
    auto connection = connectDocker_();
    if (!connection.transport) {
        throw std::logic_error("the container engine's connection source gave no transport");
    }
    return std::move(connection.transport);
}

std::shared_ptr<const RemovalCallRunning> RemovalCallRunner::forRun() const {
    auto once = std::make_shared<ConnectionOnce>(connectDocker_);
    return std::make_shared<const RemovalCallRunner>(commands_, DockerConnectionSource([once] { return once->get(); }),
                                                     files_);
}

bool RemovalCallRunner::isScannedEngine(const DockerCall& call) const {
    if (!call.engine) {
        return true;
    }
    auto connection = connectDocker_();
    if (!connection.transport) {
        throw std::logic_error("the container engine's connection source gave no transport");
    }
    const auto& scanned = *call.engine;
    // A socket file the scan did not see is a restarted engine or another
    // one; at another path it is another engine, and it is not even asked.
    const bool sameSocketFile = connection.socket && scanned.device && scanned.inode &&
                                *scanned.device == connection.socket->device() &&
                                *scanned.inode == connection.socket->inode();
    if (!connection.socket || (!sameSocketFile && connection.socket->path() != scanned.socketPath)) {
        CleanerLog::removal().error("engine call refused: the socket at %{private}s is not the one scanned",
                                    {connection.socket ? connection.socket->path() : scanned.socketPath});
        return false;
    }
    const auto info = DockerAPI(connection.transport).info();
    DockerEngineIdentity now{connection.socket->path(),
                             connection.socket->device(),
                             connection.socket->inode(),
                             info.engineID,
                             info.rootFolder,
                             info.name,
                             DockerFolderIdentity::examine(*files_, info.rootFolder)};
    if (!scanned.isSameEngine(now)) {
        CleanerLog::removal().error("engine call refused: the engine at %{private}s is not the one scanned",
                                    {connection.socket->path()});
        return false;
    }
    return true;
}

RemovalCallRunning::VolumeStanding RemovalCallRunner::volumeStanding(const DockerCall& call) const {
    if (!call.volume) {
        return VolumeStanding::scanned;
    }
    const auto& scanned = *call.volume;
    DockerVolumeUsage record;
    try {
        record = DockerAPI(transport()).volume(scanned.name);
    } catch (const DockerTransportError& error) {
        if (error.kind() == DockerTransportError::Kind::refused && error.status() == 404) {
            return VolumeStanding::gone;
        }
        throw;
    }
    const DockerVolumeIdentity now{record.name, record.createdAt, record.mountpoint,
                                   DockerFolderIdentity::examine(*files_, record.mountpoint)};
    if (!scanned.isSameVolume(now)) {
        CleanerLog::removal().error("volume call refused: the volume %{private}s is not the one scanned",
                                    {scanned.name});
        return VolumeStanding::another;
    }
    return VolumeStanding::scanned;
}

RemovalCallEffect RemovalCallRunner::perform(const RemovalCall& call) const {
    if (const auto* command = call.command()) {
        performCommand(*command);
    } else if (const auto* docker = call.docker()) {
        return performDocker(*docker);
    }
    return RemovalCallEffect::done;
}

void RemovalCallRunner::performCommand(const RemovalCommand& command) const {
    // A launch failure is the runner's own CommandError and passes out as it is.
    auto output = commands_->run(command.executable, command.arguments);
    if (!output.succeeded()) {
        throw CommandError::failed(command.executable.string(), output.exitCode, output.standardError);
    }
}

RemovalCallEffect RemovalCallRunner::performDocker(const DockerCall& call) const {
    // The path comes from a scan record; whatever could end the request line
    // or add a header never leaves this process.
    if (!DockerPercentEncoding::isSafeRequestPath(call.path)) {
        throw DockerTransportError::unsafePath(call.path);
    }
    auto response = transport()->send(call.verb, call.path);
    if (!response.isSuccessful()) {
        throw DockerTransportError::refused(response.status, refusalMessage(response.status, response.body));
    }
    return effectOf(call, response.body);
}

RemovalCallEffect RemovalCallRunner::effectOf(const DockerCall& call, std::string_view body) {
    if (call.verb == DockerCall::Verb::post && call.path == "/build/prune") {
        return pruneEffect(body);
    }
    if (call.verb != DockerCall::Verb::delete_ || !call.path.starts_with("/images/")) {
        return RemovalCallEffect::done;
    }
    // The engine answers an image removal with what it did, entry by entry:
    // [{"Untagged": "name"}, {"Deleted": "sha256:..."}]. An image that child
    // images are built on loses only its name.
    auto answer = nlohmann::json::parse(validUtf8(body), nullptr, false);
    if (answer.is_discarded() || !answer.is_array() || answer.empty()) {
        return RemovalCallEffect::done;
    }
    for (const auto& entry : answer) {
        if (!entry.is_object() || entry.contains("Deleted")) {
            return RemovalCallEffect::done;
        }
    }
    return RemovalCallEffect::untaggedOnly;
}

RemovalCallEffect RemovalCallRunner::pruneEffect(std::string_view body) {
    // {"CachesDeleted": ["id", ...] or null, "SpaceReclaimed": bytes}. What
    // the answer does not say was not freed, as far as anyone can tell.
    auto answer = nlohmann::json::parse(validUtf8(body), nullptr, false);
    if (answer.is_discarded() || !answer.is_object()) {
        return RemovalCallEffect::reclaimed(0);
    }
    auto space = answer.find("SpaceReclaimed");
    if (space == answer.end() || !space->is_number_integer()) {
        return RemovalCallEffect::reclaimed(0);
    }
    std::int64_t bytes = 0;
    if (space->is_number_unsigned()) {
        const auto value = space->get<std::uint64_t>();
        bytes = value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                    ? std::numeric_limits<std::int64_t>::max()
                    : static_cast<std::int64_t>(value);
    } else {
        bytes = std::max<std::int64_t>(space->get<std::int64_t>(), 0);
    }
    bool deletedSome = false;
    if (auto deleted = answer.find("CachesDeleted"); deleted != answer.end()) {
        deletedSome = deleted->is_array() && !deleted->empty();
    }
    if (bytes == 0 && !deletedSome) {
        return RemovalCallEffect::nothingReclaimed;
    }
    return RemovalCallEffect::reclaimed(bytes);
}

bool RemovalCallRunner::isUnattached(const std::string& volume) const {
    try {
        return DockerAPI(transport()).containers(volume).empty();
    } catch (const std::exception&) {
        CleanerLog::removal().error("volume attachment check failed for %{private}s: %{private}s",
                                    {volume, describe(std::current_exception())});
        return false;
    }
}

bool RemovalCallRunner::isImageUnused(const std::string& image) const {
    try {
        for (const auto& container : DockerAPI(transport()).allContainers()) {
            if (container.imageID == image) {
                return false;
            }
        }
        return true;
    } catch (const std::exception&) {
        CleanerLog::removal().error("image use check failed for %{private}s: %{private}s",
                                    {image, describe(std::current_exception())});
        return false;
    }
}

std::optional<std::vector<std::string>> RemovalCallRunner::imageReferences(const std::string& image) const {
    try {
        try {
            return DockerAPI(transport()).configuration(image).repoTags;
        } catch (const DockerTransportError& error) {
            if (error.kind() == DockerTransportError::Kind::refused && error.status() == 404) {
                return std::nullopt; // the image is gone
            }
            throw;
        }
    } catch (const std::exception&) {
        CleanerLog::removal().error("image name check failed for %{private}s: %{private}s",
                                    {image, describe(std::current_exception())});
        return std::nullopt;
    }
}

std::string RemovalCallRunner::refusalMessage(std::int64_t status, std::string_view body) {
    auto document = nlohmann::json::parse(validUtf8(body), nullptr, false);
    if (!document.is_discarded() && document.is_object()) {
        auto message = document.find("message");
        if (message != document.end() && message->is_string()) {
            const auto& text = message->get_ref<const std::string&>();
            if (!text.empty()) {
                return text;
            }
        }
    }
    return std::to_string(status);
}

RemovalCallRunner::DockerConnectionSource RemovalCallRunner::resolvingDocker(DockerResolverFactory resolver,
                                                                             DockerTransportFactory transport) {
    return [resolver = std::move(resolver), transport = std::move(transport)]() {
        auto endpoint = resolver().resolve();
        if (endpoint.socketPath.size() > UnixStreamSockets::maximumPathBytes) {
            throw DockerTransportError::socketPathTooLong(endpoint.socketPath);
        }
        int error = 0;
        auto socket = HeldSocketFile::open(endpoint.socketPath, error);
        if (!socket) {
            throw DockerTransportError::connectionFailed(endpoint.socketPath, error);
        }
        return DockerConnection{transport(socket, dockerTimeout), socket};
    };
}

} // namespace duruzivoza
