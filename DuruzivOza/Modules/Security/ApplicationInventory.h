#pragma once

#include "Model/SecurityReadings.h"
#include "Modules/Security/ApplicationSignature.h"
#include "Modules/Security/DownloadProvenance.h"
#include "Modules/Security/ProgramWritability.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace duruzivoza {

// What the audit learned about one application bundle.
struct ApplicationRecord {
    // As found, links not resolved.
    std::filesystem::path url{};
    // The last path component without its extension.
    std::string name{};
    ApplicationSignature signature{};
    DownloadProvenance provenance{};
    // The bundle's creation date.
    std::optional<std::chrono::system_clock::time_point> firstSeen{};
    // Whether another user than the program's owner (or the administrator)
    // could change the program or the folder holding it; not checked for
    // bundles.
    ProgramWritability writableByOthers = ProgramWritability::notChecked;

    friend bool operator==(const ApplicationRecord&, const ApplicationRecord&) = default;
};

// The one verdict on an application, from its signature alone. A signature
// this system cannot check says nothing either way (`none`).
ApplicationFinding findingOf(const ApplicationRecord& record);

// The finding leaves the application without anyone vouching for it.
bool isUnvouched(const ApplicationFinding& finding);

// The application bundles of a list of folders (and their direct real
// subfolders), each read for signature, notarisation, provenance and creation
// date. Bundles are read in parallel, so both readers must be safe to call
// from several threads at once.
struct ApplicationInventory {
    using SignatureReader = std::function<ApplicationSignature(const std::filesystem::path&, bool isFromAppStore)>;
    using ProvenanceReading = std::function<DownloadProvenance(const std::filesystem::path&)>;

    struct DirectoryFailure {
        std::filesystem::path url{};
        std::optional<std::int32_t> errnoValue{};
        friend bool operator==(const DirectoryFailure&, const DirectoryFailure&) = default;
    };
    struct Result {
        // In bundle order.
        std::vector<ApplicationRecord> records;
        // In the order they happened.
        std::vector<DirectoryFailure> failures;
        // Beyond the records' own places, what the installed applications
        // account for (this system's applications: see LinuxApplicationPlaces):
        // programs, each matched as itself, and folders, matched by what lies
        // inside. Empty for bundles, which hold their own programs.
        std::vector<std::filesystem::path> programs{};
        std::vector<std::filesystem::path> folders{};
    };

    std::vector<std::filesystem::path> directories;
    SignatureReader signatureOf;
    ProvenanceReading provenanceOf;
    // The most threads reading bundles at once; 0 means the number of cores.
    unsigned maximumThreads = 0;

    // Without a provenance reader: the bundle's own download marks.
    ApplicationInventory(std::vector<std::filesystem::path> directories, SignatureReader signatureOf,
                         ProvenanceReading provenanceOf = {});

    // `reporting` hears each distinct bundle, on the calling thread, before
    // any record is read. A stopped scan reads no further bundle and returns
    // the records read so far. Never throws.
    Result scan(std::stop_token stop, const std::function<void(const std::filesystem::path&)>& reporting = {}) const;

private:
    std::vector<std::filesystem::path> bundles(const std::filesystem::path& folder, int depth,
                                               std::vector<DirectoryFailure>& failures, std::stop_token stop) const;
    std::vector<ApplicationRecord> records(const std::vector<std::filesystem::path>& bundles,
                                           std::stop_token stop) const;
    ApplicationRecord record(const std::filesystem::path& url) const;
};

} // namespace duruzivoza
