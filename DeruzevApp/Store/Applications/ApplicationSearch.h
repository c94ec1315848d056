#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace deruzev {

// A search of application names and identifiers: the query is found inside a
// text in the order of the locale in use, letter case not counting, accents
// counting ("café" finds "Café", not "Cafe"). Made once per query and asked
// of each text; one thread only.
class ApplicationSearch {
public:
    // The query with spaces and tabs trimmed from both ends (line breaks stay).
    explicit ApplicationSearch(std::string_view query);
    ~ApplicationSearch();
    ApplicationSearch(const ApplicationSearch&) = delete;
    ApplicationSearch& operator=(const ApplicationSearch&) = delete;

    // Whether the trimmed query is empty: everything passes.
    bool isEmpty() const { return query_.empty(); }
    const std::string& query() const { return query_; }

    // Whether the trimmed query occurs in `text`; true for an empty query.
    bool foundIn(std::string_view text) const;

    static std::string trimmed(std::string_view query);

private:
    struct Search;
    std::string query_;
    std::unique_ptr<Search> search_;
};

} // namespace deruzev
