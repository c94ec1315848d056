#include "Model/CleanupItem.h"
#include "Model/EstimateTotal.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstddef>
#include <iterator>
#include <limits>
#include <list>
#include <ranges>
#include <vector>

using namespace duruzivoza;

namespace {

struct Figure {
    std::optional<std::int64_t> bytes;
    bool partial = false;

    std::optional<std::int64_t> displayedEstimateBytes() const { return bytes; }
    bool isPartialMeasurement() const { return partial; }
};

static_assert(EstimatedFigure<Figure>);
static_assert(EstimatedFigure<CleanupItem>);

// Figures that can be walked once only: each is handed out as it is reached.
class SinglePass {
public:
    explicit SinglePass(std::vector<Figure> figures) : figures_(std::move(figures)) {}

    struct Iterator {
        using value_type = Figure;
        using difference_type = std::ptrdiff_t;
        SinglePass* source = nullptr;
        Figure operator*() const { return source->figures_[source->next_]; }
        Iterator& operator++() {
            ++source->next_;
            return *this;
        }
        void operator++(int) { ++*this; }
        bool operator==(std::default_sentinel_t) const { return source->next_ >= source->figures_.size(); }
    };
    Iterator begin() { return Iterator{this}; }
    std::default_sentinel_t end() { return {}; }

private:
    std::vector<Figure> figures_;
    std::size_t next_ = 0;
};

static_assert(std::ranges::input_range<SinglePass> && !std::ranges::forward_range<SinglePass>);

} // namespace

TEST(EstimateTotal, SumsKnownFiguresAndMarksLowerBounds) {
    struct Case {
        const char* name;
        std::vector<Figure> figures;
        EstimateTotal expected;
    };
    const Case cases[] = {
        {"nothing", {}, EstimateTotal{0, false}},
        {"all known", {{5, false}, {7, false}}, EstimateTotal{12, false}},
        {"absent and partial", {{5, false}, {std::nullopt, false}, {7, true}}, EstimateTotal{12, true}},
        {"only absent", {{std::nullopt, false}, {std::nullopt, false}}, EstimateTotal{0, true}},
        {"one partial first", {{7, true}, {5, false}}, EstimateTotal{12, true}},
        {"absent last", {{5, false}, {std::nullopt, false}}, EstimateTotal{5, true}},
        {"beyond the 64-bit range",
         {{std::numeric_limits<std::int64_t>::max(), false}, {1, false}},
         EstimateTotal{std::numeric_limits<std::int64_t>::max(), false}},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(estimateTotal(testCase.figures), testCase.expected) << testCase.name;
    }
    EXPECT_EQ(EstimateTotal::zero(), (EstimateTotal{0, false}));
}

TEST(EstimateTotal, SumsCleanupItemsAndSinglePassSequences) {
    CleanupItem sized;
    sized.id = "a";
    sized.reclaimableBytes = 4096;
    CleanupItem partial;
    partial.id = "b";
    partial.reclaimableBytes = 100;
    partial.isPartialMeasurement = true;
    CleanupItem unsized;
    unsized.id = "c";
    EXPECT_EQ(estimateTotal(std::vector<CleanupItem>{sized, partial}), (EstimateTotal{4196, true}));
    EXPECT_EQ(estimateTotal(std::list<CleanupItem>{sized, unsized}), (EstimateTotal{4096, true}));

    SinglePass figures({{1, false}, {3, false}});
    EXPECT_EQ(estimateTotal(figures), (EstimateTotal{4, false}));
}

TEST(EstimateTotal, JSONRoundTrip) {
    EstimateTotal total{123456789012, true};
    auto json = nlohmann::json(total);
    EXPECT_EQ(json, nlohmann::json::parse(R"({"bytes":123456789012,"isLowerBound":true})"));
    EXPECT_EQ(json.get<EstimateTotal>(), total);
    EXPECT_EQ(nlohmann::json::parse(R"({"bytes":-5,"isLowerBound":false})").get<EstimateTotal>(),
              (EstimateTotal{-5, false}));
}

TEST(EstimateTotal, DecodingIsStrict) {
    const char* refused[] = {
        R"({"bytes":0})",
        R"({"isLowerBound":false})",
        R"({})",
        R"({"bytes":"0","isLowerBound":false})",
        R"({"bytes":1.5,"isLowerBound":false})",
        R"({"bytes":true,"isLowerBound":false})",
        R"({"bytes":null,"isLowerBound":false})",
        R"({"bytes":0,"isLowerBound":0})",
        R"({"bytes":0,"isLowerBound":"false"})",
        R"({"bytes":18446744073709551615,"isLowerBound":false})",
        R"([0,false])",
        R"(0)",
    };
    for (const char* text : refused) {
        EXPECT_THROW((void)nlohmann::json::parse(text).get<EstimateTotal>(), nlohmann::json::exception) << text;
    }
}
