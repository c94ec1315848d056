#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace duruzivoza::test {

// What `du -s -c --block-size=1` reports for the places taken together (one
// run, so an object reached from two of them counts once), run as a child of
// the test. Absent, with the reason in `why`, when du cannot be run or fails.
std::optional<std::int64_t> duBytes(const std::vector<std::filesystem::path>& places, std::string* why = nullptr);

// Whether folders hold blocks of their own on the file system of `place`
// (ext4 and most disk file systems; tmpfs does not): only there does a
// comparison of folder blocks say anything.
bool foldersHoldBlocks(const std::filesystem::path& place);

// The blocks of `place` and of everything below it (links not followed),
// each object once, read by a plain recursive listing: what du counts,
// without running it.
std::int64_t blocksBelow(const std::filesystem::path& place);

// Trees whose folders weigh, written below `root` (created as needed):
// `files` empty files spread over nested folders, 100 to a folder, three
// levels deep; and one folder of `files` empty files with long names, whose
// listing grows to many blocks. Answer the folder written.
std::filesystem::path writeNestedEmptyFiles(const std::filesystem::path& root, int files);
std::filesystem::path writeCrowdedFolder(const std::filesystem::path& root, int files);

} // namespace duruzivoza::test
