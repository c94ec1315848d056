#include "Services/ContainerEngine/DockerAPI.h"

#include "Services/ContainerEngine/DockerAPIError.h"
#include "Services/ContainerEngine/DockerDecodingError.h"
#include "Services/ContainerEngine/DockerPercentEncoding.h"
#include "Services/ContainerEngine/DockerTransportError.h"
#include "Support/AsciiText.h"
#include "Support/TextTrimming.h"
#include "Support/ValidUtf8.h"

#include <nlohmann/json.hpp>

namespace duruzivoza {

template <typename Record, typename Decode>
Record DockerAPI::decodingCall(const std::string& path, Decode decode) const {
    auto response = transport_->get(versioned(path));
    if (!response.isSuccessful()) {
        throw DockerTransportError::refused(response.status, refusalMessage(response.body));
    }
    try {
        return decode(response.body);
    } catch (const DockerDecodingError& error) {
        throw DockerAPIError::notJSON(path, error.detail());
    }
}

DockerDaemon DockerAPI::ping() const {
    auto response = transport_->get("/_ping");
    if (!response.isSuccessful()) {
        throw DockerTransportError::refused(response.status, validUtf8(response.body));
    }
    DockerDaemon daemon;
    if (auto version = response.header("Api-Version"); version && isUsableVersion(*version)) {
        daemon.apiVersion = std::move(version);
    }
    return daemon;
}

DockerDiskUsage DockerAPI::diskUsage() const {
    return decodingCall<DockerDiskUsage>("/system/df", DockerDiskUsage::decode);
}

DockerImageConfiguration DockerAPI::configuration(std::string_view image) const {
    return decodingCall<DockerImageConfiguration>(imageConfigurationPath(image), DockerImageConfiguration::decode);
}

std::vector<DockerContainerUsage> DockerAPI::containers(std::string_view mountingVolume) const {
    return decodingCall<std::vector<DockerContainerUsage>>(containersMountingVolumePath(mountingVolume),
                                                           DockerContainerUsage::decodeList);
}

DockerInfo DockerAPI::info() const { return decodingCall<DockerInfo>("/info", DockerInfo::decode); }

DockerVolumeUsage DockerAPI::volume(std::string_view name) const {
    return decodingCall<DockerVolumeUsage>(volumePath(name), DockerVolumeUsage::decode);
}

std::vector<DockerContainerUsage> DockerAPI::runningContainers() const {
    return decodingCall<std::vector<DockerContainerUsage>>("/containers/json", DockerContainerUsage::decodeList);
}

std::vector<DockerContainerUsage> DockerAPI::allContainers() const {
    return decodingCall<std::vector<DockerContainerUsage>>("/containers/json?all=1", DockerContainerUsage::decodeList);
}

DockerContainerMemory DockerAPI::memoryStats(std::string_view container) const {
    return decodingCall<DockerContainerMemory>(memoryStatsPath(container), DockerContainerMemory::decode);
}

std::string DockerAPI::versioned(std::string_view path) const {
    if (apiVersion_ && isUsableVersion(*apiVersion_)) {
        return "/v" + *apiVersion_ + std::string(path);
    }
    return std::string(path);
}

bool DockerAPI::isUsableVersion(std::string_view version) {
    bool digitBefore = false;
    for (char c : version) {
        if (isAsciiDigit(c)) {
            digitBefore = true;
        } else if (c == '.' && digitBefore) {
            digitBefore = false;
        } else {
            return false;
        }
    }
    return digitBefore;
}

std::string DockerAPI::imageConfigurationPath(std::string_view image) {
    return "/images/" + DockerPercentEncoding::encoded(image) + "/json";
}

std::string DockerAPI::containersMountingVolumePath(std::string_view volume) {
    nlohmann::json filter = {{"volume", nlohmann::json::array({std::string(volume)})}};
    // Replacing ill-formed UTF-8 keeps the writer from throwing on odd names.
    auto text = filter.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return "/containers/json?all=1&filters=" + DockerPercentEncoding::encoded(text);
}

std::string DockerAPI::volumePath(std::string_view volume) {
    return "/volumes/" + DockerPercentEncoding::encoded(volume);
}

std::string DockerAPI::memoryStatsPath(std::string_view container) {
    return "/containers/" + DockerPercentEncoding::encoded(container) + "/stats?stream=false&one-shot=true";
}

std::string DockerAPI::refusalMessage(std::string_view body) {
    std::string text = validUtf8(body);
    auto document = nlohmann::json::parse(text, nullptr, false);
    if (!document.is_discarded() && document.is_object()) {
        auto message = document.find("message");
        if (message != document.end() && message->is_string()) {
            return message->get<std::string>();
        }
    }
    return std::string(TextTrimming::trimmed(text, true));
}

} // namespace duruzivoza
