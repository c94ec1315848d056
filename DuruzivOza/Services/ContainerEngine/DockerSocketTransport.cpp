#include "Services/ContainerEngine/DockerSocketTransport.h"

#include "Services/ContainerEngine/DockerHTTPResponseParser.h"
#include "Services/ContainerEngine/DockerPercentEncoding.h"
#include "Services/ContainerEngine/DockerTransportError.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace duruzivoza {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view requestRemainder = " HTTP/1.1\r\n"
                                              "Host: docker\r\n"
                                              "Accept: application/json\r\n"
                                              "User-Agent: Deruzev\r\n"
                                              "Content-Length: 0\r\n"
                                              "Connection: close\r\n"
                                              "\r\n";

constexpr std::size_t readBufferBytes = 65'536;

// Whole seconds truncated toward zero, then the microseconds of the fraction.
std::chrono::microseconds microsecondsOf(double seconds) {
    if (!std::isfinite(seconds) || seconds <= 0) {
        return std::chrono::microseconds(1);
    }
    constexpr double largest = 365.0 * 24 * 3600;
    seconds = std::min(seconds, largest);
    auto whole = static_cast<std::int64_t>(seconds);
    auto fraction = static_cast<std::int64_t>((seconds - std::floor(seconds)) * 1'000'000);
    return std::chrono::microseconds(whole * 1'000'000 + fraction);
}

class Exchange {
public:
    Exchange(const UnixStreamSockets& sockets, int descriptor, std::chrono::microseconds timeout,
             Clock::time_point deadline)
        : sockets_(sockets), descriptor_(descriptor), timeout_(timeout), deadline_(deadline) {}

    void writeAll(std::string_view bytes) const {
        std::size_t offset = 0;
        while (offset < bytes.size()) {
            auto result = sockets_.send(descriptor_, bytes.data() + offset, bytes.size() - offset, nextWait());
            if (result.value > 0) {
                offset += std::min(static_cast<std::size_t>(result.value), bytes.size() - offset);
            } else if (result.value == 0) {
                throw DockerTransportError::transferFailed(EIO);
            } else if (result.errnoValue != EINTR) {
                throw failure(result.errnoValue);
            }
        }
    }

    std::string readToEnd(std::size_t maximumBytes) const {
        std::string answer;
        std::vector<char> buffer(readBufferBytes);
        while (true) {
            auto result = sockets_.receive(descriptor_, buffer.data(), buffer.size(), nextWait());
            if (result.value == 0) {
                return answer;
            }
            if (result.value > 0) {
                auto count = std::min(static_cast<std::size_t>(result.value), buffer.size());
                if (count > maximumBytes - answer.size()) {
                    throw DockerTransportError::transferFailed(EMSGSIZE);
                }
                answer.append(buffer.data(), count);
            } else if (result.errnoValue != EINTR) {
                throw failure(result.errnoValue);
            }
        }
    }

private:
    // A wait that was cut short by the deadline and ran out is the deadline's failure.
    DockerTransportError failure(int errnoValue) const {
        if ((errnoValue == EAGAIN || errnoValue == EWOULDBLOCK) && Clock::now() >= deadline_) {
            return DockerTransportError::transferFailed(ETIMEDOUT);
        }
        return DockerTransportError::transferFailed(errnoValue);
    }

    // The time-out, or less when the exchange's deadline is nearer.
    std::chrono::microseconds nextWait() const {
        auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline_ - Clock::now());
        if (left.count() <= 0) {
            throw DockerTransportError::transferFailed(ETIMEDOUT);
        }
        return std::min(left, timeout_);
    }

    const UnixStreamSockets& sockets_;
    int descriptor_;
    std::chrono::microseconds timeout_;
    Clock::time_point deadline_;
};

} // namespace

DockerSocketTransport::DockerSocketTransport(std::string socketPath, double timeout,
                                             std::shared_ptr<const UnixStreamSockets> sockets)
    : DockerSocketTransport(std::move(socketPath), timeout, Limits{}, std::move(sockets)) {}

DockerSocketTransport::DockerSocketTransport(std::string socketPath, double timeout, Limits limits,
                                             std::shared_ptr<const UnixStreamSockets> sockets)
    : socketPath_(std::move(socketPath)), timeout_(timeout), limits_(limits), sockets_(std::move(sockets)) {
    if (!sockets_) {
        throw std::invalid_argument("a socket transport needs its socket calls");
    }
}

DockerSocketTransport::DockerSocketTransport(std::shared_ptr<const HeldSocketFile> held, double timeout,
                                             std::shared_ptr<const UnixStreamSockets> sockets)
    : DockerSocketTransport(held ? held->path() : std::string(), timeout, Limits{}, std::move(sockets)) {
    held_ = std::move(held);
}

DockerResponse DockerSocketTransport::get(std::string_view path) const { return perform("GET", path); }

DockerResponse DockerSocketTransport::send(DockerCall::Verb verb, std::string_view path) const {
    return perform(DockerCall::rawValue(verb), path);
}

std::string DockerSocketTransport::request(std::string_view verb, std::string_view path) {
    std::string text;
    text.reserve(verb.size() + 1 + path.size() + requestRemainder.size());
    text.append(verb).append(" ").append(path).append(requestRemainder);
    return text;
}

DockerResponse DockerSocketTransport::perform(std::string_view verb, std::string_view path) const {
    if (!DockerPercentEncoding::isSafeRequestPath(path)) {
        throw DockerTransportError::unsafePath(std::string(path));
    }
    auto deadline = Clock::now() + limits_.exchangeDeadline;
    if (socketPath_.size() > UnixStreamSockets::maximumPathBytes) {
        throw DockerTransportError::socketPathTooLong(socketPath_);
    }
    if (socketPath_.find('\0') != std::string::npos) {
        // A zero byte would cut the address short and name another socket.
        throw DockerTransportError::connectionFailed(socketPath_, EINVAL);
    }
    auto timeout = microsecondsOf(timeout_);
    auto connected = sockets_->connect(held_ ? held_->connectPath() : socketPath_, timeout);
    if (connected.value < 0) {
        throw DockerTransportError::connectionFailed(socketPath_, connected.errnoValue);
    }
    std::string answer;
    {
        OpenSocket socket(*sockets_, static_cast<int>(connected.value));
        Exchange exchange(*sockets_, socket.descriptor(), timeout, deadline);
        exchange.writeAll(request(verb, path));
        answer = exchange.readToEnd(limits_.maximumAnswerBytes);
    }
    return DockerHTTPResponseParser::parse(answer);
}

} // namespace duruzivoza
