#pragma once

#include "Removal/RemovalRecord.h"

#include <cstddef>
#include <optional>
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

// How a day file holding at least one record ends: the line end after the
// last record's closing brace, and the bracket.
inline constexpr std::string_view closing = "\n]";

// One record object as it stands in a day file, from its opening line "  {"
// to its closing "  }", without separator or line end.
std::string recordText(const RemovalRecord& record);

// What an append writes over the closing bytes of a day file that holds at
// least one record: ",\n", the record's object and the closing bytes again.
// So `encode(records + [record])` is `encode(records)` without its last two
// bytes, followed by `appendix(record)`.
std::string appendix(const RemovalRecord& record);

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

// A day file read back.
struct DecodedDayFile {
    std::vector<RemovalRecord> records;
    // Set when the bytes end inside an unfinished append: the offset where
    // that append began. `records` are the ones before it.
    std::optional<std::size_t> tornTailOffset;
};

// `decode`, except that a file ending inside an unfinished append (a crash
// or power loss between its first and its last byte) reads as every record
// before that append. An append is finished once its closing bracket is in
// place; until then its bytes may be any mix of old and new bytes (and zeros
// where the disk never got them). Anything damaged elsewhere throws
// DecodingError, as `decode` does.
DecodedDayFile decodeRepairingTornTail(std::string_view bytes);

// The pieces, for tests and other writers.
std::string timestampText(RemovalRecord::TimePoint moment);
std::optional<RemovalRecord::TimePoint> parseTimestamp(std::string_view text);
std::string fileURLText(const std::filesystem::path& path);
std::optional<std::filesystem::path> parseFileURL(std::string_view text);

} // namespace RemovalDayFile
} // namespace duruzivoza
