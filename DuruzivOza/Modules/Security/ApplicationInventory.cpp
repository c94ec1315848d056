/*
 * Walks the configured folders for entries ending in ".app", drops repeats, reads each remaining
 * bundle for provenance, signature and creation date, and judges finished records. The walk runs
 * on the calling thread and completes before any bundle is read; the reading is then shared among
 * several threads, and the results are put back in walk order. A folder that cannot be listed is
 * noted beside the records and does not end the scan. One stop token is checked between folders,
 * entries and bundles, so a stopped scan still returns what it has. The verdict functions work on
 * a record alone and need no inventory.
 */
#include "Modules/Security/ApplicationInventory.h"

#include "Modules/Security/SecurityCatalogue.h"
#include "Services/StartupReaders/ProgramSignatureProbe.h"
#include "Support/FileDates.h"
#include "Support/PathIdentity.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace duruzivoza {

// The program signature is judged first, and notarisation is consulted only for the kinds that
// leave the first switch by break. An unavailable signature returns before either switch, because
// it is no evidence for or against the application.
ApplicationFinding findingOf(const ApplicationRecord& record) {
    const auto& signature = record.signature.signature;
    const auto& notarisation = record.signature.notarisation;
    if (isUnavailable(signature)) {
        return ApplicationFinding::none();
    }
    switch (signature.kind()) {
    case ProgramSignature::Kind::broken:
        return ApplicationFinding::signatureBroken(signature.status());
    case ProgramSignature::Kind::unreadable:
    case ProgramSignature::Kind::missing:
        return ApplicationFinding::unreadable();
    case ProgramSignature::Kind::unsigned_:
    case ProgramSignature::Kind::script:
        return ApplicationFinding::unsigned_();
    // A gated place was not opened, so there is nothing to hold against it.
    case ProgramSignature::Kind::gated:
        return ApplicationFinding::none();
    // Ends here whatever the notarisation says, so an ad hoc bundle is anonymous even when its
    // notarisation is absent or revoked.
    case ProgramSignature::Kind::adHoc:
        return ApplicationFinding::anonymous();
    case ProgramSignature::Kind::identified:
    case ProgramSignature::Kind::apple:
        break;
    }
    switch (notarisation.kind()) {
    case Notarisation::Kind::unconfirmed: {
        std::int32_t status = notarisation.status();
        // Tested before the seal statuses so that this one status is always reported as missing
        // contents, whatever isSealStatus() answers for it. Any status that matches neither test
        // falls through to a broken signature.
        if (status == SecurityCatalogue::resourcesNotFoundStatus) {
            return ApplicationFinding::contentsMissing(status);
        }
        if (SecurityCatalogue::isSealStatus(status)) {
            return ApplicationFinding::contentsAltered(status);
        }
        return ApplicationFinding::signatureBroken(status);
    }
    case Notarisation::Kind::absent:
        return ApplicationFinding::notarisationAbsent();
    case Notarisation::Kind::revoked:
        return ApplicationFinding::notarisationRevoked();
    case Notarisation::Kind::notarised:
    case Notarisation::Kind::notApplicable:
        return ApplicationFinding::none();
    }
    return ApplicationFinding::none();
}

// A revoked or absent notarisation does not count: findingOf() gives those two only to identified
// or apple signatures, so a signer still stands behind the program.
bool isUnvouched(const ApplicationFinding& finding) {
    switch (finding.kind()) {
    case ApplicationFinding::Kind::signatureBroken:
    case ApplicationFinding::Kind::contentsAltered:
    case ApplicationFinding::Kind::contentsMissing:
    case ApplicationFinding::Kind::unsigned_:
    case ApplicationFinding::Kind::anonymous:
    case ApplicationFinding::Kind::unreadable:
        return true;
    case ApplicationFinding::Kind::notarisationRevoked:
    case ApplicationFinding::Kind::notarisationAbsent:
    case ApplicationFinding::Kind::none:
        return false;
    }
    return false;
}

ApplicationInventory::ApplicationInventory(std::vector<std::filesystem::path> folders, SignatureReader signatureReader,
                                           ProvenanceReading provenanceReader)
    : directories(std::move(folders)), signatureOf(std::move(signatureReader)),
      provenanceOf(std::move(provenanceReader)) {
    // Calling an empty std::function throws, so a missing reader is refused here and not later in
    // the middle of a scan, possibly on a worker thread.
    if (!signatureOf) {
        throw std::invalid_argument("an application inventory needs a signature reader");
    }
    if (!provenanceOf) {
        provenanceOf = [](const std::filesystem::path& url) { return ProvenanceReader::read(url); };
    }
}

