#pragma once

#include <cstdint>
#include <string>

namespace duruzivoza {

// How a volume is attached: mounted by a listed container, referenced by
// containers the answer does not list, or not at all.
class DockerVolumeAttachment {
public:
    enum class Kind { container, referencedElsewhere, unattached };

    static DockerVolumeAttachment container(std::string name, std::string image, std::string destination,
                                            bool isRunning) {
        DockerVolumeAttachment attachment(Kind::container);
        attachment.name_ = std::move(name);
        attachment.image_ = std::move(image);
        attachment.destination_ = std::move(destination);
        attachment.isRunning_ = isRunning;
        return attachment;
    }
    static DockerVolumeAttachment referencedElsewhere(std::int64_t count) {
        DockerVolumeAttachment attachment(Kind::referencedElsewhere);
        attachment.count_ = count;
        return attachment;
    }
    static DockerVolumeAttachment unattached() { return DockerVolumeAttachment(Kind::unattached); }

    Kind kind() const { return kind_; }
    bool isAttached() const { return kind_ != Kind::unattached; }

    // container: the container's display name, its image reference, the
    // mount's destination as the engine gave it, and whether it runs.
    const std::string& name() const { return name_; }
    const std::string& image() const { return image_; }
    const std::string& destination() const { return destination_; }
    bool isRunning() const { return isRunning_; }
    // referencedElsewhere: the engine's reference count (at least 1).
    std::int64_t count() const { return count_; }

    friend bool operator==(const DockerVolumeAttachment&, const DockerVolumeAttachment&) = default;

private:
    explicit DockerVolumeAttachment(Kind kind) : kind_(kind) {}

    Kind kind_;
    std::string name_{};
    std::string image_{};
    std::string destination_{};
    bool isRunning_ = false;
    std::int64_t count_ = 0;
};

} // namespace duruzivoza
