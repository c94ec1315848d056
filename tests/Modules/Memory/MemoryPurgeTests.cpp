#include "DeruzevHelperInterface/PrivilegedHelping.h"
#include "Modules/Memory/MemoryPurge.h"
#include "Modules/Memory/PrivilegedHelperError.h"
#include "Support/Localization.h"

#include <gtest/gtest.h>

#include <cerrno>

using namespace duruzivoza;

namespace {

MemorySnapshot withFree(std::int64_t freeBytes) {
    MemorySnapshot snapshot;
    snapshot.freeBytes = freeBytes;
    return snapshot;
}

} // namespace

TEST(MemoryPurge, FreedMemoryIsTheGrowthOfFreeMemory) {
    struct Case {
        std::int64_t before;
        std::int64_t after;
        std::int64_t freed;
        bool freedAnything;
    };
    for (auto c : std::vector<Case>{{1000, 5000, 4000, true}, {5000, 5000, 0, false}, {5000, 3000, -2000, false}}) {
        std::vector<std::int64_t> readings{c.before, c.after};
        std::size_t next = 0;
        auto result = MemoryPurge::run([] { return 0; }, [&] { return withFree(readings.at(next++)); });
        EXPECT_EQ(result.freedBytes, c.freed);
        EXPECT_EQ(result.freedAnything(), c.freedAnything);
        EXPECT_EQ(next, 2U);
    }
}

TEST(MemoryPurge, ARefusingHelperTakesOnlyOneReading) {
    for (std::int32_t status : {1, -1, EROFS}) {
        int readings = 0;
        try {
            MemoryPurge::run([status] { return status; },
                             [&] {
                                 ++readings;
                                 return withFree(1);
                             });
            ADD_FAILURE() << "no error";
        } catch (const MemoryPurgeError& error) {
            EXPECT_EQ(error, MemoryPurgeError::refused(status));
        }
        EXPECT_EQ(readings, 1);
    }
}

TEST(MemoryPurge, FailuresAreThrownUnchanged) {
    bool helperCalled = false;
    EXPECT_THROW(MemoryPurge::run(
                     [&] {
                         helperCalled = true;
                         return 0;
                     },
                     []() -> MemorySnapshot { throw MemorySnapshotError::hostStatisticsFailed(EACCES); }),
                 MemorySnapshotError);
    EXPECT_FALSE(helperCalled) << "a failing first reading never calls the helper";

    try {
        MemoryPurge::run([]() -> std::int32_t { throw PrivilegedHelperError::connection(ETIMEDOUT); },
                         [] { return withFree(1); });
        ADD_FAILURE() << "no error";
    } catch (const PrivilegedHelperError& error) {
        EXPECT_EQ(error, PrivilegedHelperError::connection(ETIMEDOUT));
    }
}

TEST(MemoryPurge, HelperAnswersEachReasonForNoPurgeIsSaidPlainly) {
    namespace wire = deruzev::PrivilegedHelping;
    struct Case {
        std::int32_t status;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {wire::notAuthorisedStatus,
         "Memory was not freed: the system allows this only in the active session at this computer's own screen. Try "
         "again from there, not over a remote connection or from a session in the background."},
        {wire::authorityUnavailableStatus,
         "Memory was not freed: the system's authorisation service (polkit) did not answer. Make sure the polkitd "
         "package is installed and running, then try again."},
        {wire::tooSoonStatus, "Memory was freed moments ago. Wait a few seconds before freeing it again."},
        // The purge's own failures keep their number.
        {EROFS, "The memory helper could not free memory (status " + std::to_string(EROFS) + ")."},
        {-1, "The memory helper could not free memory (status -1)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        EXPECT_EQ(MemoryPurgeError::refused(c.status).description(), c.expected);
    }
}
