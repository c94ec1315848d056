#pragma once

#include "Removal/RemovalRecord.h"

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace duruzivoza {

// The bytes of one removal log day file: a UTF-8 JSON array of record
// objects, oldest first. The layout is fixed to the byte:
//
//   [
//     {
//       "allocatedBytes" : 4096,
//       ...
//       "path" : "\/home\/user\/Old Stuff",
//       "timestamp" : "2024-03-01T09:30:00Z",
//       "trashedURL" : "file:\/\/\/home\/user\/.local\/share\/Trash\/files\/Old%20Stuff",
//       "unreadableFiles" : 0
//     }
//   ]
//
// two-space indentation, " : " between key and value, keys sorted, every "/"
// inside a string escaped, no line end after the closing bracket, and no
// "trashedURL" member at all when there is no Trash location.
namespace RemovalDayFile {

// Why a day file's content is not a valid record list.
class DecodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::string encode(const std::vector<RemovalRecord>& records);

// The bytes of `encode(records + [record])` built from `encode(records)`
// without decoding it again (the given bytes are extended in place).
std::string appending(std::string encoded, const RemovalRecord& record);

// Reads a day file's content. Required members: "path", "logicalBytes",
// "allocatedBytes", "evidence" (0-3), "method" and "timestamp" (an internet
// date-time in whole seconds, "Z" or an offset such as "+03:00");
// "unreadableFiles" and "cloneStatusUnknownFiles" read as 0 and "trashedURL"
// as no location when missing or null; other members are ignored. Anything
// else throws DecodingError.
std::vector<RemovalRecord> decode(std::string_view bytes);

// The pieces, for tests and other writers.
std::string timestampText(RemovalRecord::TimePoint moment);
std::optional<RemovalRecord::TimePoint> parseTimestamp(std::string_view text);
std::string fileURLText(const std::filesystem::path& path);
std::optional<std::filesystem::path> parseFileURL(std::string_view text);

} // namespace RemovalDayFile
} // namespace duruzivoza
