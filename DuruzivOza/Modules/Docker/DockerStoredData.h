#pragma once

#include <string>
#include <string_view>

namespace duruzivoza {

// What a volume mounted at a directory holds: the data directory of one of
// four database engines, some other directory, or nothing known.
class DockerStoredData {
public:
    enum class Kind { mysql, postgresql, mongodb, sqlServer, unknown, other };

    static DockerStoredData mysql() { return DockerStoredData(Kind::mysql); }
    static DockerStoredData postgresql() { return DockerStoredData(Kind::postgresql); }
    static DockerStoredData mongodb() { return DockerStoredData(Kind::mongodb); }
    static DockerStoredData sqlServer() { return DockerStoredData(Kind::sqlServer); }
    static DockerStoredData unknown() { return DockerStoredData(Kind::unknown); }
    // A directory of no known kind, carried as the destination.
    static DockerStoredData other(std::string destination) {
        return DockerStoredData(Kind::other, std::move(destination));
    }

    // The kind a mount destination stands for: one trailing "/" is dropped
    // (a lone "/" stays), empty is unknown, then the first directory of the
    // table that equals the destination or is followed in it by "/"; any
    // other destination is `other`. Exact and case-sensitive.
    static DockerStoredData atDestination(std::string_view destination);

    Kind kind() const { return kind_; }
    // The carried destination of `other`; empty otherwise.
    const std::string& destination() const { return destination_; }

    bool isDatabase() const;
    // The engine's localized name, or the destination itself for `other`.
    std::string label() const;

    friend bool operator==(const DockerStoredData&, const DockerStoredData&) = default;

private:
    explicit DockerStoredData(Kind kind, std::string destination = {})
        : kind_(kind), destination_(std::move(destination)) {}

    Kind kind_;
    std::string destination_;
};

} // namespace duruzivoza
