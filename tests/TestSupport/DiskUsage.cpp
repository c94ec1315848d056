#include "TestSupport/DiskUsage.h"

#include "Services/Commands/CommandRunner.h"

#include <sys/stat.h>

#include <cstdlib>
#include <exception>
#include <fstream>
#include <set>
#include <system_error>
#include <utility>

namespace duruzivoza::test {

std::optional<std::int64_t> duBytes(const std::vector<std::filesystem::path>& places, std::string* why) {
    auto fail = [why](std::string reason) -> std::optional<std::int64_t> {
        if (why != nullptr) {
            *why = std::move(reason);
        }
        return std::nullopt;
    };
    std::vector<std::string> arguments{"-s", "-c", "--block-size=1", "--"};
    for (const auto& place : places) {
        arguments.push_back(place.string());
    }
    CommandOutput output;
    try {
        output = CommandRunner::live()->run("/usr/bin/du", arguments);
    } catch (const std::exception& error) {
        return fail(std::string("du did not start: ") + error.what());
    }
    if (!output.succeeded()) {
        return fail("du failed: " + output.standardError);
    }
    // The last line is the total: "<bytes>\ttotal".
    const auto& text = output.standardOutput;
    auto end = text.find_last_not_of('\n');
    if (end == std::string::npos) {
        return fail("du said nothing");
    }
    auto start = text.rfind('\n', end);
    start = start == std::string::npos ? 0 : start + 1;
    const std::string last = text.substr(start, end + 1 - start);
    char* rest = nullptr;
    const long long bytes = std::strtoll(last.c_str(), &rest, 10);
    if (rest == last.c_str() || std::string(rest) != "\ttotal") {
        return fail("du's last line is not a total: " + last);
    }
    return static_cast<std::int64_t>(bytes);
}

bool foldersHoldBlocks(const std::filesystem::path& place) {
    struct stat status {};
    return ::lstat(place.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_blocks > 0;
}

std::int64_t blocksBelow(const std::filesystem::path& place) {
    std::set<std::pair<dev_t, ino_t>> seen;
    std::int64_t total = 0;
    auto count = [&](const std::filesystem::path& path) {
        struct stat status {};
        if (::lstat(path.c_str(), &status) == 0 && seen.emplace(status.st_dev, status.st_ino).second) {
            total += static_cast<std::int64_t>(status.st_blocks) * 512;
        }
    };
    count(place);
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator entry(place, error), end; !error && entry != end;
         entry.increment(error)) {
        count(entry->path());
    }
    return total;
}

namespace {

void touch(const std::filesystem::path& path) { std::ofstream(path).flush(); }

} // namespace

std::filesystem::path writeNestedEmptyFiles(const std::filesystem::path& root, int files) {
    for (int index = 0; index < files; ++index) {
        const int folder = index / 100;
        auto place = root / ("level-" + std::to_string(folder % 4)) / ("inner-" + std::to_string(folder / 4)) /
                     ("leaf-" + std::to_string(folder));
        if (index % 100 == 0) {
            std::filesystem::create_directories(place);
        }
        touch(place / ("empty-" + std::to_string(index)));
    }
    return root;
}

std::filesystem::path writeCrowdedFolder(const std::filesystem::path& root, int files) {
    std::filesystem::create_directories(root);
    const std::string stem(48, 'n');
    for (int index = 0; index < files; ++index) {
        touch(root / (stem + "-" + std::to_string(index)));
    }
    return root;
}

} // namespace duruzivoza::test
