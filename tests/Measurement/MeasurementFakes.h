#pragma once

#include "Measurement/EntryReader.h"
#include "Platform/CloneIdentity.h"
#include "Platform/CloneProbe.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace duruzivoza::test {

// The live reader, with failures chosen by the name of the entry (the last
// component of what is asked for). The choosers run on several threads.
class FailingReader : public EntryReader {
public:
    using Chooser = std::function<int(std::string_view name)>;

    Chooser statFailure;
    Chooser openFailure;
    // Replaces the folder that is opened under a name (to fake a cycle).
    std::function<int(int directory, std::string_view name)> openInstead;

    int statAt(int directory, const char* name, struct stat& status) const override {
        if (statFailure) {
            if (int error = statFailure(lastComponent(name))) {
                return -error;
            }
        }
        return EntryReader::statAt(directory, name, status);
    }

    int examineAt(int directory, const char* name, struct stat& status,
                  std::optional<std::int64_t>& birthTime) const override {
        if (statFailure) {
            if (int error = statFailure(lastComponent(name))) {
                birthTime.reset();
                return -error;
            }
        }
        return EntryReader::live().examineAt(directory, name, status, birthTime);
    }

    int openDirectoryAt(int directory, const char* name) const override {
        if (openFailure) {
            if (int error = openFailure(lastComponent(name))) {
                return -error;
            }
        }
        if (openInstead) {
            int replaced = openInstead(directory, lastComponent(name));
            if (replaced != 0) {
                return replaced;
            }
        }
        return EntryReader::openDirectoryAt(directory, name);
    }

    static std::string_view lastComponent(std::string_view path) {
        auto slash = path.rfind('/');
        return slash == std::string_view::npos ? path : path.substr(slash + 1);
    }
};

// Clone answers by file name; files not named are not cloned.
class FakeCloneProbe : public CloneProbe {
public:
    std::map<std::string, CloneIdentity, std::less<>> answers;
    std::map<std::string, bool, std::less<>> unknownNames;

    CloneLookup read(const std::filesystem::path& path) const override {
        auto name = path.filename().string();
        if (unknownNames.count(name) != 0) {
            return CloneLookup::unknown();
        }
        auto found = answers.find(name);
        if (found == answers.end()) {
            return CloneLookup::identified(CloneIdentity{0, 1, 0});
        }
        return CloneLookup::identified(found->second);
    }
};

// Writes `size` bytes of data (so that the file holds blocks).
inline std::filesystem::path writeBytes(const std::filesystem::path& path, std::size_t size) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    std::string data(size, 'x');
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    return path;
}

// st_blocks × 512 of an entry, not following links.
inline std::int64_t allocatedBytesOf(const std::filesystem::path& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        return -1;
    }
    return static_cast<std::int64_t>(status.st_blocks) * 512;
}

inline std::int64_t lengthOf(const std::filesystem::path& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        return -1;
    }
    return static_cast<std::int64_t>(status.st_size);
}

} // namespace duruzivoza::test
