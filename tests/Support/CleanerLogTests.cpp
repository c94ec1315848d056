#include "Support/CleanerLog.h"
#include "Support/LogSink.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace duruzivoza;

namespace {

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

} // namespace

TEST(LoggerRender, PlaceholdersFollowThePrivacyNotation) {
    struct Case {
        const char* format;
        std::initializer_list<LogValue> arguments;
        const char* expected;
    };
    const Case cases[] = {
        {"key %{public}s", {"plan.title"}, "key plan.title"},
        {"path %{private}s", {"/home/u/secret"}, "path <private>"},
        {"unmarked text %s", {"/home/u/secret"}, "unmarked text <private>"},
        {"unmarked object %@", {"/home/u/secret"}, "unmarked object <private>"},
        {"count %d of %ld", {3, 4L}, "count 3 of 4"},
        {"private number %{private}d", {42}, "private number <private>"},
        // Every text-like conversion is private unless marked; a character code is a number.
        {"wide %S, pointer %p", {"/home/u/secret", "/home/u/other"}, "wide <private>, pointer <private>"},
        {"code %c", {65}, "code 65"},
        // D, U and O are skipped like length letters: the next conversion ends the placeholder.
        {"old spelling %Dd", {7}, "old spelling 7"},
        {"old spelling %D", {7}, "old spelling %D"},
        {"percent %% stays one", {}, "percent % stays one"},
        {"missing %{public}s", {}, "missing <missing>"},
        {"trailing %", {}, "trailing %"},
        {"name %{public}s",
         {"evil\n2026-01-01T00:00:00.000Z fault [app] forged"},
         "name evil\\n2026-01-01T00:00:00.000Z fault [app] forged"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Logger::render(c.format, c.arguments), c.expected) << c.format;
    }
}

TEST(CleanerLog, FourCategories) {
    EXPECT_EQ(CleanerLog::app().category(), "app");
    EXPECT_EQ(CleanerLog::measurement().category(), "measurement");
    EXPECT_EQ(CleanerLog::removal().category(), "removal");
    EXPECT_EQ(CleanerLog::memory().category(), "memory");
}

TEST(CleanerLog, PrivateArgumentsNeverReachTheFile) {
    test::TemporaryFolder folder;
    auto previous = LogSink::directory();
    LogSink::setDirectory(folder.path());
    test::LogCapture log;

    CleanerLog::removal().error("removal of %{private}s failed: %{public}s",
                                {"/home/someone/Secret Folder", "trash.refused"});

    auto seen = log.entries();
    LogSink::setDirectory(previous);
    std::string contents = readFile(folder / "deruzev.log");
    EXPECT_EQ(contents.find("Secret Folder"), std::string::npos);
    EXPECT_NE(contents.find("error [removal] removal of <private> failed: trash.refused"), std::string::npos);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].level, LogLevel::error);
}

TEST(CleanerLog, FileRotatesWhenItGrowsTooLarge) {
    test::TemporaryFolder folder;
    auto previous = LogSink::directory();
    LogSink::setDirectory(folder.path());
    std::string big(64 * 1024, 'x');
    for (std::size_t written = 0; written <= LogSink::rotationBytes; written += big.size()) {
        CleanerLog::app().info("%{public}s", {big});
    }
    LogSink::setDirectory(previous);
    EXPECT_TRUE(std::filesystem::exists(folder / "deruzev.log.1"));
    EXPECT_LE(std::filesystem::file_size(folder / "deruzev.log"), LogSink::rotationBytes);
}
