#pragma once

#include <filesystem>
#include <functional>
#include <optional>

namespace duruzivoza::DockerDesktop {

// Answers whether something exists at a path (a final symbolic link is
// followed, so a dangling link is absent).
using ExistenceTest = std::function<bool(const std::filesystem::path&)>;

// The live test: std::filesystem::exists, with any error taken as absent.
bool fileExists(const std::filesystem::path& path);

// The installed Docker Desktop application: "/Applications/Docker.app", then
// "/System/Volumes/Data/Applications/Docker.app" (both under `systemRoot`),
// then "Applications/Docker.app" in the home folder; the first that exists,
// or nothing. Looks again on every call.
std::optional<std::filesystem::path> applicationURL(const ExistenceTest& fileSystem, const std::filesystem::path& home,
                                                    const std::filesystem::path& systemRoot = "/");

} // namespace duruzivoza::DockerDesktop
