#include "Platform/MountInfo.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <map>
#include <set>

namespace duruzivoza {
namespace {

std::vector<std::string_view> fields(std::string_view line) {
    std::vector<std::string_view> result;
    std::size_t position = 0;
    while (position < line.size()) {
        while (position < line.size() && (line[position] == ' ' || line[position] == '\t')) {
            ++position;
        }
        if (position >= line.size()) {
            break;
        }
        std::size_t end = position;
        while (end < line.size() && line[end] != ' ' && line[end] != '\t') {
            ++end;
        }
        result.push_back(line.substr(position, end - position));
        position = end;
    }
    return result;
}

template <typename Number>
bool parseNumber(std::string_view text, Number& value) {
    if (text.empty()) {
        return false;
    }
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

std::vector<std::string> options(std::string_view text) {
    std::vector<std::string> result;
    std::size_t position = 0;
    while (position <= text.size()) {
        std::size_t comma = text.find(',', position);
        if (comma == std::string_view::npos) {
            comma = text.size();
        }
        if (comma > position) {
            result.push_back(MountInfo::decodeEscapes(text.substr(position, comma - position)));
        }
        position = comma + 1;
    }
    return result;
}

bool liesIn(const std::filesystem::path& path, std::string_view folder) {
    std::string text = path.string();
    return text == folder ||
           (text.size() > folder.size() && text.compare(0, folder.size(), folder) == 0 && text[folder.size()] == '/');
}

bool isOctal(char c) { return c >= '0' && c <= '7'; }

} // namespace

bool MountInfoEntry::isReadOnly() const {
    auto hasReadOnly = [](const std::vector<std::string>& list) {
        return std::find(list.begin(), list.end(), "ro") != list.end();
    };
    return hasReadOnly(mountOptions) || hasReadOnly(superOptions);
}

namespace MountInfo {

std::string decodeEscapes(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size() && isOctal(text[i + 1]) && isOctal(text[i + 2]) &&
            isOctal(text[i + 3])) {
            int value = (text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0');
            if (value <= 0xFF) {
                result.push_back(static_cast<char>(value));
                i += 3;
                continue;
            }
        }
        result.push_back(text[i]);
    }
    return result;
}

std::vector<MountInfoEntry> parse(std::string_view text) {
    std::vector<MountInfoEntry> entries;
    std::size_t position = 0;
    while (position < text.size()) {
        std::size_t end = text.find('\n', position);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = text.substr(position, end - position);
        position = end + 1;

        auto parts = fields(line);
        // Six fixed fields, optional fields, "-", then type, source and super options.
        auto separator = std::find(parts.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(parts.size(), 6)),
                                   parts.end(), std::string_view("-"));
        if (parts.size() < 6 || separator == parts.end() || parts.end() - separator < 3) {
            continue;
        }
        MountInfoEntry entry;
        auto colon = parts[2].find(':');
        if (!parseNumber(parts[0], entry.mountID) || !parseNumber(parts[1], entry.parentID) ||
            colon == std::string_view::npos || !parseNumber(parts[2].substr(0, colon), entry.major) ||
            !parseNumber(parts[2].substr(colon + 1), entry.minor)) {
            continue;
        }
        entry.root = decodeEscapes(parts[3]);
        entry.mountPoint = decodeEscapes(parts[4]);
        if (entry.mountPoint.empty() || entry.mountPoint.string().front() != '/') {
            continue;
        }
        entry.mountOptions = options(parts[5]);
        entry.fileSystemType = decodeEscapes(separator[1]);
        entry.source = decodeEscapes(separator[2]);
        if (parts.end() - separator >= 4) {
            entry.superOptions = options(separator[3]);
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

bool isHidden(const MountInfoEntry& entry) {
    if (entry.mountPoint == "/") {
        return false;
    }
    static const std::set<std::string, std::less<>> pseudoTypes = {
        "autofs",   "binfmt_misc", "bpf",     "cgroup",          "cgroup2",     "configfs",   "debugfs",    "devpts",
        "devtmpfs", "efivarfs",    "fusectl", "fuse.gvfsd-fuse", "fuse.portal", "hugetlbfs",  "mqueue",     "nfsd",
        "nsfs",     "overlay",     "proc",    "pstore",          "ramfs",       "rpc_pipefs", "securityfs", "selinuxfs",
        "squashfs", "sysfs",       "tracefs",
    };
    if (pseudoTypes.contains(entry.fileSystemType)) {
        return true;
    }
    if (entry.fileSystemType == "tmpfs" && (liesIn(entry.mountPoint, "/run") || liesIn(entry.mountPoint, "/dev"))) {
        return true;
    }
    // A memory file system mounted read-only holds nothing anyone stored or
    // could clean: sandboxes and containers lay small ones over places they
    // hide (a few kilobytes, empty).
    if (entry.fileSystemType == "tmpfs" && entry.isReadOnly()) {
        return true;
    }
    return liesIn(entry.mountPoint, "/proc") || liesIn(entry.mountPoint, "/sys");
}

bool isNetworkOrUserSpace(const MountInfoEntry& entry) {
    static const std::set<std::string, std::less<>> networkTypes = {
        "9p",    "afs", "ceph", "cifs",  "coda", "davfs", "glusterfs", "gfs2",  "lustre",   "ncp",
        "ncpfs", "nfs", "nfs4", "ocfs2", "smb",  "smb3",  "smbfs",     "sshfs", "virtiofs",
    };
    const auto& type = entry.fileSystemType;
    if (networkTypes.contains(type)) {
        return true;
    }
    return type == "fuse" || type == "fuseblk" || type.rfind("fuse.", 0) == 0;
}

std::vector<MountInfoEntry> visibleVolumes(const std::vector<MountInfoEntry>& entries) {
    std::map<std::string, std::size_t> lastOnMountPoint;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        lastOnMountPoint[entries[i].mountPoint.string()] = i;
    }
    std::vector<MountInfoEntry> result;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!isHidden(entries[i]) && lastOnMountPoint[entries[i].mountPoint.string()] == i) {
            result.push_back(entries[i]);
        }
    }
    return result;
}

} // namespace MountInfo
} // namespace duruzivoza
