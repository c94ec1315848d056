#include "Modules/Docker/DockerStoredData.h"

#include "Support/Localization.h"

#include <array>
#include <utility>

namespace duruzivoza {
namespace {

using Kind = DockerStoredData::Kind;

// The data directories of the database images people run most, in the
// order they are tried.
constexpr std::array<std::pair<std::string_view, Kind>, 10> directories{{
    {"/var/lib/mysql", Kind::mysql},
    {"/bitnami/mysql", Kind::mysql},
    {"/bitnami/mariadb", Kind::mysql},
    {"/var/lib/postgresql", Kind::postgresql},
    {"/bitnami/postgresql", Kind::postgresql},
    {"/home/postgres/pgdata", Kind::postgresql},
    {"/var/lib/mongodb", Kind::mongodb},
    {"/data/db", Kind::mongodb},
    {"/data/configdb", Kind::mongodb},
    {"/var/opt/mssql", Kind::sqlServer},
}};

} // namespace

DockerStoredData DockerStoredData::atDestination(std::string_view destination) {
    if (destination.size() >= 2 && destination.back() == '/') {
        destination.remove_suffix(1);
    }
    if (destination.empty()) {
        return unknown();
    }
    for (const auto& [directory, kind] : directories) {
        if (destination == directory || (destination.starts_with(directory) && destination[directory.size()] == '/')) {
            return DockerStoredData(kind);
        }
    }
    return other(std::string(destination));
}

bool DockerStoredData::isDatabase() const {
    switch (kind_) {
    case Kind::mysql:
    case Kind::postgresql:
    case Kind::mongodb:
    case Kind::sqlServer:
        return true;
    case Kind::unknown:
    case Kind::other:
        return false;
    }
    return false;
}

std::string DockerStoredData::label() const {
    switch (kind_) {
    case Kind::mysql:
        return L("docker.engine.mysql");
    case Kind::postgresql:
        return L("docker.engine.postgresql");
    case Kind::mongodb:
        return L("docker.engine.mongodb");
    case Kind::sqlServer:
        return L("docker.engine.sqlserver");
    case Kind::unknown:
        return L("docker.engine.unknown");
    case Kind::other:
        return destination_;
    }
    return destination_;
}

} // namespace duruzivoza
