#include "Services/StartupReaders/PackageOwners.h"

#include "Platform/RegularFile.h"
#include "Services/LinuxApplications/DebianPackageDatabase.h"
#include "Services/StartupReaders/EntryFiles.h"

#include <algorithm>
#include <unordered_map>

namespace duruzivoza {

PackageOwners::PackageOwners(std::filesystem::path systemRoot) : systemRoot_(std::move(systemRoot)) {}

std::string PackageOwners::packageName(const std::string& listFileName) {
    auto name = listFileName.substr(0, listFileName.size() - std::string(".list").size());
    return name.substr(0, name.find(':'));
}

std::set<std::string> PackageOwners::basePackages() const {
    RegularFile::ReadOptions options;
    options.maxBytes = 256 * 1024 * 1024;
    std::set<std::string> base;
    if (auto text = RegularFile::read(systemRoot_ / "var/lib/dpkg/status", options)) {
        for (const auto& package : DebianPackageDatabase::parseStatus(*text)) {
            if (package.isProtected()) {
                base.insert(package.name);
            }
        }
    }
    return base;
}

std::map<std::string, std::string> PackageOwners::owners(const std::vector<std::string>& paths) const {
    // The lists name paths from the root: the wanted paths without the root,
    // each with its /usr twin.
    std::string root = systemRoot_.string();
    while (!root.empty() && root.back() == '/') {
        root.pop_back();
    }
    // One line of a list may answer several paths of the batch: "/bin/a"
    // and "/usr/bin/a" both wait for either line.
    std::unordered_map<std::string, std::vector<std::string>> wanted;
    auto want = [&](std::string line, const std::string& path) {
        auto& waiting = wanted[std::move(line)];
        if (std::find(waiting.begin(), waiting.end(), path) == waiting.end()) {
            waiting.push_back(path);
        }
    };
    for (const auto& path : paths) {
        if (!root.empty() && !path.starts_with(root + "/")) {
            continue;
        }
        std::string inside = path.substr(root.size());
        want(inside, path);
        for (std::string_view top : {"/bin/", "/sbin/", "/lib/", "/lib64/"}) {
            if (inside.starts_with(top)) {
                want("/usr" + inside, path);
            } else if (inside.starts_with("/usr" + std::string(top))) {
                want(inside.substr(4), path);
            }
        }
    }
    std::map<std::string, std::string> found;
    if (wanted.empty()) {
        return found;
    }
    RegularFile::ReadOptions options;
    options.maxBytes = 64 * 1024 * 1024;
    options.followsLink = false;
    for (const auto& list : EntryFiles::sortedEntries(systemRoot_ / "var/lib/dpkg/info")) {
        auto fileName = list.filename().string();
        if (!fileName.ends_with(".list")) {
            continue;
        }
        auto text = RegularFile::read(list, options);
        if (!text) {
            continue;
        }
        std::size_t start = 0;
        while (start < text->size()) {
            std::size_t end = text->find('\n', start);
            if (end == std::string::npos) {
                end = text->size();
            }
            auto match = wanted.find(text->substr(start, end - start));
            if (match != wanted.end()) {
                for (const auto& path : match->second) {
                    found.emplace(path, packageName(fileName));
                }
            }
            start = end + 1;
        }
    }
    return found;
}

} // namespace duruzivoza
