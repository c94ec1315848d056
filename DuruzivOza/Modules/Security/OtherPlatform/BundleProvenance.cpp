#include "Modules/Security/OtherPlatform/BundleProvenance.h"

#include "Support/ValidUtf8.h"

#include <system_error>
#include <utility>

namespace duruzivoza::BundleProvenance {

DownloadProvenance read(const std::filesystem::path& url) {
    DownloadProvenance provenance;
    if (auto quarantine = ProvenanceReader::attribute(quarantineAttribute, url);
        quarantine && isValidUtf8(*quarantine)) {
        auto mark = ProvenanceReader::parseQuarantine(*quarantine);
        provenance.agent = std::move(mark.agent);
        provenance.arrivedAt = mark.arrivedAt;
        provenance.isQuarantined = true;
    }
    if (auto whereFroms = ProvenanceReader::attribute(whereFromsAttribute, url)) {
        provenance.addresses = ProvenanceReader::parseWhereFroms(*whereFroms);
    }
    ProvenanceReader::addAddresses(url, provenance);
    std::error_code error;
    provenance.isFromAppStore = std::filesystem::exists(url / receiptPath, error);
    return provenance;
}

} // namespace duruzivoza::BundleProvenance
