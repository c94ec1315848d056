#pragma once

#include "Modules/Security/DownloadProvenance.h"

#include <filesystem>
#include <string_view>

// The marks the other platform leaves on a downloaded application bundle:
// its quarantine mark and where-from list (extended attributes, read here
// under the "user." prefix) and its store's receipt inside the bundle.
namespace duruzivoza::BundleProvenance {

inline constexpr std::string_view quarantineAttribute = "com.apple.quarantine";
inline constexpr std::string_view whereFromsAttribute = "com.apple.metadata:kMDItemWhereFroms";
inline constexpr std::string_view receiptPath = "Contents/_MASReceipt/receipt";

// The attributes are those of the entry itself (a link's own); the receipt
// test follows links. The addresses are the where-from list, then the origin
// and the referrer address, each once. Never throws.
DownloadProvenance read(const std::filesystem::path& url);

} // namespace duruzivoza::BundleProvenance
