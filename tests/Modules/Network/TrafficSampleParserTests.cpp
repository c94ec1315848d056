#include "Modules/Network/OtherPlatform/TrafficSampleParser.h"

#include <gtest/gtest.h>

namespace duruzivoza {
namespace {

struct ParserCase {
    const char* name;
    std::vector<std::string> lines;
    std::vector<ProcessTraffic> expected;
};

class TrafficSampleParserTest : public testing::TestWithParam<ParserCase> {};

TEST_P(TrafficSampleParserTest, Parses) {
    EXPECT_EQ(TrafficSampleParser::parse(GetParam().lines), GetParam().expected);
}

const std::string header(TrafficSampleParser::header);

INSTANTIATE_TEST_SUITE_P(
    Cases, TrafficSampleParserTest,
    testing::Values(
        ParserCase{
            "TwoProcesses",
            {header, "alpha.412,1024,2048,", "tcp4 192.168.1.4:53000<->203.0.113.7:443,100,200,", "launchd.1,0,0,"},
            {{412, "alpha", 1024, 2048, {{53000, "203.0.113.7", 443, 100, 200}}}, {1, "launchd", 0, 0, {}}}},
        ParserCase{
            "IPv6WithZone",
            {"p.7,1,2,", "tcp6 fe80::1%en0.50000<->2001:db8::200e.443,5,6,", "tcp6 ::1.50001<->fe80::2%en0.8080,7,8,"},
            {{7, "p", 1, 2, {{50000, "2001:db8::200e", 443, 5, 6}, {50001, "fe80::2%en0", 8080, 7, 8}}}}},
        ParserCase{"AsteriskRemoteAndEmptyBytesSkipped",
                   {"p.7,1,2,", "tcp4 10.0.0.1:5<->*:*,1,1,", "tcp4 10.0.0.1:5<->*:80,1,1,",
                    "tcp4 10.0.0.1:5<->1.2.3.4:80,,1,", "tcp4 10.0.0.1:5<->1.2.3.4:80,1,x,"},
                   {{7, "p", 1, 2, {}}}},
        ParserCase{"EmptyProcessBytesAreZero", {"p.7,,,"}, {{7, "p", 0, 0, {}}}},
        ParserCase{"ReverseDNSName", {"com.example.agent.99,3,4,"}, {{99, "com.example.agent", 3, 4, {}}}},
        ParserCase{"SignedAndOutOfRangePids",
                   {"a.+5,0,0,", "b.-3,0,0,", "c.2147483648,0,0,", "d.,0,0,", "e.5x,0,0,", ".6,0,0,"},
                   {{5, "a", 0, 0, {}}, {-3, "b", 0, 0, {}}, {6, "", 0, 0, {}}}},
        ParserCase{"LineWithoutPointOrArrowSkipped", {"nothing,1,2,", "p.1,1,2,"}, {{1, "p", 1, 2, {}}}},
        ParserCase{"ConnectionsBeforeFirstProcessDropped",
                   {"tcp4 1.1.1.1:1<->2.2.2.2:2,1,1,", "p.1,0,0,", "tcp4 1.1.1.1:1<->2.2.2.2:3,4,5,"},
                   {{1, "p", 0, 0, {{1, "2.2.2.2", 3, 4, 5}}}}},
        ParserCase{"UnreadableLocalEndpointGivesPortZero",
                   {"p.1,0,0,", "tcp4 nowhere<->2.2.2.2:3,4,5,"},
                   {{1, "p", 0, 0, {{0, "2.2.2.2", 3, 4, 5}}}}},
        ParserCase{"PortOutOfRangeAndFewFieldsSkipped",
                   {"p.1,0,0,", "tcp4 1.1.1.1:1<->2.2.2.2:65536,4,5,", "tcp4 1.1.1.1:1<->2.2.2.2:1,4", "q.2,1"},
                   {{1, "p", 0, 0, {}}}},
        ParserCase{"UnreadableProcessLineKeepsCurrent",
                   {"p.1,0,0,", "broken.x,1,1,", "tcp4 1.1.1.1:1<->2.2.2.2:3,4,5,"},
                   {{1, "p", 0, 0, {{1, "2.2.2.2", 3, 4, 5}}}}},
        ParserCase{"Empty", {}, {}}),
    [](const testing::TestParamInfo<ParserCase>& parameter) { return std::string(parameter.param.name); });

} // namespace
} // namespace duruzivoza
