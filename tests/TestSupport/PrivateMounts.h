#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace duruzivoza::test {

// Mounting in tests, without ever leaving a mount on the machine: every mount
// is made in a child process inside its own private mount namespace, which
// ends (with all its mounts) when the child does, even when it crashes.
//
// Use inside EXPECT_EXIT with the "threadsafe" death-test style (the child is
// a fresh copy of the test program):
//
//   if (auto why = whyMountsCannotBeMade()) GTEST_SKIP() << *why;
//   GTEST_FLAG_SET(death_test_style, "threadsafe");
//   EXPECT_EXIT(inPrivateMounts([](const fs::path& folder) { ... }),
//               ::testing::ExitedWithCode(0), "");
//
// The scenario gets a fresh temporary folder to mount in; its test
// expectations are reported on standard error, and the child exits 1 when
// one failed.

// Why this machine cannot run mounting tests (not root, or no private mount
// namespace allowed); absent when it can.
std::optional<std::string> whyMountsCannotBeMade();

// Enters a private mount namespace, runs the scenario in a new temporary
// folder, detaches what it mounted there, and ends the process.
[[noreturn]] void inPrivateMounts(const std::function<void(const std::filesystem::path& folder)>& scenario);

// A bind mount of `source` at `target`, and a tmpfs at `target`; they
// throw std::system_error on failure.
void bindMount(const std::filesystem::path& source, const std::filesystem::path& target);
void mountTmpfs(const std::filesystem::path& target);

} // namespace duruzivoza::test
