#include "RealEngine.h"

#include "Services/ContainerEngine/DockerHTTPResponseParser.h"
#include "Support/UniqueRowIDs.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace duruzivoza::test {
namespace {

constexpr const char* dockerdProgram = "/usr/sbin/dockerd";
constexpr const char* busyboxProgram = "/usr/bin/busybox";
constexpr const char* searchPath = "PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";

std::string readWhole(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Starts a program without a shell: no search, standard input from
// /dev/null, both outputs appended to `logFile`, no other descriptor
// inherited, default signal handling, its own process group.
pid_t spawn(const std::string& program, const std::vector<std::string>& arguments,
            const std::vector<std::string>& environment, const std::filesystem::path& logFile) {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    sigset_t signalSet;
    sigemptyset(&signalSet);
    posix_spawnattr_setsigmask(&attributes, &signalSet);
    sigfillset(&signalSet);
    posix_spawnattr_setsigdefault(&attributes, &signalSet);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(
        &attributes, static_cast<short>(POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP));

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& variable : environment) {
        envp.push_back(const_cast<char*>(variable.c_str()));
    }
    envp.push_back(nullptr);

    pid_t pid = -1;
    int error = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        throw std::runtime_error("could not start " + program + ": " + std::strerror(error));
    }
    return pid;
}

// Waits for a child up to `timeout`; true when it ended (its status in `status`).
bool waitFor(pid_t pid, std::chrono::milliseconds timeout, int& status) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        pid_t ended = ::waitpid(pid, &status, WNOHANG);
        if (ended == pid || (ended < 0 && errno != EINTR)) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// A mount point from /proc/self/mountinfo with its octal escapes undone.
std::string unescapedMountPoint(const std::string& field) {
    std::string result;
    for (std::size_t index = 0; index < field.size(); ++index) {
        if (field[index] == '\\' && index + 3 < field.size()) {
            int value = 0;
            bool octal = true;
            for (std::size_t digit = 1; digit <= 3; ++digit) {
                char c = field[index + digit];
                octal = octal && c >= '0' && c <= '7';
                value = value * 8 + (c - '0');
            }
            if (octal) {
                result += static_cast<char>(value);
                index += 3;
                continue;
            }
        }
        result += field[index];
    }
    return result;
}

std::vector<std::string> mountsUnder(const std::filesystem::path& folder) {
    std::vector<std::string> found;
    std::ifstream in("/proc/self/mountinfo");
    std::string line;
    const std::string prefix = folder.string() + "/";
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string id, parent, device, root, mountPoint;
        fields >> id >> parent >> device >> root >> mountPoint;
        auto point = unescapedMountPoint(mountPoint);
        if (point.starts_with(prefix)) {
            found.push_back(point);
        }
    }
    // Deepest first.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
    return found;
}

// One entry of a ustar archive.
void tarEntry(std::string& archive, const std::string& name, char type, std::string_view contents, unsigned mode,
              const std::string& linkTarget = {}) {
    char header[512] = {};
    std::snprintf(header, 100, "%s", name.c_str());
    std::snprintf(header + 100, 8, "%07o", mode);
    std::snprintf(header + 108, 8, "%07o", 0u);
    std::snprintf(header + 116, 8, "%07o", 0u);
    std::snprintf(header + 124, 12, "%011llo", static_cast<unsigned long long>(type == '0' ? contents.size() : 0));
    std::snprintf(header + 136, 12, "%011llo", 1700000000ull);
    std::memset(header + 148, ' ', 8);
    header[156] = type;
    std::snprintf(header + 157, 100, "%s", linkTarget.c_str());
    std::memcpy(header + 257, "ustar", 6);
    std::memcpy(header + 263, "00", 2);
    unsigned sum = 0;
    for (unsigned char byte : header) {
        sum += byte;
    }
    std::snprintf(header + 148, 8, "%06o", sum);
    header[155] = ' ';
    archive.append(header, sizeof header);
    if (type == '0') {
        archive.append(contents);
        archive.append((512 - contents.size() % 512) % 512, '\0');
    }
}

