#include "Platform/ProcessSockets.h"

#include "Platform/RegularFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>

namespace duruzivoza {
namespace fs = std::filesystem;
namespace {

// A table of every socket of a namespace; large hosts hold many thousands.
constexpr std::size_t tableLimit = 64 * 1024 * 1024;

template <typename Number>
std::optional<Number> parseNumber(std::string_view text, int base = 10) {
    Number value{};
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::vector<std::string_view> fieldsOf(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t position = 0;
    while (position < line.size()) {
        position = line.find_first_not_of(" \t", position);
        if (position == std::string_view::npos) {
            break;
        }
        auto end = line.find_first_of(" \t", position);
        if (end == std::string_view::npos) {
            end = line.size();
        }
        fields.push_back(line.substr(position, end - position));
        position = end;
    }
    return fields;
}

// "socket:[12345]" -> 12345.
std::optional<std::uint64_t> socketInode(std::string_view target) {
    constexpr std::string_view prefix = "socket:[";
    if (!target.starts_with(prefix) || !target.ends_with(']')) {
        return std::nullopt;
    }
    return parseNumber<std::uint64_t>(target.substr(prefix.size(), target.size() - prefix.size() - 1));
}

std::optional<std::string> readLink(const fs::path& path) {
    char buffer[256];
    ssize_t length = ::readlinkat(AT_FDCWD, path.c_str(), buffer, sizeof buffer);
    if (length < 0 || static_cast<std::size_t>(length) >= sizeof buffer) {
        return std::nullopt;
    }
    return std::string(buffer, static_cast<std::size_t>(length));
}

} // namespace

std::vector<TcpTableRow> TcpTable::parse(std::string_view text) {
    // "  sl  local_address rem_address   st tx_queue:rx_queue tr:tm->when retrnsmt   uid  timeout inode ..."
    std::vector<TcpTableRow> rows;
    std::size_t position = 0;
    while (position < text.size()) {
        auto end = text.find('\n', position);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        auto fields = fieldsOf(text.substr(position, end - position));
        position = end + 1;
        if (fields.size() < 10 || !fields[0].ends_with(':')) {
            continue;
        }
        auto colon = fields[1].rfind(':');
        if (colon == std::string_view::npos) {
            continue;
        }
        // The address is 8 (IPv4) or 32 (IPv6) hexadecimal digits.
        auto address = fields[1].substr(0, colon);
        if ((address.size() != 8 && address.size() != 32) ||
            !std::all_of(address.begin(), address.end(), [](unsigned char c) { return std::isxdigit(c); })) {
            continue;
        }
        auto port = parseNumber<std::uint16_t>(fields[1].substr(colon + 1), 16);
        auto state = parseNumber<std::uint8_t>(fields[3], 16);
        auto inode = parseNumber<std::uint64_t>(fields[9]);
        if (!port || !state || !inode) {
            continue;
        }
        rows.push_back({std::string(fields[1].substr(0, colon)), *port, *state, *inode});
    }
    return rows;
}

ProcessSockets::ProcessSockets(fs::path procRoot, std::optional<uid_t> owner)
    : procRoot_(std::move(procRoot)), owner_(owner.value_or(::geteuid())) {}

bool ProcessSockets::isReadable(std::int32_t pid) const {
    struct stat status {};
    return pid > 0 && ::stat((procRoot_ / std::to_string(pid)).c_str(), &status) == 0 && status.st_uid == owner_;
}

std::vector<std::uint64_t> ProcessSockets::socketInodes(std::int32_t pid) const {
    if (!isReadable(pid)) {
        return {};
    }
    const fs::path folder = procRoot_ / std::to_string(pid) / "fd";
    int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        return {};
    }
    DIR* directory = ::fdopendir(descriptor);
    if (directory == nullptr) {
        ::close(descriptor);
        return {};
    }
    std::vector<std::pair<int, std::uint64_t>> sockets;
    while (const dirent* entry = ::readdir(directory)) {
        auto number = parseNumber<int>(entry->d_name);
        if (!number) {
            continue;
        }
        char buffer[64];
        ssize_t length = ::readlinkat(::dirfd(directory), entry->d_name, buffer, sizeof buffer);
        if (length <= 0 || static_cast<std::size_t>(length) >= sizeof buffer) {
            continue;
        }
        if (auto inode = socketInode(std::string_view(buffer, static_cast<std::size_t>(length)))) {
            sockets.emplace_back(*number, *inode);
        }
    }
    ::closedir(directory);
    std::sort(sockets.begin(), sockets.end());
    std::vector<std::uint64_t> inodes;
    inodes.reserve(sockets.size());
    for (const auto& socket : sockets) {
        inodes.push_back(socket.second);
    }
    return inodes;
}

std::unordered_map<std::uint64_t, std::int32_t> ProcessSockets::owners(const std::vector<std::int32_t>& pids,
                                                                       std::stop_token stop) const {
    std::unordered_map<std::uint64_t, std::int32_t> owners;
    for (auto pid : pids) {
        if (stop.stop_requested()) {
            break;
        }
        for (auto inode : socketInodes(pid)) {
            owners.emplace(inode, pid);
        }
    }
    return owners;
}

std::optional<std::string> ProcessSockets::networkNamespace(std::int32_t pid) const {
    if (!isReadable(pid)) {
        return std::nullopt;
    }
    return readLink(procRoot_ / std::to_string(pid) / "ns" / "net");
}

std::vector<TcpTableRow> ProcessSockets::tcpTable(std::int32_t pid, std::string_view name) const {
    if (!isReadable(pid)) {
        return {};
    }
    auto text =
        RegularFile::read(procRoot_ / std::to_string(pid) / "net" / name,
                          {.maxBytes = tableLimit, .oversize = RegularFile::Oversize::truncate, .followsLink = false});
    if (!text) {
        return {};
    }
    return TcpTable::parse(*text);
}

} // namespace duruzivoza
