#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace deruzev {

// One running application per user. The first instance holds an exclusive
// lock on a file in a private runtime folder and listens on a local socket
// beside it; a later launch finds the lock taken, sends "show" through the
// socket and ends. Connections from other users are refused (by the peer's
// credentials), and "show" is the only message understood.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    static constexpr const char* lockName = "instance.lock";
    static constexpr const char* socketName = "instance.socket";
    static constexpr const char* showMessage = "show";

    enum class Role {
        primary,        // this process is the instance; showRequested() fires on "show"
        forwarded,      // another instance runs and was asked to show its window
        alreadyRunning, // another instance runs and was left as it is
        failed,         // neither: the folder is unsafe or the other instance did not answer
    };

    // $XDG_RUNTIME_DIR/deruzev when that folder is ours, else /tmp/deruzev-<uid>.
    static std::filesystem::path standardFolder();

    explicit SingleInstance(std::filesystem::path folder);
    ~SingleInstance() override;

    // Takes the lock (and binds the socket) or hands "show" to the holder
    // (unless `asksToShow` is false: a start in the background asks nothing
    // of a running instance). `lockWait` is how long to keep trying for the
    // lock before asking the holder (a relaunch waits for the old instance to
    // let go).
    Role start(std::chrono::milliseconds lockWait = std::chrono::milliseconds(0), bool asksToShow = true);

    // Begins answering "show" requests; needs the application object (a
    // request that came before waits in the socket's queue).
    void serve();

    // Why start() failed, for the one line the program prints.
    const std::string& failure() const { return failure_; }

    // Whether the folder exists as a real folder owned by this user with no
    // access for anyone else (created with mode 0700 when absent).
    static bool preparePrivateFolder(const std::filesystem::path& folder, std::string& why);

    // Who may talk to the instance: the same user only. A seam for tests.
    std::function<bool(uid_t peer)> acceptsPeer;

signals:
    void showRequested();

private:
    bool listen();
    bool forward();
    void acceptConnections();
    void readFrom(int fd);

    std::filesystem::path folder_;
    int lockFD_ = -1;
    int listenFD_ = -1;
    std::unique_ptr<QSocketNotifier> listenNotifier_;
    std::string failure_;
};

} // namespace deruzev
