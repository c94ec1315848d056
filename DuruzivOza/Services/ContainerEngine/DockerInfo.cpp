#include "Services/ContainerEngine/DockerInfo.h"

#include "Services/ContainerEngine/DockerDecodingError.h"
#include "Services/ContainerEngine/DockerJSON.h"

namespace duruzivoza {

DockerInfo DockerInfo::decode(std::string_view body) {
    auto document = DockerJSON::parse(body);
    DockerJSON::requireObject(document, "the document");
    auto member = document.find("MemTotal");
    if (member == document.end()) {
        throw DockerDecodingError("MemTotal: the required member is missing");
    }
    DockerInfo info{DockerJSON::integer(*member, "MemTotal")};
    DockerJSON::Members members(document, "");
    info.rootFolder = members.text("DockerRootDir").value_or(std::string());
    info.engineID = members.text("ID").value_or(std::string());
    info.name = members.text("Name").value_or(std::string());
    return info;
}

} // namespace duruzivoza
