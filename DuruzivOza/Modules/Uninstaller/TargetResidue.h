#pragma once

#include "Model/EvidenceLevel.h"
#include "Modules/Uninstaller/UninstallerCatalogue.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace duruzivoza {

// How a path was tied to an application.
struct ResidueMatch {
    enum class Kind { identifier, partition, productInsideMakerFolder, productName, dotDirectory };

    Kind kind = Kind::identifier;
    // identifier, partition: the identifier. productInsideMakerFolder: the
    // product entry's name. productName, dotDirectory: the folder's name.
    std::string name{};
    // partition: the folder it was found in. productInsideMakerFolder: the
    // maker folder's name.
    std::string inside{};

    static ResidueMatch identifier(std::string id) { return {Kind::identifier, std::move(id), {}}; }
    static ResidueMatch partition(std::string id, std::string folder) {
        return {Kind::partition, std::move(id), std::move(folder)};
    }
    static ResidueMatch productInsideMakerFolder(std::string product, std::string maker) {
        return {Kind::productInsideMakerFolder, std::move(product), std::move(maker)};
    }
    static ResidueMatch productName(std::string folder) { return {Kind::productName, std::move(folder), {}}; }
    static ResidueMatch dotDirectory(std::string folder) { return {Kind::dotDirectory, std::move(folder), {}}; }

    // The identifier of the identifier and partition matches.
    std::optional<std::string> matchedIdentifier() const;
    EvidenceLevel evidence() const;

    friend bool operator==(const ResidueMatch&, const ResidueMatch&) = default;
};

// One offerable path.
struct ResidueFinding {
    std::filesystem::path url;
    ResidueKind kind = ResidueKind::data;
    ResidueMatch match;

    EvidenceLevel evidence() const { return match.evidence(); }
    friend bool operator==(const ResidueFinding&, const ResidueFinding&) = default;
};

// A maker folder that also holds entries not tied to the application.
struct SharedFolder {
    std::filesystem::path url;
    std::vector<std::string> otherEntries; // listing order
    friend bool operator==(const SharedFolder&, const SharedFolder&) = default;
};

// A path tied to the application by an identifier another installed
// application also answers for.
struct SharedIdentifier {
    std::filesystem::path url;
    std::vector<std::filesystem::path> otherApplications; // ascending by path
    friend bool operator==(const SharedIdentifier&, const SharedIdentifier&) = default;
};

// One application group of the target.
struct GroupContainerUse {
    std::string group;
    std::filesystem::path url;                  // not tested for existence
    std::vector<std::string> otherApplications; // names, ascending
    friend bool operator==(const GroupContainerUse&, const GroupContainerUse&) = default;
};

// Everything one target left, each candidate placed once.
struct TargetResidue {
    std::vector<ResidueFinding> findings{};
    std::vector<SharedFolder> sharedFolders{};
    std::vector<GroupContainerUse> groupContainers{};
    std::vector<std::filesystem::path> containers{};
    std::vector<std::filesystem::path> claimedElsewhere{};
    std::vector<std::filesystem::path> gated{};
    std::vector<SharedIdentifier> sharedIdentifiers{};
};

} // namespace duruzivoza
