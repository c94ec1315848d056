#pragma once

#include "Services/ContainerEngine/DockerResponse.h"

#include <nlohmann/json.hpp>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace duruzivoza::test {

// A private container engine for integration tests: Debian's dockerd started
// as a child of the test, without a shell, on a socket in a fresh short folder
// under /tmp, with its own data root, exec root and pid file, and no networking
// of its own (no bridge, no iptables). Stopping it ends only that child (and
// its own process group), unmounts whatever is left mounted under its folder
// and removes the folder. Nothing else on the machine is touched: another
// dockerd, the default socket and the user's Docker configuration stay as they
// are.
//
// Objects are made through the socket: images are imported from a tar of a
// tiny root file system holding a static busybox (no registry is needed),
// containers run "/bin/sh -c true" without a network, and build cache comes
// from a BuildKit build of "FROM scratch" with one copied file.
class RealEngine {
public:
    // Why no engine can be started here, or nothing when one can: the test
    // must run as root, and dockerd and the busybox-static binary must be
    // installed.
    static std::optional<std::string> whyUnavailable();

    // Starts the engine and waits (up to `startTimeout`) until it answers
    // its ping. Throws std::runtime_error with the end of the engine's log
    // when it exits early or does not answer in time.
    explicit RealEngine(std::chrono::seconds startTimeout = std::chrono::seconds(30));
    // The same, listening at `socketPath` instead of a socket in its own
    // folder: a second engine on another one's path (the engine replaces
    // whatever socket is there; stop it before the one it replaced). It
    // counts as started once the path answers for this engine.
    explicit RealEngine(std::filesystem::path socketPath, std::chrono::seconds startTimeout = std::chrono::seconds(30));
    // stop().
    ~RealEngine();
    RealEngine(const RealEngine&) = delete;
    RealEngine& operator=(const RealEngine&) = delete;

    // Ends the engine as its service manager does on a restart (SIGTERM)
    // and starts it again with the same socket path, data root and exec
    // root. Every start binds a new socket file; a second name for the old
    // one in the engine's folder keeps its inode number taken, so that the
    // new socket is another file even where numbers are handed out again
    // at once.
    void restart(std::chrono::seconds startTimeout = std::chrono::seconds(30));

    // Ends this engine and `other`, puts this engine's data root aside (it
    // stays in this engine's folder, so its inode stays taken), moves the
    // other's data root to this one's path and starts this engine again over
    // it: another engine's data behind the same socket path and data root
    // path, with the same id where the engines share their key file.
    void restartOverDataRootOf(RealEngine& other, std::chrono::seconds startTimeout = std::chrono::seconds(30));

    // Ends the engine (SIGTERM, then SIGKILL to its process group after a
    // grace period), waits for it, unmounts leftovers under the folder and
    // removes the folder. Safe to call twice.
    void stop();

    const std::filesystem::path& folder() const { return folder_; }
    const std::filesystem::path& socketPath() const { return socketPath_; }
    std::filesystem::path dataRoot() const { return folder_ / "root"; }
    // "unix://" and the socket path: the value for DOCKER_HOST.
    std::string dockerHost() const { return "unix://" + socketPath().string(); }
    pid_t pid() const { return pid_; }
    // The engine's own output so far.
    std::string log() const;

    // One request with an optional body over a fresh connection.
    DockerResponse request(std::string_view verb, std::string_view path, std::string_view body = {},
                           std::string_view contentType = "application/json") const;
    // The JSON answer of a request that must succeed; throws std::runtime_error otherwise.
    nlohmann::json requestJSON(std::string_view verb, std::string_view path, std::string_view body = {},
                               std::string_view contentType = "application/json") const;

    // Imports an image named repository:tag from a root holding /bin/busybox,
    // /bin/sh (a link to it) and the given extra files (path below the root to
    // contents); gives the image id ("sha256:...").
    std::string createImage(const std::string& repository, const std::string& tag,
                            const std::map<std::string, std::string>& extraFiles = {}) const;
    // Creates a container running "/bin/sh -c true" without a network, with
    // the given volume binds ("volume:/destination"); gives its id. When
    // `run` is set it is started and waited for until it has exited.
    std::string createContainer(const std::string& image, const std::string& name,
                                const std::vector<std::string>& binds = {}, bool run = false) const;
    // Creates a volume; without a name the engine generates one. Gives its name.
    std::string createVolume(const std::optional<std::string>& name = std::nullopt,
                             const std::map<std::string, std::string>& labels = {}) const;
    // Writes a file into a volume's data folder (the test runs as root).
    void writeIntoVolume(const std::string& volume, const std::string& relative, std::string_view contents) const;
    // Loads an image named repository:tag made of the given layers, bottom
    // first, each a set of files (path to contents), through the engine's
    // image load, without any registry. Layers of the same files are the
    // same layer in every image, and the same layers and name give the same
    // image id on every engine. Gives the image id ("sha256:...").
    std::string loadImage(const std::string& repository, const std::string& tag,
                          const std::vector<std::map<std::string, std::string>>& layers) const;
    // Builds "FROM scratch" + "COPY f.txt /f.txt" with BuildKit through the
    // Docker command-line program, leaving build cache behind; tagged when a
    // tag is given.
    void createBuildCache(std::string_view fileContents, const std::optional<std::string>& tag = std::nullopt) const;

    // The engine's disk-usage answer.
    nlohmann::json diskUsage() const { return requestJSON("GET", "/system/df"); }

    // The Docker command-line program used for builds.
    static std::filesystem::path dockerProgram();

private:
    void start(std::chrono::seconds startTimeout);
    void waitUntilAnswering(std::chrono::seconds timeout);
    void endProcess();
    void removeFolder();

    std::filesystem::path folder_;
    std::filesystem::path socketPath_;
    pid_t pid_ = -1;
    int restarts_ = 0;
};

} // namespace duruzivoza::test
