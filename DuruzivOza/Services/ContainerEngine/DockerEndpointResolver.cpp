#include "Services/ContainerEngine/DockerEndpointResolver.h"

#include "Platform/ProcessEnvironment.h"
#include "Platform/RegularFile.h"
#include "Platform/UserFolders.h"
#include "Services/ContainerEngine/DockerEndpointError.h"
#include "Support/TextTrimming.h"
#include "Support/ValidUtf8.h"

#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <vector>

namespace duruzivoza {
namespace {

constexpr std::string_view unixScheme = "unix://";

std::optional<nlohmann::json> readJSONObject(const std::filesystem::path& path) {
    auto contents = RegularFile::read(path);
    if (!contents) {
        return std::nullopt;
    }
    auto document = nlohmann::json::parse(*contents, nullptr, false);
    if (document.is_discarded() || !document.is_object()) {
        return std::nullopt;
    }
    return document;
}

// The socket path of a "unix://" host; fails for any other scheme and for an
// empty path. The path after the scheme is taken verbatim.
std::string unixSocketPath(const std::string& host) {
    if (host.size() <= unixScheme.size() || host.compare(0, unixScheme.size(), unixScheme) != 0) {
        throw DockerEndpointError::unsupportedHost(host);
    }
    return host.substr(unixScheme.size());
}

} // namespace

DockerEndpointResolver DockerEndpointResolver::live() {
    return DockerEndpointResolver(UserFolders::home(), ProcessEnvironment::current());
}

DockerEndpoint DockerEndpointResolver::resolve() const {
    if (auto variable = environment_.find("DOCKER_HOST"); variable != environment_.end()) {
        std::string host(TextTrimming::trimmed(variable->second, true));
        if (!host.empty()) {
            return DockerEndpoint{unixSocketPath(host), DockerEndpoint::Source::environment()};
        }
    }
    if (auto name = currentContextName()) {
        if (auto host = contextHost(*name)) {
            return DockerEndpoint{unixSocketPath(*host), DockerEndpoint::Source::context(*name)};
        }
    }
    return DockerEndpoint{std::string(conventionalSocketPath), DockerEndpoint::Source::conventional()};
}

std::optional<std::string> DockerEndpointResolver::currentContextName() const {
    auto configuration = readJSONObject(home_ / ".docker" / "config.json");
    if (!configuration) {
        return std::nullopt;
    }
    auto member = configuration->find("currentContext");
    if (member == configuration->end() || !member->is_string()) {
        return std::nullopt;
    }
    auto name = member->get<std::string>();
    if (name.empty() || name == "default") {
        return std::nullopt;
    }
    return name;
}

std::optional<std::string> DockerEndpointResolver::contextHost(const std::string& name) const {
    std::error_code error;
    std::filesystem::directory_iterator listing(home_ / ".docker" / "contexts" / "meta", error);
    if (error) {
        return std::nullopt;
    }
    std::vector<std::string> entries;
    for (std::filesystem::directory_iterator end; listing != end; listing.increment(error)) {
        if (error) {
            break;
        }
        entries.push_back(listing->path().string());
    }
    std::sort(entries.begin(), entries.end());
    for (const auto& entry : entries) {
        auto meta = readJSONObject(std::filesystem::path(entry) / "meta.json");
        if (!meta) {
            continue;
        }
        auto declared = meta->find("Name");
        if (declared == meta->end() || !declared->is_string() || declared->get<std::string>() != name) {
            continue;
        }
        auto endpoints = meta->find("Endpoints");
        if (endpoints == meta->end() || !endpoints->is_object()) {
            continue;
        }
        auto docker = endpoints->find("docker");
        if (docker == endpoints->end() || !docker->is_object()) {
            continue;
        }
        auto host = docker->find("Host");
        if (host == docker->end() || !host->is_string()) {
            continue;
        }
        return host->get<std::string>();
    }
    return std::nullopt;
}

} // namespace duruzivoza
