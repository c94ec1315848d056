#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace duruzivoza {

// The socket calls of the container-engine transport and the privileged
// helper's client, behind one seam so that tests can make any of them fail. Every call reports failure as a negative
// value together with the error number; nothing throws.
class UnixStreamSockets {
public:
    // A longer path does not fit a socket address (one byte is needed for the
    // terminating zero).
    static constexpr std::size_t maximumPathBytes = 103;

    struct Outcome {
        std::ptrdiff_t value = -1; // a descriptor or a byte count; negative on failure
        int errnoValue = 0;        // set when value is negative
    };

    virtual ~UnixStreamSockets() = default;

    // A close-on-exec stream socket of the Unix family with its receive and
    // send time-outs set to `timeout`, connected to `path`. The socket is
    // closed again when connecting fails.
    virtual Outcome connect(const std::string& path, std::chrono::microseconds timeout) const = 0;

    // One send of at most `length` bytes, never raising SIGPIPE, waiting at
    // most `wait` for room.
    virtual Outcome send(int socket, const char* bytes, std::size_t length, std::chrono::microseconds wait) const = 0;

    // One receive of at most `capacity` bytes, waiting at most `wait` (then
    // failing with EAGAIN); 0 at end of stream.
    virtual Outcome receive(int socket, char* buffer, std::size_t capacity, std::chrono::microseconds wait) const = 0;

    virtual void close(int socket) const = 0;

    // Who is at the other end of a connected socket, as the kernel recorded
    // it when the connection was made.
    struct PeerCredentials {
        std::int64_t pid = 0;
        std::uint32_t uid = 0;
        std::uint32_t gid = 0;
        friend bool operator==(const PeerCredentials&, const PeerCredentials&) = default;
    };
    // Absent when the kernel gives none (errno in `errnoValue` when asked for).
    virtual std::optional<PeerCredentials> peerCredentials(int socket, int* errnoValue = nullptr) const;

    static std::shared_ptr<const UnixStreamSockets> live();
};

// A connected socket, closed on every way out.
class OpenSocket {
public:
    OpenSocket(const UnixStreamSockets& sockets, int descriptor) : sockets_(sockets), descriptor_(descriptor) {}
    ~OpenSocket() { sockets_.close(descriptor_); }
    OpenSocket(const OpenSocket&) = delete;
    OpenSocket& operator=(const OpenSocket&) = delete;
    int descriptor() const { return descriptor_; }

private:
    const UnixStreamSockets& sockets_;
    int descriptor_;
};

} // namespace duruzivoza
