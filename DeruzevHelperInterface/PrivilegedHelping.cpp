#include "DeruzevHelperInterface/PrivilegedHelping.h"

namespace deruzev::PrivilegedHelping {
namespace {

void appendBigEndian(std::string& out, std::uint32_t value) {
    out.push_back(static_cast<char>((value >> 24) & 0xFF));
    out.push_back(static_cast<char>((value >> 16) & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
    out.push_back(static_cast<char>(value & 0xFF));
}

std::uint32_t readBigEndian(std::string_view bytes) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        value = (value << 8) | static_cast<std::uint8_t>(bytes[i]);
    }
    return value;
}

constexpr std::size_t replyPayloadBytes = 6;

} // namespace

std::optional<std::string> frame(std::string_view payload) {
    if (payload.size() > maximumFrameBytes) {
        return std::nullopt;
    }
    std::string out;
    out.reserve(headerBytes + payload.size());
    appendBigEndian(out, static_cast<std::uint32_t>(payload.size()));
    out.append(payload);
    return out;
}

std::optional<std::string> encode(const Request& request) {
    if (request.call.size() > 0xFF) {
        return std::nullopt;
    }
    std::string payload;
    payload.push_back(static_cast<char>(request.version));
    payload.push_back(static_cast<char>(request.call.size()));
    payload += request.call;
    return frame(payload);
}

std::string encode(const Reply& reply) {
    std::string payload;
    payload.push_back(static_cast<char>(reply.version));
    payload.push_back(static_cast<char>(reply.kind));
    appendBigEndian(payload, static_cast<std::uint32_t>(reply.value));
    return *frame(payload);
}

FrameResult nextFrame(std::string_view received) {
    if (received.size() < headerBytes) {
        return NeedMore{};
    }
    std::uint32_t length = readBigEndian(received);
    if (length > maximumFrameBytes) {
        return Oversized{};
    }
    if (received.size() - headerBytes < length) {
        return NeedMore{};
    }
    return Frame{received.substr(headerBytes, length), headerBytes + length};
}

std::variant<Request, WireError> decodeRequest(std::string_view payload) {
    if (payload.empty()) {
        return WireError::malformed;
    }
    auto version = static_cast<std::uint8_t>(payload[0]);
    if (version != protocolVersion) {
        return WireError::unsupportedVersion;
    }
    if (payload.size() < 2) {
        return WireError::malformed;
    }
    auto nameLength = static_cast<std::uint8_t>(payload[1]);
    if (payload.size() != 2 + std::size_t{nameLength}) {
        return WireError::malformed; // cut short, or trailing bytes
    }
    auto call = payload.substr(2);
    if (call != purgeMemoryCall) {
        return WireError::unknownCall;
    }
    return Request{version, std::string(call)};
}

std::optional<Reply> decodeReply(std::string_view payload) {
    if (payload.size() != replyPayloadBytes) {
        return std::nullopt;
    }
    Reply reply;
    reply.version = static_cast<std::uint8_t>(payload[0]);
    auto kind = static_cast<std::uint8_t>(payload[1]);
    if (kind != static_cast<std::uint8_t>(ReplyKind::status) && kind != static_cast<std::uint8_t>(ReplyKind::error)) {
        return std::nullopt;
    }
    reply.kind = static_cast<ReplyKind>(kind);
    reply.value = static_cast<std::int32_t>(readBigEndian(payload.substr(2)));
    return reply;
}

} // namespace deruzev::PrivilegedHelping
