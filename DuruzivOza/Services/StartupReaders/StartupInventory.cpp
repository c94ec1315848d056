#include "Services/StartupReaders/StartupInventory.h"

#include "Services/StartupReaders/EntryFiles.h"
#include "Services/StartupReaders/ProgramSignatureProbe.h"

#include <algorithm>
#include <iterator>
#include <system_error>

namespace duruzivoza {

std::string_view rawValue(StartupSource source) {
    switch (source) {
    case StartupSource::launchdJob:
        return "launchdJob";
    case StartupSource::userAutostart:
        return "userAutostart";
    case StartupSource::systemAutostart:
        return "systemAutostart";
    case StartupSource::userUnit:
        return "userUnit";
    case StartupSource::systemService:
        return "systemService";
    }
    return "launchdJob";
}

StartupInventory::StartupInventory(std::vector<Directory> folders, DisabledJobList disabledList,
                                   LegacyRegistrationReader registration, SignatureReader signature)
    : directories(std::move(folders)), disabled(std::move(disabledList)), registrationOf(std::move(registration)),
      signatureOf(std::move(signature)) {
    if (!registrationOf) {
        registrationOf = [](const std::filesystem::path&) { return LegacyRegistration::unknown; };
    }
    if (!signatureOf) {
        signatureOf = [](const std::filesystem::path&) {
            return ProgramSignature::unreadable(CodeSigning::unimplementedStatus);
        };
    }
}

StartupInventory::Result
StartupInventory::scan(const std::function<void(const std::filesystem::path&)>& reporting) const {
    Result result;
    for (const auto& directory : readJobFile ? directories : std::vector<Directory>{}) {
        for (const auto& entry : EntryFiles::sortedEntries(directory.url)) {
            if (entry.extension() != ".plist") {
                continue;
            }
            if (reporting) {
                reporting(entry);
            }
            auto read = readJobFile(entry, directory.domain);
            if (const auto* failure = std::get_if<StartupJob::ParseFailure>(&read)) {
                result.unreadable.push_back({entry, *failure});
                continue;
            }
            StartupItem item;
            item.job = std::move(std::get<StartupJob>(read));
            auto subject = ProgramSignatureProbe::subject(item.job.command);
            bool isHelper = subject && subject->find("/PrivilegedHelperTools/") != std::string::npos;
            if (item.job.label) {
                item.kind = StartupCatalogue::kind(*item.job.label, item.job.domain, isHelper, ownJobs);
                item.isOwnJob = ownJobs.isOwn(*item.job.label);
                item.switchState = disabled.state(*item.job.label, item.job.domain);
            }
            item.registration = registrationOf(item.job.url);
            if (subject) {
                item.signature = signatureOf(std::filesystem::path(*subject));
                item.signedPath = subject;
            }
            result.items.push_back(std::move(item));
        }
    }
    for (const auto& source : sources) {
        auto more = source(reporting);
        std::move(more.items.begin(), more.items.end(), std::back_inserter(result.items));
        std::move(more.unreadable.begin(), more.unreadable.end(), std::back_inserter(result.unreadable));
    }
    return result;
}

} // namespace duruzivoza
