#include "Modules/Security/LinuxApplicationInventory.h"

#include "Platform/CodeSigning.h"
#include "Services/LinuxApplications/DebianPackageDatabase.h"
#include "Services/LinuxApplications/LinuxApplicationPlaces.h"
#include "Support/FileDates.h"
#include "Support/PathIdentity.h"

#include <sys/stat.h>

#include <set>
#include <system_error>

namespace duruzivoza {

namespace fs = std::filesystem;

namespace {

// Someone other than `userID` and the administrator may write it.
bool othersMayWrite(const struct stat& facts, std::uint32_t userID) {
    return (facts.st_mode & (S_IWGRP | S_IWOTH)) != 0 || (facts.st_uid != userID && facts.st_uid != 0);
}

} // namespace

LinuxApplicationInventory::LinuxApplicationInventory(ApplicationSource source,
                                                     ApplicationInventory::ProvenanceReading provenance,
                                                     WritabilityTest writable, std::optional<XdgLocations> where)
    : applications(std::move(source)), provenanceOf(std::move(provenance)), writabilityOf(std::move(writable)),
      locations(std::move(where)) {}

LinuxApplicationInventory::LinuxApplicationInventory(const XdgLocations& homes, std::uint32_t userID)
    : LinuxApplicationInventory(
          [homes](std::stop_token stop) {
              return LinuxApplications::scan(homes, DebianPackageDatabase::read(homes.systemRoot(), stop), stop);
          },
          [](const fs::path& url) { return ProvenanceReader::read(url); },
          [userID, gated = ProtectedFolders(homes.home())](const fs::path& program) {
              return writability(program, userID, gated);
          },
          homes) {}

const fs::path& LinuxApplicationInventory::place(const LinuxApplication& application) {
    return application.location.empty() ? application.entry : application.location;
}

ApplicationSignature LinuxApplicationInventory::unavailableSignature() {
    ApplicationSignature signature;
    signature.signature = ProgramSignature::unreadable(CodeSigning::unimplementedStatus);
    signature.notarisation = Notarisation::unavailable();
    return signature;
}

ProgramWritability LinuxApplicationInventory::writability(const fs::path& program, std::uint32_t userID,
                                                          const ProtectedFolders& gated) {
    if (program.empty() || gated.contains(program)) {
        return ProgramWritability::notChecked;
    }
    // What runs is the file a link leads to, in the folder that holds it.
    std::error_code error;
    const auto real = fs::canonical(program, error);
    struct stat facts {};
    if (error || ::stat(real.c_str(), &facts) != 0) {
        return ProgramWritability::notChecked;
    }
    if (othersMayWrite(facts, userID)) {
        return ProgramWritability::programFile;
    }
    struct stat folder {};
    if (::stat(real.parent_path().c_str(), &folder) != 0) {
        return ProgramWritability::notChecked;
    }
    return othersMayWrite(folder, userID) ? ProgramWritability::enclosingFolder : ProgramWritability::no;
}

ApplicationInventory::Result
LinuxApplicationInventory::scan(std::stop_token stop, const std::function<void(const fs::path&)>& reporting) const {
    ApplicationInventory::Result result;
    const auto installed = applications(stop);
    auto places = locations ? LinuxApplicationPlaces::of(installed, *locations) : LinuxApplicationPlaces::of(installed);
    result.programs = std::move(places.programs);
    result.folders = std::move(places.folders);
    for (const auto& folder : installed.refusedDirectories) {
        result.failures.push_back({folder, std::nullopt});
    }
    std::set<std::string> seen;
    for (const auto& application : installed.applications) {
        if (stop.stop_requested()) {
            break;
        }
        const auto& url = place(application);
        if (!seen.insert(PathIdentity::canonical(url)).second) {
            continue;
        }
        if (reporting) {
            reporting(url);
        }
        ApplicationRecord record;
        record.url = url;
        record.name = application.name.empty() ? application.desktopID : application.name;
        record.signature = unavailableSignature();
        record.provenance = provenanceOf(url);
        record.firstSeen = FileDates::creationDate(url);
        // The AppImage itself is what runs; elsewhere the program Exec starts.
        const auto& program =
            application.kind == LinuxApplicationKind::appImage ? application.location : application.program;
        record.writableByOthers = writabilityOf(program);
        result.records.push_back(std::move(record));
    }
    return result;
}

} // namespace duruzivoza
