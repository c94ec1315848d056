#include "Removal/RemovalRecord.h"

namespace duruzivoza {

RemovalRecord::RemovalRecord(std::string path_, std::int64_t logicalBytes_, std::int64_t allocatedBytes_,
                             std::int64_t unreadableFiles_, std::int64_t cloneStatusUnknownFiles_,
                             EvidenceLevel evidence_, std::string method_,
                             std::optional<std::filesystem::path> trashedURL_, TimePoint timestamp_)
    : path(std::move(path_)), logicalBytes(logicalBytes_), allocatedBytes(allocatedBytes_),
      unreadableFiles(unreadableFiles_), cloneStatusUnknownFiles(cloneStatusUnknownFiles_), evidence(evidence_),
      method(std::move(method_)), trashedURL(std::move(trashedURL_)),
      timestamp(std::chrono::floor<std::chrono::seconds>(timestamp_)) {}

bool RemovalRecord::isApplicationBundle() const { return method != callMethod && path.ends_with(".app"); }

bool RemovalRecord::countsAsApplication() const { return isApplicationBundle() || removes == applicationRemoval; }

} // namespace duruzivoza
