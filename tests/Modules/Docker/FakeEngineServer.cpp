/*
 * Serves scripted HTTP replies over a real Unix socket, so a client can be tested against slow,
 * silent or broken connections. The constructor listens and starts one thread, which accepts
 * connections in turn, reads a request, records it and sends the reply stored for its path. Tests
 * set replies and read the record from their own thread, with a mutex guarding what both sides
 * share. A pipe carries the stop signal: each longer wait watches it too, so destruction does not
 * hang on a stalled client.
 */
#include "FakeEngineServer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace duruzivoza::test {
namespace {

std::string reasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 404:
        return "Not Found";
    case 409:
        return "Conflict";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

// Repeats until everything is out, since send may take only part of the bytes. MSG_NOSIGNAL turns
// a client that has hung up into a false result; without it SIGPIPE could end the whole test
// process.
bool sendAll(int descriptor, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t sent = ::send(descriptor, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        if (sent <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

} // namespace

FakeEngineServer::FakeEngineServer(std::filesystem::path socketPath) : socketPath_(std::move(socketPath)) {
    sockaddr_un address{};
    auto text = socketPath_.string();
    // Equal length is refused too, which leaves room for the terminating zero that the zeroed
    // address supplies after the copy.
    if (text.size() >= sizeof address.sun_path) {
        throw std::runtime_error("socket path too long for the fake engine");
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, text.data(), text.size());
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The chain stops at the first failing call, so errno belongs to that call.
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 16) != 0 || ::pipe2(stopPipe_, O_CLOEXEC) != 0) {
        // Saved before close, which may overwrite errno.
        int error = errno;
        if (listener_ >= 0) {
            ::close(listener_);
        }
        throw std::runtime_error(std::string("fake engine could not listen: ") + std::strerror(error));
    }
    // Started last, when the socket listens and the pipe exists. A client may connect as soon as
    // the constructor returns, and no thread is left behind if the constructor throws.
    thread_ = std::thread([this] { serve(); });
}

FakeEngineServer::~FakeEngineServer() {
    // The byte is polled for but not read, so the pipe stays readable and every later wait sees
    // the stop as well.
    char byte = 1;
    (void)::write(stopPipe_[1], &byte, 1);
    // The thread still uses the listener and the pipe, so they are closed only after it has ended.
    thread_.join();
    ::close(listener_);
    ::close(stopPipe_[0]);
    ::close(stopPipe_[1]);
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove(socketPath_, ignored);
}

void FakeEngineServer::respondRaw(const std::string& path, std::string bytes) {
    std::lock_guard lock(mutex_);
    replies_[path] = Reply{Reply::Mode::answer, std::move(bytes), 0, {}};
}

void FakeEngineServer::respond(const std::string& path, int status, std::string body, const Headers& headers) {
    respondRaw(path, answer(status, body, headers));
}

// Sends the reply in pieces with a pause after each; "abcde" in pieces of 2 goes out as "ab",
// "cd", "e".
void FakeEngineServer::drip(const std::string& path, std::string bytes, std::size_t pieceBytes,
                            std::chrono::milliseconds pause) {
    std::lock_guard lock(mutex_);
    // A piece size of 0 is raised to 1, as empty pieces would never use up the reply.
    replies_[path] = Reply{Reply::Mode::drip, std::move(bytes), pieceBytes == 0 ? 1 : pieceBytes, pause};
}

void FakeEngineServer::stall(const std::string& path) {
    std::lock_guard lock(mutex_);
    replies_[path] = Reply{Reply::Mode::stall, {}, 0, {}};
}

void FakeEngineServer::closeOnAccept(bool closes) {
    std::lock_guard lock(mutex_);
    closesOnAccept_ = closes;
}

std::vector<FakeEngineServer::Request> FakeEngineServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<std::string> FakeEngineServer::paths() const {
    std::vector<std::string> result;
    for (const auto& request : requests()) {
        result.push_back(request.path);
    }
    return result;
}

// Content-Length is computed from the body, so lengths that do not match have to be sent through
// respondRaw.
std::string FakeEngineServer::answer(int status, std::string_view body, const Headers& headers) {
    std::string text = "HTTP/1.1 " + std::to_string(status) + " " + reasonPhrase(status) + "\r\n";
    text += "Content-Type: application/json\r\n";
    for (const auto& [name, value] : headers) {
        text += name + ": " + value + "\r\n";
    }
    text += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    text += body;
    return text;
}

// Returns false when the caller should give up: on a stop request or a poll error. True means
// readable or timed out, which callers with a finite wait must tell apart themselves.
bool FakeEngineServer::waitReadable(int descriptor, int milliseconds) const {
    pollfd watched[2] = {{descriptor, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
    while (true) {
        int ready = ::poll(watched, 2, milliseconds);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            return ready == 0; // a pause that ran out is no reason to stop
        }
        // The stop signal wins even if the descriptor is readable at the same moment.
        return (watched[1].revents & POLLIN) == 0;
    }
}

// Connections are handled one after another, so a stalled client holds up the next until it closes
// or the server stops.
void FakeEngineServer::serve() {
    while (waitReadable(listener_)) {
        int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) {
            continue;
        }
        handle(connection);
        ::close(connection);
    }
}

// Returning early leaves the connection to serve, which closes it in every case; with
// closesOnAccept_ set the client sees it end without a reply or a recorded request.
void FakeEngineServer::handle(int connection) {
    {
        std::lock_guard lock(mutex_);
        if (closesOnAccept_) {
            return;
        }
    }
    std::string raw;
    char buffer[4096];
    // Reads until the blank line that ends the headers, which may arrive split over several reads.
    // The whole text is searched each time so that a split separator is still found.
    while (raw.find("\r\n\r\n") == std::string::npos) {
        if (!waitReadable(connection)) {
            return;
        }
        ssize_t count = ::recv(connection, buffer, sizeof buffer, 0);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        // A client that closes early ends the reading, but what it sent is still recorded.
        if (count <= 0) {
            break;
        }
        raw.append(buffer, static_cast<std::size_t>(count));
    }
    Request request{raw, {}, {}};
    auto firstSpace = raw.find(' ');
    // In "GET /volumes HTTP/1.1" the spaces are at 3 and 12, giving the verb "GET" and 8
    // characters of path. Without two spaces both stay empty.
    auto secondSpace = firstSpace == std::string::npos ? std::string::npos : raw.find(' ', firstSpace + 1);
    if (secondSpace != std::string::npos) {
        request.verb = raw.substr(0, firstSpace);
        request.path = raw.substr(firstSpace + 1, secondSpace - firstSpace - 1);
    }
    Reply reply{Reply::Mode::answer, answer(404, "{\"message\":\"page not found\"}"), 0, {}};
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
        if (auto found = replies_.find(request.path); found != replies_.end()) {
            // Copied so that sending happens without the lock; a drip or stall holding it would
            // block the test's own calls.
            reply = found->second;
        }
    }
    switch (reply.mode) {
    case Reply::Mode::answer:
        sendAll(connection, reply.bytes);
        break;
    case Reply::Mode::drip: {
        std::string_view left = reply.bytes;
        while (!left.empty()) {
            auto piece = left.substr(0, reply.pieceBytes);
            if (!sendAll(connection, piece)) {
                break;
            }
            left.remove_prefix(piece.size());
            // Stop early when the client has gone away (its end reads as readable).
            pollfd gone{connection, POLLIN, 0};
            if (::poll(&gone, 1, 0) > 0) {
                break;
            }
            pollfd stop{stopPipe_[0], POLLIN, 0};
            // Waiting on the stop pipe serves as the pause: a timeout returns 0 and the next piece
            // follows, while a stop cuts it short.
            if (::poll(&stop, 1, static_cast<int>(reply.pause.count())) > 0) {
                break;
            }
        }
        break;
    }
    case Reply::Mode::stall:
        // Until the client closes its end (readable at end of stream) or the server stops.
        waitReadable(connection);
        break;
    }
}

} // namespace duruzivoza::test