ApplicationInventory::Result
ApplicationInventory::scan(std::stop_token stop,
                           const std::function<void(const std::filesystem::path&)>& reporting) const {
    Result result;
    std::vector<std::filesystem::path> found;
    std::set<std::string> seen;
    for (const auto& folder : directories) {
        if (stop.stop_requested()) {
            break;
        }
        for (auto& bundle : bundles(folder, 0, result.failures, stop)) {
            // Keyed by canonical path, so a bundle reached through two of the folders is kept
            // once, under the path that was found first. Repeats are dropped before reporting, and
            // are never read.
            if (!seen.insert(PathIdentity::canonical(bundle)).second) {
                continue;
            }
            if (reporting) {
                reporting(bundle);
            }
            found.push_back(std::move(bundle));
        }
    }
    result.records = records(found, stop);
    return result;
}

std::vector<std::filesystem::path> ApplicationInventory::bundles(const std::filesystem::path& folder, int depth,
                                                                 std::vector<DirectoryFailure>& failures,
                                                                 std::stop_token stop) const {
    std::error_code error;
    // A folder that does not exist yields no bundles and no failure. The same holds when its
    // existence cannot be determined, since exists() then returns false as well.
    if (!std::filesystem::exists(folder, error)) {
        return {};
    }
    std::vector<std::filesystem::path> entries;
    std::filesystem::directory_iterator iterator(folder, error);
    for (std::filesystem::directory_iterator end; !error && iterator != end; iterator.increment(error)) {
        auto name = iterator->path().filename().native();
        if (!name.starts_with('.')) {
            entries.push_back(iterator->path());
        }
    }
    // An error while opening or while advancing lands here. Names gathered before it are
    // discarded, so a folder is either listed whole or recorded as a failure.
    if (error) {
        failures.push_back({folder, error.value() != 0 ? std::optional<std::int32_t>(error.value()) : std::nullopt});
        return {};
    }
    // Directory iteration has no specified order. Sorting by the bytes of the name makes the
    // result repeatable, and also decides which of two duplicates comes first.
    std::stable_sort(entries.begin(), entries.end(), [](const auto& left, const auto& right) {
        return left.filename().native() < right.filename().native();
    });
    std::vector<std::filesystem::path> found;
    for (const auto& entry : entries) {
        if (stop.stop_requested()) {
            break;
        }
        // Chosen by name alone and not descended into, so applications nested inside a bundle are
        // not listed separately.
        if (entry.extension().native() == ".app") {
            found.push_back(entry);
            continue;
        }
        struct stat facts {};
        // lstat() does not follow links, so a linked folder is not entered and the recursion
        // cannot loop through one. The depth limit bounds it as well.
        if (depth < SecurityCatalogue::applicationDepth && ::lstat(entry.c_str(), &facts) == 0 &&
            S_ISDIR(facts.st_mode)) {
            auto inner = bundles(entry, depth + 1, failures, stop);
            found.insert(found.end(), std::make_move_iterator(inner.begin()), std::make_move_iterator(inner.end()));
        }
    }
    return found;
}

std::vector<ApplicationRecord> ApplicationInventory::records(const std::vector<std::filesystem::path>& found,
                                                             std::stop_token stop) const {
    if (found.empty() || stop.stop_requested()) {
        return {};
    }
    if (found.size() == 1) {
        return {record(found.front())};
    }
    // hardware_concurrency() may return 0, hence the floor of 1. With 8 cores and 3 bundles,
    // threadCount is 3: two helpers and the calling thread.
    unsigned cores = maximumThreads != 0 ? maximumThreads : std::max(1u, std::thread::hardware_concurrency());
    std::size_t threadCount = std::min<std::size_t>(cores, found.size());

    std::mutex lock;
    std::vector<std::optional<ApplicationRecord>> slots(found.size());
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        while (!stop.stop_requested()) {
            // Each index is handed out once, so no bundle is read twice. The stop is checked only
            // before taking an index; a bundle already taken is read to the end and stored.
            std::size_t index = next.fetch_add(1);
            if (index >= found.size()) {
                return;
            }
            auto read = record(found[index]);
            std::lock_guard guard(lock);
            slots[index] = std::move(read);
        }
    };
    {
        // The jthreads join when this block closes, so every slot is final before the results are
        // collected below.
        std::vector<std::jthread> workers;
        workers.reserve(threadCount - 1);
        for (std::size_t count = 1; count < threadCount; ++count) {
            try {
                workers.emplace_back(work);
            } catch (const std::system_error&) {
                break; // fewer helpers: the calling thread reads the rest
            }
        }
        work();
    }
    std::vector<ApplicationRecord> inOrder;
    std::lock_guard guard(lock);
    for (auto& slot : slots) {
        // Slots left empty by a stop are skipped. If only 0 and 2 were filled, the result holds
        // those two records in that order.
        if (slot) {
            inOrder.push_back(std::move(*slot));
        }
    }
    return inOrder;
}

ApplicationRecord ApplicationInventory::record(const std::filesystem::path& url) const {
    ApplicationRecord result;
    result.url = url;
    // Must come before the signature, which needs to know whether the bundle came from the App
    // Store.
    result.provenance = provenanceOf(url);
    result.name = url.stem().string();
    result.signature = signatureOf(url, result.provenance.isFromAppStore);
    result.firstSeen = FileDates::creationDate(url);
    return result;
}

} // namespace duruzivoza