std::string rootArchive(const std::map<std::string, std::string>& extraFiles) {
    const std::string busybox = readWhole(busyboxProgram);
    if (busybox.empty()) {
        throw std::runtime_error("could not read the busybox program");
    }
    std::string archive;
    tarEntry(archive, "bin/", '5', {}, 0755);
    tarEntry(archive, "bin/busybox", '0', busybox, 0755);
    tarEntry(archive, "bin/sh", '2', {}, 0777, "busybox");
    for (const auto& [path, contents] : extraFiles) {
        tarEntry(archive, path, '0', contents, 0644);
    }
    archive.append(1024, '\0');
    return archive;
}

std::string encodedQueryValue(std::string_view text) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string result;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            result += static_cast<char>(c);
        } else {
            result += '%';
            result += digits[c >> 4];
            result += digits[c & 15];
        }
    }
    return result;
}

} // namespace

std::optional<std::string> RealEngine::whyUnavailable() {
    if (::geteuid() != 0) {
        return std::string("the container engine can only be started as root");
    }
    if (::access(dockerdProgram, X_OK) != 0) {
        return std::string("dockerd is not installed (Debian package docker.io)");
    }
    if (::access(busyboxProgram, R_OK) != 0) {
        return std::string("busybox is not installed (Debian package busybox-static)");
    }
    if (::access(dockerProgram().c_str(), X_OK) != 0) {
        return std::string("the docker program is not installed (Debian package docker.io)");
    }
    return std::nullopt;
}

std::filesystem::path RealEngine::dockerProgram() {
    // Debian's own client, the one that matches its dockerd.
    return "/usr/bin/docker";
}

RealEngine::RealEngine(std::chrono::seconds startTimeout) {
    char pattern[] = "/tmp/dzr-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        throw std::runtime_error(std::string("mkdtemp failed: ") + std::strerror(errno));
    }
    folder_ = pattern;
    socketPath_ = folder_ / "docker.sock";
    start(startTimeout);
}

RealEngine::RealEngine(std::filesystem::path socketPath, std::chrono::seconds startTimeout) {
    char pattern[] = "/tmp/dzr-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        throw std::runtime_error(std::string("mkdtemp failed: ") + std::strerror(errno));
    }
    folder_ = pattern;
    socketPath_ = std::move(socketPath);
    start(startTimeout);
}

void RealEngine::start(std::chrono::seconds startTimeout) {
    const auto root = folder_.string();
    try {
        pid_ =
            spawn(dockerdProgram,
                  {"-H", "unix://" + socketPath_.string(), "--data-root", root + "/root", "--exec-root", root + "/exec",
                   "--pidfile", root + "/dockerd.pid", "--storage-driver", "overlay2", "--bridge=none",
                   "--iptables=false", "--ip6tables=false", "--ip-forward=false", "--ip-masq=false"},
                  {searchPath, "HOME=" + root, "LANG=C"}, folder_ / "dockerd.log");
        waitUntilAnswering(startTimeout);
    } catch (...) {
        stop();
        throw;
    }
}

RealEngine::~RealEngine() { stop(); }

std::string RealEngine::log() const { return readWhole(folder_ / "dockerd.log"); }

