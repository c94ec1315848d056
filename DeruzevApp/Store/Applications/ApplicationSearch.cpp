#include "Store/Applications/ApplicationSearch.h"

#include "Support/CurrentLocale.h"

#include <unicode/coll.h>
#include <unicode/stsearch.h>
#include <unicode/tblcoll.h>
#include <unicode/unistr.h>

namespace deruzev {

namespace {

icu::UnicodeString unicode(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

// One collator per thread for the locale in use, at secondary strength:
// letters and accents decide, letter case does not.
icu::RuleBasedCollator* secondaryCollator() {
    thread_local std::unique_ptr<icu::RuleBasedCollator> collator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Collator> made(
            icu::Collator::createInstance(icu::Locale(duruzivoza::currentLocaleIdentifier().c_str()), status));
        auto* rules = dynamic_cast<icu::RuleBasedCollator*>(made.get());
        if (U_FAILURE(status) || rules == nullptr) {
            return std::unique_ptr<icu::RuleBasedCollator>();
        }
        made.release();
        rules->setStrength(icu::Collator::SECONDARY);
        return std::unique_ptr<icu::RuleBasedCollator>(rules);
    }();
    return collator.get();
}

} // namespace

struct ApplicationSearch::Search {
    icu::UnicodeString pattern;
    std::unique_ptr<icu::StringSearch> search;
};

ApplicationSearch::ApplicationSearch(std::string_view query) : query_(trimmed(query)) {
    if (query_.empty()) {
        return;
    }
    search_ = std::make_unique<Search>();
    search_->pattern = unicode(query_);
    if (auto* collator = secondaryCollator()) {
        UErrorCode status = U_ZERO_ERROR;
        // The text is set for each look-up; a placeholder starts it.
        auto search =
            std::make_unique<icu::StringSearch>(search_->pattern, icu::UnicodeString(u" "), collator, nullptr, status);
        if (U_SUCCESS(status)) {
            search_->search = std::move(search);
        }
    }
}

ApplicationSearch::~ApplicationSearch() = default;

std::string ApplicationSearch::trimmed(std::string_view query) {
    const auto first = query.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = query.find_last_not_of(" \t");
    return std::string(query.substr(first, last - first + 1));
}

bool ApplicationSearch::foundIn(std::string_view text) const {
    if (query_.empty()) {
        return true;
    }
    if (text.empty()) {
        return false;
    }
    if (!search_->search) {
        // Without a collator: the plain text, case counting.
        return text.find(query_) != std::string_view::npos;
    }
    UErrorCode status = U_ZERO_ERROR;
    const auto target = unicode(text);
    search_->search->setText(target, status);
    if (U_FAILURE(status)) {
        return false;
    }
    const int32_t at = search_->search->first(status);
    return U_SUCCESS(status) && at != USEARCH_DONE;
}

} // namespace deruzev
