#include "DeruzevHelperInterface/PrivilegedHelping.h"

#include <gtest/gtest.h>

#include <climits>

using namespace deruzev::PrivilegedHelping;

namespace {

std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int value : values) {
        out.push_back(static_cast<char>(value));
    }
    return out;
}

std::string header(std::uint32_t length) {
    return bytes({static_cast<int>(length >> 24), static_cast<int>((length >> 16) & 0xFF),
                  static_cast<int>((length >> 8) & 0xFF), static_cast<int>(length & 0xFF)});
}

} // namespace

TEST(PrivilegedHelping, TheRequestIsVersionOneAndTheCallName) {
    auto framed = encode(Request{protocolVersion, std::string(purgeMemoryCall)});
    ASSERT_TRUE(framed);
    EXPECT_EQ(*framed, header(23) + bytes({1, 21}) + "purgeMemoryWithReply:");
    auto found = nextFrame(*framed);
    ASSERT_TRUE(std::holds_alternative<Frame>(found));
    EXPECT_EQ(std::get<Frame>(found).consumed, framed->size());
    auto request = decodeRequest(std::get<Frame>(found).payload);
    ASSERT_TRUE(std::holds_alternative<Request>(request));
    EXPECT_EQ(std::get<Request>(request), (Request{1, "purgeMemoryWithReply:"}));
}

TEST(PrivilegedHelping, RepliesRoundTrip) {
    for (auto reply : {Reply::status(0), Reply::status(-1), Reply::status(EROFS), Reply::status(INT32_MIN),
                       Reply::status(INT32_MAX), Reply::error(WireError::malformed),
                       Reply::error(WireError::unsupportedVersion), Reply::error(WireError::unknownCall)}) {
        auto framed = encode(reply);
        EXPECT_EQ(framed.size(), headerBytes + 6);
        auto found = nextFrame(framed);
        ASSERT_TRUE(std::holds_alternative<Frame>(found));
        EXPECT_EQ(decodeReply(std::get<Frame>(found).payload), reply);
    }
    EXPECT_EQ(encode(Reply::status(-1)), header(6) + bytes({1, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(encode(Reply::error(WireError::unknownCall)), header(6) + bytes({1, 1, 0, 0, 0, 3}));
}

TEST(PrivilegedHelping, FramesAreFoundWhole) {
    EXPECT_TRUE(std::holds_alternative<NeedMore>(nextFrame("")));
    EXPECT_TRUE(std::holds_alternative<NeedMore>(nextFrame(bytes({0, 0, 0}))));
    EXPECT_TRUE(std::holds_alternative<NeedMore>(nextFrame(header(3) + "ab")));
    EXPECT_TRUE(std::holds_alternative<Oversized>(nextFrame(header(257))));
    EXPECT_TRUE(std::holds_alternative<Oversized>(nextFrame(header(0xFFFFFFFF) + "x")));
    auto atLimit = header(256) + std::string(256, 'x');
    ASSERT_TRUE(std::holds_alternative<Frame>(nextFrame(atLimit)));
    // A second frame behind the first is left for later.
    auto two = header(1) + "a" + header(1) + "b";
    auto first = std::get<Frame>(nextFrame(two));
    EXPECT_EQ(first.payload, "a");
    EXPECT_EQ(first.consumed, 5U);
    EXPECT_FALSE(frame(std::string(257, 'x')));
    EXPECT_FALSE(encode(Request{1, std::string(300, 'x')}));
}

TEST(PrivilegedHelping, MalformedRequestsGetTheirError) {
    const std::string call(purgeMemoryCall);
    struct Case {
        const char* name;
        std::string payload;
        WireError expected;
    };
    const std::vector<Case> cases = {
        {"empty", "", WireError::malformed},
        {"version only", bytes({1}), WireError::malformed},
        {"version 0", bytes({0, 21}) + call, WireError::unsupportedVersion},
        {"version 2", bytes({2, 21}) + call, WireError::unsupportedVersion},
        {"version 255 alone", bytes({255}), WireError::unsupportedVersion},
        {"name cut short", bytes({1, 21}) + call.substr(0, 10), WireError::malformed},
        {"trailing bytes", bytes({1, 21}) + call + "x", WireError::malformed},
        {"name length too large", bytes({1, 255}) + call, WireError::malformed},
        {"empty name", bytes({1, 0}), WireError::unknownCall},
        {"other call", bytes({1, 11}) + "purgeMemory", WireError::unknownCall},
        {"call in other case", bytes({1, 21}) + "PURGEMEMORYWITHREPLY:", WireError::unknownCall},
        {"name with a zero byte", bytes({1, 21}) + "purgeMemoryWithReply" + std::string(1, '\0'),
         WireError::unknownCall},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto decoded = decodeRequest(c.payload);
        ASSERT_TRUE(std::holds_alternative<WireError>(decoded));
        EXPECT_EQ(std::get<WireError>(decoded), c.expected);
    }
}

TEST(PrivilegedHelping, MalformedRepliesAreNotReplies) {
    EXPECT_FALSE(decodeReply(""));
    EXPECT_FALSE(decodeReply(bytes({1, 0, 0, 0, 0})));
    EXPECT_FALSE(decodeReply(bytes({1, 0, 0, 0, 0, 0, 0})));
    EXPECT_FALSE(decodeReply(bytes({1, 2, 0, 0, 0, 0})));
    // Another version is still read; the caller decides.
    EXPECT_EQ(decodeReply(bytes({9, 0, 0, 0, 0, 7}))->version, 9);
}
