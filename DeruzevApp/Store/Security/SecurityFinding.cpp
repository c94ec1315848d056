#include "Store/Security/SecurityFinding.h"

#include "Support/HomeRelativePath.h"

#include <algorithm>

namespace deruzev {

using duruzivoza::FindingSubject;

std::string_view SecurityDoor::id() const {
    switch (kind) {
    case Kind::showInFinder:
        return "finder";
    case Kind::startupModule:
        return "startup";
    case Kind::privacySettings:
        return "settings";
    }
    return "finder";
}

SecurityFinding SecurityFinding::of(const duruzivoza::CleanupItem& item, bool canOpenStartupModule,
                                    const std::filesystem::path& home) {
    SecurityFinding finding;
    if (item.finding) {
        finding.subject = item.finding->subject;
        finding.standing = item.finding->standing;
    }
    if (item.path) {
        namespace Home = duruzivoza::HomeRelativePath;
        finding.location = Home::isolated(Home::abbreviatedWithHome(*item.path, home));
        for (const auto& detail : item.details) {
            if (std::ranges::find(locationDetailIDs, detail.id) == locationDetailIDs.end()) {
                finding.facts.push_back(detail);
            }
        }
    } else {
        finding.facts = item.details;
    }
    finding.meaning = item.warning;
    finding.limitation = item.method.notRemovableReason();
    finding.doors = doorsOf(finding.subject, item.path, canOpenStartupModule);
    return finding;
}

std::vector<SecurityDoor> SecurityFinding::doorsOf(FindingSubject subject,
                                                   const std::optional<std::filesystem::path>& path,
                                                   bool canOpenStartupModule) {
    std::vector<SecurityDoor> doors;
    switch (subject) {
    case FindingSubject::macosSetting:
        doors.push_back(SecurityDoor::privacySettings());
        break;
    case FindingSubject::application:
        if (path) {
            doors.push_back(SecurityDoor::showInFinder(*path));
        }
        break;
    case FindingSubject::startupItem:
        if (path) {
            doors.push_back(SecurityDoor::showInFinder(*path));
        }
        if (canOpenStartupModule) {
            doors.push_back(SecurityDoor::startupModule());
        }
        break;
    case FindingSubject::macosReading:
    case FindingSubject::note:
        break;
    }
    return doors;
}

std::optional<std::string> SecurityFinding::sharedLimitation(const std::vector<duruzivoza::CleanupItem>& items) {
    if (items.size() < 2) {
        return std::nullopt;
    }
    const auto first = items.front().method.notRemovableReason();
    if (!first) {
        return std::nullopt;
    }
    for (const auto& item : items) {
        if (item.method.notRemovableReason() != first) {
            return std::nullopt;
        }
    }
    return first;
}

} // namespace deruzev
