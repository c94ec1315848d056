/*
 * Turns the engine's image and container lists into one entry per image. For each image, `entries`
 * filters the tags, parses the reference, then asks `use` and `origin` for the rest. The fields it
 * does not set, such as `holders` and `buildCacheBytes`, keep their defaults.
 */
#include "Modules/Docker/DockerImageInventory.h"

#include "Support/Localization.h"

namespace duruzivoza::DockerImageInventory {
namespace {

// An absent label and an empty one both come back as an empty string, so callers need one test.
std::string nonEmptyLabel(const std::map<std::string, std::string>& labels, const std::string& key) {
    auto found = labels.find(key);
    return found == labels.end() ? std::string() : found->second;
}

} // namespace

DockerImageUse use(const DockerImageUsage& image, const std::vector<DockerContainerUsage>& containers) {
    const DockerContainerUsage* firstUser = nullptr;
    // An empty id would match every container whose image id is also empty.
    if (!image.id.empty()) {
        for (const auto& container : containers) {
            if (container.imageID != image.id) {
                continue;
            }
            // A running container decides at once, even when a stopped one was listed before it; a
            // stopped one has to wait for the end of the list.
            if (container.isRunning()) {
                return DockerImageUse::runningContainer(container.displayName());
            }
            if (firstUser == nullptr) {
                firstUser = &container;
            }
        }
    }
    if (firstUser != nullptr) {
        return DockerImageUse::heldByStoppedContainer(firstUser->displayName());
    }
    // The engine counts a user that no listed container matched, so the image must not pass as
    // unused.
    if (image.containerCount >= 1) {
        return DockerImageUse::heldByStoppedContainer(L("docker.container.unnamed"));
    }
    return DockerImageUse::unused();
}

DockerImageOrigin origin(const DockerImageUsage& image, const DockerReference& reference) {
    auto project = nonEmptyLabel(image.labels, "com.docker.compose.project");
    auto service = nonEmptyLabel(image.labels, "com.docker.compose.service");
    // Both labels are needed; with one alone the registry host decides.
    if (!project.empty() && !service.empty()) {
        return DockerImageOrigin::builtHere(std::move(project), std::move(service));
    }
    if (reference.registryHost) {
        return DockerImageOrigin::fromRegistry(*reference.registryHost);
    }
    return DockerImageOrigin::unstated();
}

std::vector<DockerImageEntry> entries(const std::vector<DockerImageUsage>& images,
                                      const std::vector<DockerContainerUsage>& containers) {
    std::vector<DockerImageEntry> result;
    result.reserve(images.size());
    for (const auto& image : images) {
        DockerImageEntry entry;
        entry.id = image.id;
        for (const auto& tag : image.repoTags) {
            if (tag != DockerReference::untagged) {
                entry.tags.push_back(tag);
            }
        }
        entry.reference = DockerReference::parse(entry.tags.empty() ? DockerReference::untagged : entry.tags.front());
        entry.bytes = image.bytes;
        entry.uniqueBytes = image.uniqueBytes();
        entry.use = use(image, containers);
        // Needs the parsed reference, so it must follow the parse above.
        entry.origin = origin(image, entry.reference);
        result.push_back(std::move(entry));
    }
    return result;
}

} // namespace duruzivoza::DockerImageInventory
