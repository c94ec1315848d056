#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

// The one call between the application and the helper, and its frames on the
// helper's socket.
//
// A frame is a 4-byte big-endian length followed by that many payload bytes;
// the length is at most `maximumFrameBytes`.
//   request payload: version (1 byte), name length (1 byte), the call name
//   reply payload:   version (1 byte), kind (1 byte), a big-endian Int32
// A status reply carries the purge's status (0 when it succeeded, -1 when it
// could not start, else an error number), or one of the statuses below when
// no purge was run for the caller; an error reply carries a `WireError`.
// Nothing else crosses the socket.
namespace deruzev::PrivilegedHelping {

inline constexpr std::uint8_t protocolVersion = 1;
inline constexpr std::string_view purgeMemoryCall = "purgeMemoryWithReply:";
inline constexpr std::size_t headerBytes = 4;
inline constexpr std::size_t maximumFrameBytes = 256;

// Statuses of a request the helper did not purge for, apart from the purge's
// own failures (-1, or EROFS or EACCES where /proc/sys is read-only).
// The system's authority did not allow the caller (or would only after a password).
inline constexpr std::int32_t notAuthorisedStatus = EPERM;
// The authority could not be asked, answered with an error, or did not answer in time.
inline constexpr std::int32_t authorityUnavailableStatus = EAGAIN;
// A purge ended less than the helper's minimum interval ago.
inline constexpr std::int32_t tooSoonStatus = EBUSY;

enum class ReplyKind : std::uint8_t { status = 0, error = 1 };

// Why a request got no status.
enum class WireError : std::int32_t { malformed = 1, unsupportedVersion = 2, unknownCall = 3 };

struct Request {
    std::uint8_t version = protocolVersion;
    std::string call;
    friend bool operator==(const Request&, const Request&) = default;
};

struct Reply {
    std::uint8_t version = protocolVersion;
    ReplyKind kind = ReplyKind::status;
    std::int32_t value = 0;
    friend bool operator==(const Reply&, const Reply&) = default;

    static Reply status(std::int32_t value) { return {protocolVersion, ReplyKind::status, value}; }
    static Reply error(WireError error) {
        return {protocolVersion, ReplyKind::error, static_cast<std::int32_t>(error)};
    }
};

// A whole frame: header and payload. A payload longer than the limit cannot
// be framed: absent.
std::optional<std::string> frame(std::string_view payload);
std::optional<std::string> encode(const Request& request);
std::string encode(const Reply& reply);

// Looking for one frame at the start of received bytes.
struct NeedMore {};
struct Oversized {};
struct Frame {
    std::string_view payload;
    std::size_t consumed = 0; // header and payload
};
using FrameResult = std::variant<NeedMore, Oversized, Frame>;
FrameResult nextFrame(std::string_view received);

// A request payload: the request, or the error to answer it with.
std::variant<Request, WireError> decodeRequest(std::string_view payload);
// A reply payload; absent when it is not one (wrong size or kind).
std::optional<Reply> decodeReply(std::string_view payload);

} // namespace deruzev::PrivilegedHelping
