#include "Store/Sessions/CleanerStore.h"

#include "Store/Sessions/CleanupSession.h"
#include "Store/Sessions/MemoryControls.h"
#include "Store/Sessions/ProcessControls.h"
#include "Store/Sessions/ScanSession.h"
#include "Store/Sessions/SelectionSession.h"
#include "Store/Sessions/StartupSwitches.h"
#include "Store/Sessions/StoreContext.h"
#include "Store/Sessions/StoreFigures.h"
#include "Store/Sessions/StoreParts.h"
#include "Store/Sessions/VolumeSession.h"

#include <type_traits>

namespace deruzev {

// The store's face and the scan session write these out instead of
// including the parts' header.
static_assert(std::is_same_v<CleanerStore::CleanerList, StoreParts::CleanerList>);
static_assert(std::is_same_v<CleanerStore::MakeCleaners, StoreParts::MakeCleaners>);
static_assert(std::is_same_v<CleanerStore::Clock, StoreClock>);
static_assert(std::is_same_v<CleanerStore::Completion, StoreCompletion>);
static_assert(std::is_same_v<ScanSession::CleanerList, StoreParts::CleanerList>);
static_assert(std::is_same_v<ScanSession::Clock, StoreClock>);
static_assert(std::is_same_v<ScanSession::Completion, StoreCompletion>);

CleanerStore::CleanerStore(Parts parts, QObject* parent)
    : QObject(parent), context_(std::make_unique<StoreContext>(std::move(parts), this)) {
    auto& context = *context_;
    volume_ = std::make_unique<VolumeSession>(context);
    selection_ = std::make_unique<SelectionSession>(
        [this](duruzivoza::ResourceDimension dimension) { return figures().groups(dimension); });
    startup_ = std::make_unique<StartupSwitches>(context);
    scan_ = std::make_unique<ScanSession>(context, *volume_, *selection_, *startup_,
                                          [this] { return cleanup_->cleanupPhase().isRunning(); });
    cleanup_ = std::make_unique<CleanupSession>(context, *scan_, *selection_, *volume_, *startup_);
    memory_ = std::make_unique<MemoryControls>(context);
    processes_ = std::make_unique<ProcessControls>(context, *scan_, *selection_);
    volume_->whenSettled([this] { scan_->capacitySettled(); });
}

CleanerStore::~CleanerStore() {
    context_->mailbox->close();
    scan_->stopScan();
    context_->lifetime.request_stop();
    scan_->stopThreads();
    cleanup_->stopThreads();
    startup_->stopThreads();
    context_->workers.reset();
    context_->memoryPool.reset();
}

StoreFigures CleanerStore::figures() const { return StoreFigures(*scan_, *selection_, *volume_, *startup_); }

const CleanerStore::Parts& CleanerStore::parts() const { return context_->parts; }

const std::filesystem::path& CleanerStore::homeDirectory() const { return context_->parts.homeDirectory; }

void CleanerStore::open(bool scanning, Completion done) {
    if (!volume_->totalBytes()) {
        volume_->read();
    }
    cleanup_->reloadRemovalTotals();
    if (scanning && !scan_->hasScanned()) {
        scan_->refresh(std::move(done));
    } else if (done) {
        done();
    }
}

} // namespace deruzev

#include "moc_CleanerStore.cpp"