void RealEngine::waitUntilAnswering(std::chrono::seconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            auto text = log();
            throw std::runtime_error("dockerd ended while starting:\n" +
                                     text.substr(text.size() > 4000 ? text.size() - 4000 : 0));
        }
        if (std::filesystem::exists(socketPath())) {
            try {
                // The path may still lead to another engine: this one
                // answers with its own data folder.
                if (request("GET", "/_ping").status == 200 &&
                    requestJSON("GET", "/info").value("DockerRootDir", std::string()) == dataRoot().string()) {
                    return;
                }
            } catch (const std::exception&) {
                // Not listening yet.
            }
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            auto text = log();
            throw std::runtime_error("dockerd did not answer in time:\n" +
                                     text.substr(text.size() > 4000 ? text.size() - 4000 : 0));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

void RealEngine::restart(std::chrono::seconds startTimeout) {
    // A second name for the old socket file keeps its inode taken.
    const auto previous = folder_ / ("previous-" + std::to_string(++restarts_) + ".sock");
    if (::link(socketPath_.c_str(), previous.c_str()) != 0) {
        throw std::runtime_error(std::string("link: ") + std::strerror(errno));
    }
    endProcess();
    start(startTimeout);
}

void RealEngine::restartOverDataRootOf(RealEngine& other, std::chrono::seconds startTimeout) {
    other.endProcess();
    endProcess();
    for (const auto& root : {other.dataRoot(), dataRoot()}) {
        for (const auto& point : mountsUnder(root)) {
            ::umount2(point.c_str(), MNT_DETACH);
        }
    }
    const auto aside = folder_ / ("root-before-" + std::to_string(++restarts_));
    if (::rename(dataRoot().c_str(), aside.c_str()) != 0 ||
        ::rename(other.dataRoot().c_str(), dataRoot().c_str()) != 0) {
        throw std::runtime_error(std::string("rename: ") + std::strerror(errno));
    }
    start(startTimeout);
}

void RealEngine::stop() {
    endProcess();
    removeFolder();
}

void RealEngine::endProcess() {
    if (pid_ <= 0) {
        return;
    }
    int status = 0;
    ::kill(pid_, SIGTERM);
    if (!waitFor(pid_, std::chrono::seconds(20), status)) {
        // Our child leads its own group; nothing outside it is signalled.
        ::kill(-pid_, SIGKILL);
        ::kill(pid_, SIGKILL);
        waitFor(pid_, std::chrono::seconds(10), status);
    }
    pid_ = -1;
}

void RealEngine::removeFolder() {
    if (folder_.empty()) {
        return;
    }
    for (const auto& point : mountsUnder(folder_)) {
        ::umount2(point.c_str(), MNT_DETACH);
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
    folder_.clear();
}

DockerResponse RealEngine::request(std::string_view verb, std::string_view path, std::string_view body,
                                   std::string_view contentType) const {
    sockaddr_un address{};
    const auto socket = socketPath().string();
    if (socket.size() >= sizeof address.sun_path) {
        throw std::runtime_error("socket path too long");
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socket.data(), socket.size());
    int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0) {
        throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
    }
    timeval timeout{120, 0};
    ::setsockopt(descriptor, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(descriptor, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    if (::connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        int error = errno;
        ::close(descriptor);
        throw std::runtime_error(std::string("connect: ") + std::strerror(error));
    }
    std::string bytes = std::string(verb) + " " + std::string(path) + " HTTP/1.1\r\nHost: docker\r\n";
    if (!body.empty()) {
        bytes += "Content-Type: " + std::string(contentType) + "\r\n";
    }
    bytes += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
    bytes += body;
    std::string_view rest = bytes;
    while (!rest.empty()) {
        ssize_t sent = ::send(descriptor, rest.data(), rest.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        if (sent <= 0) {
            int error = errno;
            ::close(descriptor);
            throw std::runtime_error(std::string("send: ") + std::strerror(error));
        }
        rest.remove_prefix(static_cast<std::size_t>(sent));
    }
    std::string answer;
    char buffer[65536];
    while (true) {
        ssize_t received = ::recv(descriptor, buffer, sizeof buffer, 0);
        if (received < 0 && errno == EINTR) {
            continue;
        }
        if (received < 0) {
            int error = errno;
            ::close(descriptor);
            throw std::runtime_error(std::string("recv: ") + std::strerror(error));
        }
        if (received == 0) {
            break;
        }
        answer.append(buffer, static_cast<std::size_t>(received));
    }
    ::close(descriptor);
    return DockerHTTPResponseParser::parse(answer);
}

nlohmann::json RealEngine::requestJSON(std::string_view verb, std::string_view path, std::string_view body,
                                       std::string_view contentType) const {
    auto response = request(verb, path, body, contentType);
    if (!response.isSuccessful()) {
        throw std::runtime_error(std::string(verb) + " " + std::string(path) + " answered " +
                                 std::to_string(response.status) + ": " + response.body);
    }
    if (response.body.empty()) {
        return nlohmann::json();
    }
    return nlohmann::json::parse(response.body);
}

std::string RealEngine::createImage(const std::string& repository, const std::string& tag,
                                    const std::map<std::string, std::string>& extraFiles) const {
    auto response = request(
        "POST", "/images/create?fromSrc=-&repo=" + encodedQueryValue(repository) + "&tag=" + encodedQueryValue(tag),
        rootArchive(extraFiles), "application/x-tar");
    if (!response.isSuccessful()) {
        throw std::runtime_error("image import answered " + std::to_string(response.status) + ": " + response.body);
    }
    // The answer is a stream of JSON objects; the last status holds the id.
    std::string id;
    std::istringstream lines(response.body);
    std::string line;
    while (std::getline(lines, line)) {
        auto object = nlohmann::json::parse(line, nullptr, false);
        if (object.is_object() && object.contains("error")) {
            throw std::runtime_error("image import failed: " + line);
        }
        if (object.is_object() && object.contains("status") && object["status"].is_string()) {
            id = object["status"].get<std::string>();
        }
    }
    if (!id.starts_with("sha256:")) {
        throw std::runtime_error("image import gave no id: " + response.body);
    }
    return id;
}

std::string RealEngine::createContainer(const std::string& image, const std::string& name,
                                        const std::vector<std::string>& binds, bool run) const {
    nlohmann::json body{{"Image", image},
                        {"Cmd", {"/bin/sh", "-c", "true"}},
                        {"HostConfig", {{"NetworkMode", "none"}, {"Binds", binds}}}};
    auto created = requestJSON("POST", "/containers/create?name=" + encodedQueryValue(name), body.dump());
    const auto id = created.at("Id").get<std::string>();
    if (run) {
        requestJSON("POST", "/containers/" + id + "/start");
        auto waited = requestJSON("POST", "/containers/" + id + "/wait");
        if (waited.value("StatusCode", -1) != 0) {
            throw std::runtime_error("container " + name + " ended with " + waited.dump());
        }
    }
    return id;
}

std::string RealEngine::createVolume(const std::optional<std::string>& name,
                                     const std::map<std::string, std::string>& labels) const {
    nlohmann::json body = nlohmann::json::object();
    if (name) {
        body["Name"] = *name;
    }
    if (!labels.empty()) {
        body["Labels"] = labels;
    }
    return requestJSON("POST", "/volumes/create", body.dump()).at("Name").get<std::string>();
}

void RealEngine::writeIntoVolume(const std::string& volume, const std::string& relative,
                                 std::string_view contents) const {
    auto mountpoint = requestJSON("GET", "/volumes/" + encodedQueryValue(volume)).at("Mountpoint").get<std::string>();
    std::filesystem::path target = std::filesystem::path(mountpoint) / relative;
    std::filesystem::create_directories(target.parent_path());
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    if (!out) {
        throw std::runtime_error("could not write into the volume " + volume);
    }
}

std::string RealEngine::loadImage(const std::string& repository, const std::string& tag,
                                  const std::vector<std::map<std::string, std::string>>& layers) const {
    auto hex = [](std::string_view bytes) {
        static constexpr char digits[] = "0123456789abcdef";
        std::string text;
        for (auto byte : sha256(bytes)) {
            text += digits[byte >> 4];
            text += digits[byte & 15];
        }
        return text;
    };
    utsname machine{};
    ::uname(&machine);
    const std::string architecture = std::string(machine.machine) == "aarch64" ? "arm64" : "amd64";

    std::string archive;
    nlohmann::json diffIDs = nlohmann::json::array();
    nlohmann::json history = nlohmann::json::array();
    nlohmann::json layerFiles = nlohmann::json::array();
    for (const auto& files : layers) {
        std::string layer;
        for (const auto& [path, contents] : files) {
            tarEntry(layer, path, '0', contents, 0644);
        }
        layer.append(1024, '\0');
        const auto digest = hex(layer);
        tarEntry(archive, digest + "/", '5', {}, 0755);
        tarEntry(archive, digest + "/layer.tar", '0', layer, 0644);
        diffIDs.push_back("sha256:" + digest);
        history.push_back({{"created", "2024-01-01T00:00:00Z"}, {"created_by", "a test layer"}});
        layerFiles.push_back(digest + "/layer.tar");
    }
    const nlohmann::json configuration{{"architecture", architecture},
                                       {"os", "linux"},
                                       {"created", "2024-01-01T00:00:00Z"},
                                       {"config", {{"Cmd", {"/bin/sh"}}}},
                                       {"rootfs", {{"type", "layers"}, {"diff_ids", diffIDs}}},
                                       {"history", history}};
    const auto configText = configuration.dump();
    const auto id = hex(configText);
    tarEntry(archive, id + ".json", '0', configText, 0644);
    const nlohmann::json manifest = nlohmann::json::array(
        {{{"Config", id + ".json"}, {"RepoTags", {repository + ":" + tag}}, {"Layers", layerFiles}}});
    tarEntry(archive, "manifest.json", '0', manifest.dump(), 0644);
    archive.append(1024, '\0');

    auto response = request("POST", "/images/load?quiet=1", archive, "application/x-tar");
    if (!response.isSuccessful() || response.body.find("error") != std::string::npos) {
        throw std::runtime_error("image load answered " + std::to_string(response.status) + ": " + response.body);
    }
    return "sha256:" + id;
}

void RealEngine::createBuildCache(std::string_view fileContents, const std::optional<std::string>& tag) const {
    char pattern[] = "/tmp/dzb-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        throw std::runtime_error(std::string("mkdtemp failed: ") + std::strerror(errno));
    }
    const std::filesystem::path context = pattern;
    {
        std::ofstream(context / "Dockerfile") << "FROM scratch\nCOPY f.txt /f.txt\n";
        std::ofstream file(context / "f.txt", std::ios::binary);
        file.write(fileContents.data(), static_cast<std::streamsize>(fileContents.size()));
    }
    std::vector<std::string> arguments{"build", "-q"};
    if (tag) {
        arguments.push_back("-t");
        arguments.push_back(*tag);
    }
    arguments.push_back(context.string());
    const auto logFile = folder_ / "build.log";
    int status = 0;
    bool ended = false;
    try {
        pid_t pid = spawn(dockerProgram().string(), arguments,
                          {searchPath, "HOME=" + folder_.string(), "DOCKER_CONFIG=" + (folder_ / "client").string(),
                           "DOCKER_BUILDKIT=1", "DOCKER_HOST=" + dockerHost(), "LANG=C"},
                          logFile);
        ended = waitFor(pid, std::chrono::seconds(120), status);
        if (!ended) {
            ::kill(-pid, SIGKILL);
            ::kill(pid, SIGKILL);
            waitFor(pid, std::chrono::seconds(10), status);
        }
    } catch (...) {
        std::error_code ignored;
        std::filesystem::remove_all(context, ignored);
        throw;
    }
    std::error_code ignored;
    std::filesystem::remove_all(context, ignored);
    if (!ended || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error("docker build failed:\n" + readWhole(logFile));
    }
}

} // namespace duruzivoza::test
