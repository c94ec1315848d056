#include "Removal/RemovalCallRunner.h"

#include "Modules/Cache/CommandError.h"
#include "Modules/Docker/DockerAPI.h"
#include "Modules/Docker/DockerPercentEncoding.h"
#include "Modules/Docker/DockerTransportError.h"
#include "Support/CleanerLog.h"
#include "Support/EngineError.h"
#include "Support/TextTrimming.h"
#include "Support/ValidUtf8.h"

#include <nlohmann/json.hpp>

#include <exception>
#include <stdexcept>

namespace duruzivoza {

RemovalCallRunner::RemovalCallRunner(std::shared_ptr<const CommandRunning> commands,
                                     DockerTransportSource resolveDocker)
    : commands_(std::move(commands)), resolveDocker_(std::move(resolveDocker)) {
    if (!commands_ || !resolveDocker_) {
        throw std::invalid_argument("RemovalCallRunner needs a command runner and a container-engine source");
    }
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
    auto transport = resolveDocker_();
    if (!transport) {
        throw std::logic_error("the container engine's transport source gave no transport");
    }
    auto response = transport->send(call.verb, call.path);
    if (!response.isSuccessful()) {
        throw DockerTransportError::refused(response.status, refusalMessage(response.status, response.body));
    }
    return effectOf(call, response.body);
}

RemovalCallEffect RemovalCallRunner::effectOf(const DockerCall& call, std::string_view body) {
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

bool RemovalCallRunner::isUnattached(const std::string& volume) const {
    try {
        auto transport = resolveDocker_();
        if (!transport) {
            throw std::logic_error("the container engine's transport source gave no transport");
        }
        return DockerAPI(std::move(transport)).containers(volume).empty();
    } catch (const std::exception&) {
        CleanerLog::removal().error("volume attachment check failed for %{private}s: %{private}s",
                                    {volume, describe(std::current_exception())});
        return false;
    }
}

bool RemovalCallRunner::isImageUnused(const std::string& image) const {
    try {
        auto transport = resolveDocker_();
        if (!transport) {
            throw std::logic_error("the container engine's transport source gave no transport");
        }
        for (const auto& container : DockerAPI(std::move(transport)).allContainers()) {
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
        auto transport = resolveDocker_();
        if (!transport) {
            throw std::logic_error("the container engine's transport source gave no transport");
        }
        try {
            return DockerAPI(std::move(transport)).configuration(image).repoTags;
        } catch (const DockerTransportError& error) {
            if (error.kind() == DockerTransportError::Kind::refused && error.status() == 404) {
                return std::vector<std::string>{};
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

RemovalCallRunner::DockerTransportSource RemovalCallRunner::resolvingDocker(DockerResolverFactory resolver,
                                                                            DockerTransportFactory transport) {
    return [resolver = std::move(resolver), transport = std::move(transport)]() {
        auto endpoint = resolver().resolve();
        return transport(endpoint.socketPath, dockerTimeout);
    };
}

} // namespace duruzivoza
