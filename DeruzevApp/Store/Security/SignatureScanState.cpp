#include "Store/Security/SignatureScanState.h"

#include <QMetaObject>

namespace deruzev {

using duruzivoza::ClamAVAvailability;
using duruzivoza::ClamAVReport;
using duruzivoza::ClamAVScan;

SignatureScanState::SignatureScanState(Parts parts) : parts_(std::move(parts)) {}

SignatureScanState::~SignatureScanState() {
    for (auto& [id, scan] : runningScans_) {
        scan->cancel();
    }
    for (auto& [id, thread] : threads_) {
        thread.request_stop();
    }
    // The scans' run() returns only once each process group has ended; what
    // the threads posted meanwhile goes with this object.
    threads_.clear();
}

void SignatureScanState::setPhase(Phase phase) {
    if (phase_ == phase) {
        return;
    }
    phase_ = std::move(phase);
    emit phaseChanged();
}

void SignatureScanState::setScan(std::shared_ptr<ClamAVScan> scan) {
    scan_ = std::move(scan);
    emit scanChanged();
}

void SignatureScanState::probe() {
    if (phase_.kind != Phase::Kind::unread) {
        return;
    }
    const int id = nextThread_++;
    threads_.emplace(id, std::jthread([this, id, round = probeRound_, runner = parts_.runner,
                                       candidates = parts_.candidates](std::stop_token stop) {
                         const auto availability = runner ? duruzivoza::ClamAV::availability(*runner, candidates, stop)
                                                          : ClamAVAvailability::absent();
                         // This object outlives the thread (it joins it when
                         // destroyed) and drops queued calls when it goes.
                         QMetaObject::invokeMethod(
                             this, [this, id, round, availability] { landProbe(id, round, availability); },
                             Qt::QueuedConnection);
                     }));
}

void SignatureScanState::probeAgainIfAbsent() {
    if (phase_.kind == Phase::Kind::absent) {
        ++probeRound_;
        setPhase(Phase::unread());
    }
    probe();
}

void SignatureScanState::landProbe(int thread, int round, const ClamAVAvailability& availability) {
    reap(thread);
    if (round != probeRound_ || phase_.kind != Phase::Kind::unread) {
        return;
    }
    if (availability.kind() == ClamAVAvailability::Kind::installed) {
        setPhase(Phase::ready(availability.version(), availability.executable()));
    } else {
        setPhase(Phase::absent());
    }
}

void SignatureScanState::start(const std::vector<std::filesystem::path>& folders) {
    if (phase_.kind != Phase::Kind::ready || folders.empty()) {
        return;
    }
    auto scan = parts_.spawner ? std::make_shared<ClamAVScan>(phase_.executable, folders, parts_.spawner)
                               : std::make_shared<ClamAVScan>(phase_.executable, folders);
    setScan(scan);
    setPhase(Phase::running(scan->command()));
    const int id = nextThread_++;
    runningScans_.emplace(id, scan);
    threads_.emplace(id, std::jthread([this, id, scan] {
                         const ClamAVReport report = scan->run();
                         QMetaObject::invokeMethod(
                             this, [this, id, scan, report] { landScan(id, scan, report); }, Qt::QueuedConnection);
                     }));
}

void SignatureScanState::rememberScanner() {
    if (phase_.kind == Phase::Kind::ready) {
        found_ = Scanner{phase_.version, phase_.executable};
    }
}

void SignatureScanState::landScan(int thread, const std::shared_ptr<ClamAVScan>& scan, const ClamAVReport& report) {
    reap(thread);
    runningScans_.erase(thread);
    if (scan_ != scan) {
        return;
    }
    setScan(nullptr);
    setPhase(Phase::finished(report));
}

void SignatureScanState::reap(int thread) {
    const auto found = threads_.find(thread);
    if (found != threads_.end()) {
        found->second.join();
        threads_.erase(found);
    }
}

} // namespace deruzev

#include "moc_SignatureScanState.cpp"
