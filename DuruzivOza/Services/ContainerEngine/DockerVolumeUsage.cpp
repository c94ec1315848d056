#include "Services/ContainerEngine/DockerVolumeUsage.h"

#include "Services/ContainerEngine/DockerJSON.h"

namespace duruzivoza {
namespace {

// "UsageData" as the engine writes it; exists only while decoding.
struct RawUsage {
    std::optional<std::int64_t> size;
    std::optional<std::int64_t> refCount;
};

std::optional<std::int64_t> withoutNegative(std::optional<std::int64_t> value) {
    return value && *value < 0 ? std::nullopt : value;
}

} // namespace

DockerVolumeUsage DockerVolumeUsage::fromJSON(const nlohmann::json& object, const std::string& where) {
    DockerJSON::Members members(object, where);
    DockerVolumeUsage volume;
    volume.name = members.text("Name").value_or("");
    volume.labels = members.textMap("Labels").value_or(std::map<std::string, std::string>{});
    volume.mountpoint = members.text("Mountpoint").value_or("");
    volume.createdAt = members.text("CreatedAt").value_or("");
    if (const auto* usageData = members.object("UsageData")) {
        DockerJSON::Members usage(*usageData, members.where("UsageData"));
        RawUsage raw{usage.integer("Size"), usage.integer("RefCount")};
        volume.bytes = withoutNegative(raw.size);
        volume.referenceCount = withoutNegative(raw.refCount);
    }
    return volume;
}

DockerVolumeUsage DockerVolumeUsage::decode(std::string_view body) { return fromJSON(DockerJSON::parse(body), ""); }

} // namespace duruzivoza
