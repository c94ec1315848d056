#pragma once

#include "Platform/HeldSocketFile.h"
#include "Platform/UnixStreamSockets.h"
#include "Services/ContainerEngine/DockerTransport.h"

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace duruzivoza {

// HTTP/1.1 over the engine's Unix socket: one fresh connection per request,
// a fixed head without body, the answer read whole until the engine closes
// the connection, then parsed.
//
// Every blocking socket call waits at most `timeout` seconds; besides that a
// whole exchange must end within `Limits::exchangeDeadline` and its answer may
// not exceed `Limits::maximumAnswerBytes`. Overrunning either is a transfer
// failure (ETIMEDOUT, EMSGSIZE). A path that holds anything but kept
// characters, "/?&=" and percent escapes is refused before connecting.
class DockerSocketTransport final : public DockerTransport {
public:
    struct Limits {
        std::chrono::milliseconds exchangeDeadline{60'000};
        std::size_t maximumAnswerBytes = 64 * 1024 * 1024;
    };

    // The time-out every caller in the engine uses.
    static constexpr double standardTimeout = 10;

    // Every socket call goes through `sockets`; a null one throws
    // std::invalid_argument.
    DockerSocketTransport(std::string socketPath, double timeout, std::shared_ptr<const UnixStreamSockets> sockets);
    DockerSocketTransport(std::string socketPath, double timeout, Limits limits,
                          std::shared_ptr<const UnixStreamSockets> sockets);
    // Every connection goes to the held socket file, never to whatever its
    // path leads to later; failures name the path it was held at.
    DockerSocketTransport(std::shared_ptr<const HeldSocketFile> held, double timeout,
                          std::shared_ptr<const UnixStreamSockets> sockets);

    const std::string& socketPath() const { return socketPath_; }
    // The socket file every connection goes to; null when connections go to
    // whatever the path leads to at the time.
    const std::shared_ptr<const HeldSocketFile>& held() const { return held_; }
    double timeout() const { return timeout_; }
    const Limits& limits() const { return limits_; }

    DockerResponse get(std::string_view path) const override;
    DockerResponse send(DockerCall::Verb verb, std::string_view path) const override;

    // The request bytes for a verb and path.
    static std::string request(std::string_view verb, std::string_view path);

private:
    DockerResponse perform(std::string_view verb, std::string_view path) const;

    std::string socketPath_;
    double timeout_;
    Limits limits_;
    std::shared_ptr<const UnixStreamSockets> sockets_;
    std::shared_ptr<const HeldSocketFile> held_;
};

} // namespace duruzivoza
