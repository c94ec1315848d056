#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace duruzivoza::test {

// A stand-in for the container engine on a Unix socket in a test's folder.
// One thread accepts connections one after the other, reads each request
// head, records it and answers with the bytes set for its path (the text
// between the verb and " HTTP/1.1", query included), then closes the
// connection as the engine does. Paths nobody set get a 404 answer.
class FakeEngineServer {
public:
    using Headers = std::vector<std::pair<std::string, std::string>>;

    struct Request {
        std::string raw;  // every byte received up to and including the blank line
        std::string verb; // "GET", "DELETE", "POST"
        std::string path;
    };

    // Binds and listens at `socketPath` (the file must not exist yet) and
    // starts serving.
    explicit FakeEngineServer(std::filesystem::path socketPath);
    // Stops serving (a stalled connection is let go) and removes the socket file.
    ~FakeEngineServer();
    FakeEngineServer(const FakeEngineServer&) = delete;
    FakeEngineServer& operator=(const FakeEngineServer&) = delete;

    const std::filesystem::path& socketPath() const { return socketPath_; }

    // The exact bytes to send for a path.
    void respondRaw(const std::string& path, std::string answer);
    // A whole answer with Content-Length and "Content-Type: application/json".
    void respond(const std::string& path, int status, std::string body, const Headers& headers = {});
    // The bytes sent in pieces of `pieceBytes` with `pause` between them.
    void drip(const std::string& path, std::string answer, std::size_t pieceBytes, std::chrono::milliseconds pause);
    // Reads the request and never answers; the connection stays open until
    // the client goes away or the server stops.
    void stall(const std::string& path);
    // From now on every connection is closed as soon as it is accepted,
    // without reading anything.
    void closeOnAccept(bool closes);

    std::vector<Request> requests() const;
    std::vector<std::string> paths() const;

    // "HTTP/1.1 <status> <reason>", the headers, Content-Length, a blank line, the body.
    static std::string answer(int status, std::string_view body, const Headers& headers = {});

private:
    struct Reply {
        enum class Mode { answer, drip, stall } mode = Mode::answer;
        std::string bytes;
        std::size_t pieceBytes = 0;
        std::chrono::milliseconds pause{0};
    };

    void serve();
    void handle(int connection);
    // Waits until the descriptor is readable or the server stops; false when stopping.
    bool waitReadable(int descriptor, int milliseconds = -1) const;

    std::filesystem::path socketPath_;
    int listener_ = -1;
    int stopPipe_[2] = {-1, -1};
    mutable std::mutex mutex_;
    std::map<std::string, Reply> replies_;
    std::vector<Request> requests_;
    bool closesOnAccept_ = false;
    std::thread thread_;
};

} // namespace duruzivoza::test
