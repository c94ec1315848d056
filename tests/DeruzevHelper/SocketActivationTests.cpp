#include "DeruzevHelper/SocketActivation.h"

#include <gtest/gtest.h>
#include <unistd.h>

using namespace deruzev::helper;

TEST(SocketActivation, TakesNoSocketMeantForAnotherProcessOrCount) {
    auto self = ::getpid();
    auto selfText = std::to_string(self);
    auto other = std::to_string(self + 1);
    auto trailing = selfText + "x";
    struct Case {
        const char* name;
        const char* pid;
        const char* count;
    };
    const std::vector<Case> cases = {
        {"nothing handed over", nullptr, nullptr},
        {"no count", selfText.c_str(), nullptr},
        {"another process's", other.c_str(), "1"},
        {"two sockets", selfText.c_str(), "2"},
        {"none", selfText.c_str(), "0"},
        {"not a number", selfText.c_str(), "one"},
        {"pid with trailing text", trailing.c_str(), "1"},
        {"empty pid", "", "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SocketActivation::listener(c.pid, c.count, self), std::nullopt);
    }
}
