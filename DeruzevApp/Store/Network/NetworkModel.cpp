#include "Store/Network/NetworkModel.h"

#include "Services/CodingAgents/CodingAgent.h"
#include "Store/Threads/LockedHandover.h"
#include "Support/ExecutablePath.h"
#include "Support/Localization.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <filesystem>

namespace deruzev {

using duruzivoza::L;
using duruzivoza::NetworkOwners;

namespace {

void toMainThread(QPointer<NetworkModel> model, std::function<void(NetworkModel&)> call) {
    postToReceiver(std::move(model), std::move(call));
}

} // namespace

std::string NetworkModel::Endpoint::id() const { return address + "|" + std::to_string(port); }

NetworkModel::NetworkModel(MakeSource makeSource, ExecutablePathReader executablePath, OwnerLoader loadOwners,
                           Background background, ApplicationReader applications, QObject* parent)
    : QObject(parent), makeSource_(std::move(makeSource)), executablePath_(std::move(executablePath)),
      loadOwners_(std::move(loadOwners)), background_(std::move(background)), applicationsOf_(std::move(applications)) {
    if (!makeSource_) {
        makeSource_ = [](TrafficSource::SampleHandler onSample, TrafficSource::FailureHandler onFailure) {
            return std::make_shared<TrafficMonitorSource>(std::move(onSample), std::move(onFailure));
        };
    }
    if (!executablePath_) {
        executablePath_ = [](std::int32_t) { return std::string(); };
    }
    if (!loadOwners_) {
        loadOwners_ = [] { return NetworkOwners::loadShipped(); };
    }
    if (!background_) {
        background_ = [](std::function<void()> job) { QThreadPool::globalInstance()->start(std::move(job)); };
    }
    if (!applicationsOf_) {
        applicationsOf_ = [](const std::vector<std::int32_t>&) { return std::map<std::int32_t, ProcessApplication>(); };
    }
}

NetworkModel::~NetworkModel() {
    // The source's callbacks only queue calls that find the model gone.
    if (monitor_) {
        monitor_->stop();
    }
}

void NetworkModel::startWatching() {
    ++watchers_;
    if (monitor_) {
        return;
    }
    setFailure(std::nullopt);
    QPointer<NetworkModel> self(this);
    // Calls of an earlier source still on their way land in a later
    // generation and are dropped.
    const std::uint64_t generation = ++generation_;
    TrafficSource::SampleHandler onSample = [self, generation](std::vector<duruzivoza::ProcessTraffic> sample,
                                                               std::chrono::system_clock::time_point date) {
        toMainThread(self, [sample = std::move(sample), date, generation](NetworkModel& model) {
            if (model.generation_ == generation) {
                model.apply(sample, date);
            }
        });
    };
    TrafficSource::FailureHandler onFailure = [self, generation](std::string description) {
        toMainThread(self, [description = std::move(description), generation](NetworkModel& model) {
            if (model.generation_ == generation) {
                model.setFailure(L("network.failed", description));
            }
        });
    };
    auto source = makeSource_(std::move(onSample), std::move(onFailure));
    monitor_ = source;
    // The job holds the source, so no later source can take its place (and
    // its address) before the check below.
    background_([self, source, load = loadOwners_] {
        auto owners = std::make_shared<std::optional<NetworkOwners>>(load());
        toMainThread(self, [source, owners](NetworkModel& model) {
            if (model.monitor_ != source) {
                return;
            }
            model.owners_ = std::move(*owners);
            source->start();
        });
    });
}

void NetworkModel::stopWatching() {
    if (watchers_ == 0) {
        return;
    }
    if (--watchers_ > 0) {
        return;
    }
    if (monitor_) {
        monitor_->stop();
    }
    monitor_.reset();
    owners_.reset();
    ownerNames_.clear();
    previousFlows_.clear();
    previousDate_.reset();
    identities_.clear();
    order_.clear();
    applications_.clear();
    emit applicationsChanged();
    if (rateIn_ != 0) {
        rateIn_ = 0;
        emit rateInChanged();
    }
    if (rateOut_ != 0) {
        rateOut_ = 0;
        emit rateOutChanged();
    }
    if (!inHistory_.empty()) {
        inHistory_.clear();
        emit inHistoryChanged();
    }
    if (!outHistory_.empty()) {
        outHistory_.clear();
        emit outHistoryChanged();
    }
    setHasSample(false);
}

void NetworkModel::setFailure(std::optional<std::string> failure) {
    if (failure_ == failure) {
        return;
    }
    failure_ = std::move(failure);
    emit failureChanged();
}

void NetworkModel::setHasSample(bool hasSample) {
    if (hasSample_ == hasSample) {
        return;
    }
    hasSample_ = hasSample;
    emit hasSampleChanged();
}

bool NetworkModel::isSystemExecutable(std::string_view path) {
    for (std::string_view folder : {"/usr/sbin/", "/sbin/", "/usr/libexec/", "/usr/lib/systemd/"}) {
        if (path.starts_with(folder)) {
            return true;
        }
    }
    return false;
}

std::string NetworkModel::identityKey(const duruzivoza::ProcessTraffic& process) {
    return std::to_string(process.pid) + "|" + process.shortName;
}

const NetworkModel::Identity& NetworkModel::identity(const duruzivoza::ProcessTraffic& process,
                                                     const std::map<std::int32_t, ProcessApplication>& found) {
    const std::string key = identityKey(process);
    if (auto known = identities_.find(key); known != identities_.end()) {
        return known->second;
    }
    const std::string path = executablePath_(process.pid);
    Identity made;
    const std::string& executable = path.empty() ? process.shortName : path;
    if (auto application = found.find(process.pid); application != found.end()) {
        // An installed application: every process of it (a browser's
        // helpers, whatever it runs from its package or sandbox) is one row,
        // named and drawn as its desktop entry says.
        made.id = application->second.entry;
        made.name = application->second.name;
        made.bundlePath = application->second.entry;
        made.aiTool = duruzivoza::CodingAgent::title(executable);
    } else if (auto agent = duruzivoza::CodingAgent::title(executable)) {
        made.id = "tool:" + *agent;
        made.name = *agent;
        made.aiTool = *agent;
    } else if (isSystemExecutable(path)) {
        made.id = "system";
        made.name = L("network.app.system");
        made.isSystem = true;
    } else {
        // Any other program is named by its file: a folder named like an
        // application bundle is a folder like any other here.
        made.name = path.empty() ? process.shortName : std::string(duruzivoza::ExecutablePath::lastComponent(path));
        made.id = "name:" + made.name;
    }
    return identities_.emplace(key, std::move(made)).first->second;
}

std::string NetworkModel::ownerName(const std::string& address) {
    if (auto found = ownerNames_.find(address); found != ownerNames_.end()) {
        return found->second;
    }
    if (!owners_) {
        return L("network.owner.unknown");
    }
    const auto owner = owners_->owner(address);
    std::string name;
    if (const auto* organization = std::get_if<NetworkOwners::Organization>(&owner)) {
        name = NetworkOwners::displayName(organization->asn, organization->registered);
    } else if (std::holds_alternative<NetworkOwners::LocalNetwork>(owner)) {
        name = L("network.owner.local");
    } else {
        name = L("network.owner.unknown");
    }
    return ownerNames_.emplace(address, std::move(name)).first->second;
}

} // namespace deruzev

#include "moc_NetworkModel.cpp"
