#include "Modules/Security/PersistenceAudit.h"

#include "Services/StartupReaders/ProgramSignatureProbe.h"
#include "Support/Localization.h"

#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

namespace duruzivoza {

bool PersistenceRecord::isReportable() const { return isUnvouched(item.signature) || isWritable(writability); }

bool PersistenceRecord::runsAsRootFromAWritablePlace() const {
    return item.job.domain == StartupScope::system && isWritable(writability);
}

std::vector<PersistenceRecord> PersistenceAudit::Result::reportable() const {
    std::vector<PersistenceRecord> kept;
    for (const auto& record : records) {
        if (record.isReportable()) {
            kept.push_back(record);
        }
    }
    return kept;
}

PersistenceAudit::PersistenceAudit(ItemSource itemSource, WritabilityTest writabilityTest)
    : items(std::move(itemSource)), writabilityOf(std::move(writabilityTest)) {}

PersistenceAudit::PersistenceAudit(const std::filesystem::path& homeDirectory, const std::filesystem::path&,
                                   std::uint32_t, const LinuxStartupSources& linuxSources)
    : PersistenceAudit(
          [source = linuxSources.inventorySource()](const Reporting& reporting) {
              // launchd's job folders and disabled lists do not exist here.
              StartupInventory inventory({}, DisabledJobList{});
              inventory.sources.push_back(source);
              return inventory.scan(reporting).items;
          },
          [gated = ProtectedFolders(homeDirectory)](const std::string& path) { return writability(path, gated); }) {}

PersistenceAudit::Result PersistenceAudit::scan(const Reporting& reporting) const {
    Result result;
    for (auto& item : items(reporting)) {
        if (item.job.declaresNothing()) {
            continue;
        }
        PersistenceRecord record;
        record.programPath = item.signedPath;
        record.writability = record.programPath ? writabilityOf(*record.programPath) : ProgramWritability::notChecked;
        record.item = std::move(item);
        result.records.push_back(std::move(record));
    }
    return result;
}

ProgramWritability PersistenceAudit::writability(const std::string& path, const ProtectedFolders& gated) {
    std::filesystem::path url(path);
    if (gated.contains(url)) {
        return ProgramWritability::notChecked;
    }
    std::error_code error;
    if (!std::filesystem::exists(url, error)) {
        return ProgramWritability::notChecked;
    }
    // Anyone may change what lies in a world-writable place, whoever asks.
    auto worldWritable = [](const std::filesystem::path& place) {
        struct stat status {};
        return ::stat(place.c_str(), &status) == 0 && (status.st_mode & S_IWOTH) != 0;
    };
    if (worldWritable(url)) {
        return ProgramWritability::programFile;
    }
    if (worldWritable(url.parent_path())) {
        return ProgramWritability::enclosingFolder;
    }
    if (::access(path.c_str(), W_OK) == 0) {
        return ProgramWritability::programFile;
    }
    auto folder = url.parent_path();
    return ::access(folder.c_str(), W_OK) == 0 ? ProgramWritability::enclosingFolder : ProgramWritability::no;
}

} // namespace duruzivoza
