// Purging memory through the privileged helper.
#include "Store/Sessions/MemoryControls.h"

#include "Modules/Memory/MemoryCleaner.h"
#include "Store/Sessions/Announce.h"
#include "Store/Sessions/StoreContext.h"
#include "Support/CleanerLog.h"
#include "Support/EngineError.h"

namespace deruzev {
namespace {

using duruzivoza::PrivilegedHelperState;

} // namespace

MemoryControls::MemoryControls(StoreContext& context, QObject* parent) : QObject(parent), context_(context) {}

MemoryControls::~MemoryControls() = default;

void MemoryControls::setPurgeStatus(MemoryPurgeStatus status) {
    announce(*this, purgeStatus_, std::move(status), &MemoryControls::purgeStatusChanged);
}

void MemoryControls::setHelperState(PrivilegedHelperState state) {
    announce(*this, helperState_, state, &MemoryControls::helperStateChanged);
}

std::shared_ptr<const duruzivoza::PrivilegedHelperControlling> MemoryControls::helper() const {
    return context_.parts.privilegedHelper;
}

void MemoryControls::purgeMemory(std::function<void()> done) {
    if (purgeStatus_.kind() == MemoryPurgeStatus::Kind::working) {
        if (done)
            done();
        return;
    }
    const auto client = helper();
    // Without a helper purging is not available here.
    if (!client) {
        setHelperState(PrivilegedHelperState::unavailable);
        setPurgeStatus(MemoryPurgeStatus::unavailable());
        if (done)
            done();
        return;
    }
    PrivilegedHelperState state = PrivilegedHelperState::notInstalled;
    try {
        state = client->state();
        if (state == PrivilegedHelperState::notInstalled) {
            state = client->install();
        }
    } catch (const std::exception& error) {
        const auto description = duruzivoza::describe(error);
        setPurgeStatus(MemoryPurgeStatus::failed(description));
        duruzivoza::CleanerLog::memory().error("purge failed: %{public}s", {description});
        if (done)
            done();
        return;
    }
    setHelperState(state);
    switch (state) {
    case PrivilegedHelperState::notInstalled:
    case PrivilegedHelperState::unavailable:
        setPurgeStatus(MemoryPurgeStatus::unavailable());
        if (done)
            done();
        return;
    case PrivilegedHelperState::ready:
        setPurgeStatus(MemoryPurgeStatus::working());
        runPurge(std::move(done));
        return;
    case PrivilegedHelperState::needsApproval:
        break;
    }
    setPurgeStatus(MemoryPurgeStatus::needsApproval());
    client->openApproval();
    if (isAwaitingApproval_) {
        if (done)
            done();
        return;
    }
    isAwaitingApproval_ = true;
    const auto stop = context_.lifetime.get_token();
    context_.memoryWorkers().run([this, client, stop, done = std::move(done)]() mutable {
        const bool approved = client->waitForApproval(stop);
        context_.post([this, approved, done = std::move(done)]() mutable {
            isAwaitingApproval_ = false;
            if (!approved) {
                if (done)
                    done();
                return;
            }
            setHelperState(PrivilegedHelperState::ready);
            setPurgeStatus(MemoryPurgeStatus::working());
            runPurge(std::move(done));
        });
    });
}

void MemoryControls::runPurge(std::function<void()> done) {
    const auto client = helper();
    const auto readSnapshot = context_.parts.readSnapshot;
    // Without a memory reading to tell what a purge freed, the helper is not
    // asked to purge.
    if (!readSnapshot) {
        setPurgeStatus(MemoryPurgeStatus::unavailable());
        if (done)
            done();
        return;
    }
    const auto stop = context_.lifetime.get_token();
    context_.memoryWorkers().run([this, client, readSnapshot, stop, done = std::move(done)]() mutable {
        std::optional<duruzivoza::PurgeResult> result;
        std::string description;
        try {
            result = duruzivoza::MemoryPurge::run([&] { return client->purgeMemory(stop); }, readSnapshot);
        } catch (const std::exception& error) {
            description = duruzivoza::describe(error);
        }
        context_.post([this, result, description, done = std::move(done)]() mutable {
            if (result) {
                setPurgeStatus(MemoryPurgeStatus::freed(*result));
            } else {
                setPurgeStatus(MemoryPurgeStatus::failed(description));
                duruzivoza::CleanerLog::memory().error("purge failed: %{public}s", {description});
            }
            if (done)
                done();
        });
    });
}

void MemoryControls::refreshHelperState() {
    const auto client = helper();
    if (!client) {
        setHelperState(PrivilegedHelperState::unavailable);
        return;
    }
    try {
        setHelperState(client->state());
    } catch (const std::exception& error) {
        duruzivoza::CleanerLog::memory().error("helper state not read: %{public}s", {duruzivoza::describe(error)});
    }
}

void MemoryControls::openHelperApproval() {
    const auto client = helper();
    if (!client) {
        return;
    }
    try {
        client->openApproval();
    } catch (const std::exception& error) {
        duruzivoza::CleanerLog::memory().error("helper approval not opened: %{public}s", {duruzivoza::describe(error)});
    }
}

} // namespace deruzev

#include "moc_MemoryControls.cpp"
