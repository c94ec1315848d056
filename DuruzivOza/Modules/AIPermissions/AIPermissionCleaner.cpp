#include "Modules/AIPermissions/AIPermissionCleaner.h"

#include "Modules/AIPermissions/AIToolIdentity.h"
#include "Modules/AIPermissions/PermissionGroup.h"
#include "Modules/AIPermissions/PermissionStoreGrants.h"
#include "Support/CleanerLog.h"
#include "Support/Localization.h"

#include <sys/stat.h>

#include <exception>
#include <mutex>
#include <set>

namespace duruzivoza {
namespace {

CleanupItem noteRow(std::string id, std::string title) {
    CleanupItem item;
    item.id = std::move(id);
    item.groupID = std::string(PermissionGroup::notes);
    item.title = std::move(title);
    item.dimension = ResourceDimension::security;
    item.logicalBytes = 0;
    item.evidence = EvidenceLevel::certain;
    item.risk = RiskTier::info;
    item.method = RemovalMethod::notRemovable(L("permission.not_removable"));
    item.reversibility = Reversibility::full;
    return item;
}

std::string answerText(int authValue) {
    if (authValue == 0) {
        return L("permission.answer.refused");
    }
    if (authValue >= 2) {
        return L("permission.answer.allowed");
    }
    return L("permission.answer.unknown", authValue);
}

} // namespace

AIPermissionCleaner::AIPermissionCleaner(std::shared_ptr<const PermissionStoreReading> store)
    : AIPermissionCleaner(
          [store = std::move(store)] {
              auto grants = store ? PermissionStoreGrants::read(*store) : std::nullopt;
              if (!grants) {
                  throw PermissionStoreAbsent();
              }
              return std::move(*grants);
          },
          // Application ids are never paths.
          [](const std::string&) { return true; }) {}

AIPermissionCleaner::AIPermissionCleaner(GrantReader readGrants, ClientTest clientExists)
    : readGrants_(std::move(readGrants)), clientExists_(std::move(clientExists)) {}

std::string AIPermissionCleaner::title() const { return L("permission.module.title"); }

std::vector<std::string> AIPermissionCleaner::plannedGroupIDs() const {
    return {std::string(PermissionGroup::stale), std::string(PermissionGroup::granted),
            std::string(PermissionGroup::denied)};
}

Availability AIPermissionCleaner::probe(std::stop_token) const { return Availability::available(); }

CleanupItem AIPermissionCleaner::row(const TCCGrant& grant, const std::string& toolName) const {
    const bool clientExists = !grant.clientIsPath || clientExists_(grant.client);
    const bool isStale = grant.isAllowed() && !clientExists;

    CleanupItem item;
    item.id = "permission." + grant.client + "." + grant.service;
    if (isStale) {
        item.groupID = std::string(PermissionGroup::stale);
        item.warning = AIToolIdentity::isInsideAgentScratch(grant.client) ? L("permission.stale.scratch.warning")
                                                                          : L("permission.stale.warning");
    } else {
        item.groupID = std::string(grant.isRefused() ? PermissionGroup::denied : PermissionGroup::granted);
    }
    item.title = L("permission.row.title", toolName, AIToolIdentity::serviceName(grant.service));
    if (grant.clientIsPath) {
        item.path = std::filesystem::path(grant.client);
    }
    item.dimension = ResourceDimension::security;
    item.logicalBytes = 0;
    item.evidence = EvidenceLevel::certain;
    item.risk = RiskTier::info;
    item.method = RemovalMethod::notRemovable(L("permission.not_removable"));
    item.reversibility = Reversibility::full;
    item.details = {CleanupDetail{"client", L("permission.detail.client"), grant.client},
                    CleanupDetail{"answer", L("permission.detail.answer"), answerText(grant.authValue)}};
    return item;
}

namespace {

// The texts of the unreadable-database lines already written in this run. A
// system without the database (every Linux system) fails the same way at every
// scan; the line is written once per run, in English like every log line.
struct LoggedFailures {
    std::mutex mutex;
    std::set<std::string> texts;

    static LoggedFailures& shared() {
        static LoggedFailures logged;
        return logged;
    }
};

void logUnreadable(const std::string& text) {
    auto& logged = LoggedFailures::shared();
    {
        std::lock_guard lock(logged.mutex);
        if (!logged.texts.insert(text).second) {
            return;
        }
    }
    CleanerLog::measurement().error("privacy grants unreadable: %{public}s", {text});
}

} // namespace

void AIPermissionCleaner::forgetLoggedFailures() {
    auto& logged = LoggedFailures::shared();
    std::lock_guard lock(logged.mutex);
    logged.texts.clear();
}

ScanResult AIPermissionCleaner::scan(std::stop_token, const ScanProgressHandler& progress) const {
    std::vector<TCCGrant> grants;
    try {
        grants = readGrants_();
    } catch (const PermissionStoreAbsent&) {
        return ScanResult({noteRow("permission.no-store", L("permission.no_store.title"))}, {});
    } catch (const std::exception& error) {
        logUnreadable(error.what());
        return ScanResult({noteRow("permission.unreadable", L("permission.unreadable.title"))}, {});
    }
    std::vector<CleanupItem> items;
    for (const auto& grant : grants) {
        auto tool = AIToolIdentity::name(grant.client);
        if (!tool) {
            continue;
        }
        if (progress) {
            progress(ScanProgress{*tool, static_cast<std::int64_t>(items.size())});
        }
        items.push_back(row(grant, *tool));
    }
    if (items.empty()) {
        items.push_back(noteRow("permission.none", L("permission.none.title")));
    }
    return ScanResult(std::move(items), {});
}

} // namespace duruzivoza
