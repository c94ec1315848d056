// Redacts texts of 100,000 characters shaped to make a backtracking rule
// slow: one long word, a word with a secret's key name inside, runs of
// separators, dotted, e-mail-, scheme- and address-like runs, path roots and
// JSON escapes. Target: every shape
// in well under a second (the redaction grows with the text's length only).
// Exits 1 when a shape takes a second or more.
//
// One line per shape: shape= characters= seconds=

#include "ProblemReport/ReportRedaction.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

std::string repeated(const std::string& piece, std::size_t length) {
    std::string text;
    text.reserve(length + piece.size());
    while (text.size() < length) {
        text += piece;
    }
    text.resize(length);
    return text;
}

} // namespace

int main() {
    using Clock = std::chrono::steady_clock;
    constexpr std::size_t length = 100'000;
    const duruzivoza::ReportRedaction redaction("/home/benchuser", {"Bench Person", "Bench", "Person"}, "benchuser");

    const std::vector<std::pair<const char*, std::string>> shapes = {
        {"letters", repeated("a", length)},
        {"letters_and_digits", repeated("a1", length)},
        {"word_with_key_name", repeated("x", length / 2) + "token" + repeated("y", length / 2)},
        {"keys_without_values", repeated("password=", length)},
        {"colons", repeated(":", length)},
        {"blanks_before_separator", "token" + repeated(" ", length) + "="},
        {"dotted_run", repeated("a.", length)},
        {"mail_like_run", repeated("a", length) + "@" + repeated("b", length / 10)},
        {"scheme_like_run", repeated("a+", length) + "://x"},
        {"json_escapes", repeated("\\/\\u0041\\\\", length)},
        {"home_paths", repeated("/home/benchuser/Documents/x ", length)},
        {"bearer_words", repeated("Bearer ", length)},
        {"at_signs", repeated("a@", length)},
        {"home_marks", repeated("~/", length)},
        {"label_roots", repeated("/mnt/a ", length)},
        {"address_like", repeated("1.2.", length) + " " + repeated("a:", length / 2)},
        {"hex_run", repeated("0a", length)},
        {"escaped_u_prefixes", repeated("\\u", length)},
    };
    bool slow = false;
    for (const auto& [shape, text] : shapes) {
        const auto start = Clock::now();
        const auto redacted = redaction.apply(text);
        const std::chrono::duration<double> elapsed = Clock::now() - start;
        std::printf("shape=%s characters=%zu seconds=%.3f\n", shape, text.size(), elapsed.count());
        slow = slow || elapsed.count() >= 1.0 || redacted.empty();
    }
    return slow ? 1 : 0;
}
