#include "Services/ContainerEngine/DockerBuildCacheRecord.h"

#include "Services/ContainerEngine/DockerJSON.h"

#include <algorithm>

namespace duruzivoza {

DockerBuildCacheRecord DockerBuildCacheRecord::fromJSON(const nlohmann::json& object, const std::string& where) {
    DockerJSON::Members members(object, where);
    return DockerBuildCacheRecord{members.text("ID").value_or(""),
                                  std::max<std::int64_t>(members.integer("Size").value_or(0), 0),
                                  members.boolean("InUse").value_or(false), members.boolean("Shared").value_or(false)};
}

} // namespace duruzivoza
