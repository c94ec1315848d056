#include "Store/DiskMap/DiskMapHandover.h"

#include "Modules/DiskMap/DiskMapCleaner.h"
#include "Store/Sessions/ModuleRow.h"
#include "Store/Threads/EventWake.h"
#include "Store/Threads/WorkerThreads.h"
#include "Support/PathIdentity.h"

#include <QMetaObject>
#include <algorithm>
#include <memory>

namespace deruzev {

namespace {

std::int64_t depth(const std::string& path) { return std::count(path.begin(), path.end(), '/'); }

bool startsWithFolder(const std::string& path, const std::string& folder) {
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

// How well a row's path fits the place: lower is better; none when it does
// not count.
std::optional<std::int64_t> score(const std::string& candidate, const std::string& target) {
    if (candidate == target) {
        return 0;
    }
    if (startsWithFolder(target, candidate)) {
        // A row for a folder holding the place: 2 for the parent, one more
        // for each level further up.
        return depth(target) + 1 - depth(candidate);
    }
    if (startsWithFolder(candidate, target)) {
        // A row inside the place: 101 for a direct child, one more for each
        // level further down.
        return depth(candidate) + 100 - depth(target);
    }
    return std::nullopt;
}

} // namespace

std::optional<DiskMapHandover> DiskMapHandover::owner(const std::filesystem::path& url,
                                                      const std::vector<CleanerStore::Module>& modules) {
    const auto target = duruzivoza::PathIdentity::canonical(url);
    std::optional<DiskMapHandover> best;
    std::int64_t bestScore = 0;
    for (const auto& module : modules) {
        if (module.id == duruzivoza::DiskMapCleaner::moduleID) {
            continue;
        }
        for (const auto& item : module.items) {
            if (item.risk == duruzivoza::RiskTier::info) {
                continue;
            }
            for (const auto& path : item.effectiveRemovalPaths()) {
                auto fit = score(duruzivoza::PathIdentity::canonical(path), target);
                if (!fit || (best && *fit >= bestScore)) {
                    continue;
                }
                best = DiskMapHandover{module.id, module.title, item.groupID, item.id, item.title};
                bestScore = *fit;
            }
        }
    }
    return best;
}

DiskMapHandoverSearch::DiskMapHandoverSearch() {
    EventWake::attach(wake_, mailbox_);
    worker_ = std::make_unique<WorkerThreads>(1);
}

DiskMapHandoverSearch::~DiskMapHandoverSearch() {
    mailbox_->close();
    worker_.reset();
}

void DiskMapHandoverSearch::request(std::optional<std::filesystem::path> url, std::vector<CleanerStore::Module> modules,
                                    Answer answer) {
    const auto number = ++latest_;
    if (!url) {
        answer(std::nullopt);
        return;
    }
    std::weak_ptr<MainThreadMailbox> mailbox = mailbox_;
    worker_->run([this, number, url = std::move(*url), modules = std::move(modules), mailbox,
                  answer = std::move(answer)]() mutable {
        if (number != latest_) {
            return;
        }
        auto found = DiskMapHandover::owner(url, modules);
        if (auto box = mailbox.lock()) {
            box->post([this, number, found = std::move(found), answer = std::move(answer)] {
                // Only the newest request answers.
                if (number == latest_) {
                    answer(found);
                }
            });
        }
    });
}

} // namespace deruzev
