#include "FuzzTargets.h"
#include "Platform/RegularFile.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using deruzev::fuzz::PropertyViolation;
using deruzev::fuzz::Target;

namespace {

const std::filesystem::path fuzzFolder = std::filesystem::path(DERUZEV_SOURCE_DIR) / "fuzz";

std::vector<std::filesystem::path> filesIn(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.is_regular_file()) {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::string contentsOf(const std::filesystem::path& file) {
    auto contents = duruzivoza::RegularFile::read(file);
    EXPECT_TRUE(contents.has_value()) << file;
    return contents.value_or(std::string());
}

std::vector<std::string> targetNames() {
    std::vector<std::string> names;
    for (const auto& target : deruzev::fuzz::targets()) {
        names.emplace_back(target.name);
    }
    return names;
}

class FuzzReplay : public ::testing::TestWithParam<std::string> {};

} // namespace

// Every seed and every input that once was a finding goes through the same
// entry function as under the fuzzer: no crash, only the parser's own errors,
// and every property holds.
TEST_P(FuzzReplay, SeedsAndRegressionsPass) {
    const auto* target = deruzev::fuzz::target(GetParam());
    ASSERT_NE(target, nullptr);
    const auto seeds = filesIn(fuzzFolder / "seeds" / GetParam());
    EXPECT_FALSE(seeds.empty()) << "every target has seeds";
    auto inputs = seeds;
    auto regressions = filesIn(fuzzFolder / "regressions" / GetParam());
    inputs.insert(inputs.end(), regressions.begin(), regressions.end());
    for (const auto& file : inputs) {
        const auto input = contentsOf(file);
        try {
            target->run(input);
        } catch (const PropertyViolation& violation) {
            ADD_FAILURE() << file << ": " << violation.what();
        } catch (const std::exception& failure) {
            ADD_FAILURE() << file << ": unexpected " << typeid(failure).name() << ": " << failure.what();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplay, ::testing::ValuesIn(targetNames()),
                         [](const auto& parameter) { return parameter.param; });

TEST(FuzzTargets, FoldersAndTheBuildListNameOnlyKnownTargets) {
    const auto names = targetNames();
    std::set<std::string> known(names.begin(), names.end());
    std::set<std::string> listed;
    std::istringstream list(contentsOf(fuzzFolder / "targets.txt"));
    for (std::string line; std::getline(list, line);) {
        listed.insert(line);
    }
    EXPECT_EQ(listed, known) << "fuzz/targets.txt lists the targets of FuzzTargets.cpp";
    for (const char* kind : {"seeds", "regressions", "dictionaries"}) {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(fuzzFolder / kind, error)) {
            auto name = entry.path().stem().string();
            EXPECT_TRUE(known.contains(name)) << entry.path();
        }
    }
}

TEST(FuzzTargets, PartsAreCutAtTheSeparatorAndPadded) {
    using deruzev::fuzz::parts;
    EXPECT_EQ(parts("a\n====\nb\n====\nc", 2), (std::vector<std::string_view>{"a", "b\n====\nc"}));
    EXPECT_EQ(parts("a", 3), (std::vector<std::string_view>{"a", "", ""}));
}
