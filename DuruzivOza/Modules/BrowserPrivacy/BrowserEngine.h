#pragma once

#include <optional>
#include <string_view>

namespace duruzivoza {

// The engine family of a browser: it decides where each kind of data lives
// and how profiles are found.
enum class BrowserEngine { chromium, webKit, gecko };

constexpr std::string_view rawValue(BrowserEngine engine) {
    switch (engine) {
    case BrowserEngine::chromium:
        return "chromium";
    case BrowserEngine::webKit:
        return "webKit";
    case BrowserEngine::gecko:
        return "gecko";
    }
    return "chromium";
}

// The engine of a raw value; none for any other text.
constexpr std::optional<BrowserEngine> browserEngine(std::string_view raw) {
    for (auto engine : {BrowserEngine::chromium, BrowserEngine::webKit, BrowserEngine::gecko}) {
        if (rawValue(engine) == raw) {
            return engine;
        }
    }
    return std::nullopt;
}

} // namespace duruzivoza
