#include "Services/LinuxApplications/ApplicationBundle.h"

#include "Services/LinuxApplications/NameToken.h"

namespace duruzivoza {

std::vector<std::string> ApplicationBundle::identifiers() const {
    if (!bundleID) {
        return nestedIDs;
    }
    std::vector<std::string> all{*bundleID};
    for (const auto& nested : nestedIDs) {
        if (nested != *bundleID) {
            all.push_back(nested);
        }
    }
    return all;
}

std::optional<std::string> ApplicationBundle::vendorToken() const {
    if (!bundleID) {
        return std::nullopt;
    }
    const auto parts = identifierPieces(*bundleID);
    if (parts.size() < 2) {
        return std::nullopt;
    }
    return NameToken::normalise(parts[1]);
}

std::vector<std::string> ApplicationBundle::productTokens() const {
    const auto normalised = NameToken::normalise(name);
    if (normalised.empty()) {
        return {};
    }
    const auto vendor = vendorToken();
    // An empty vendor token splits nothing off: it would repeat the name.
    if (vendor && !vendor->empty() && *vendor != normalised && normalised.starts_with(*vendor)) {
        const auto vendorLength = NameToken::characters(*vendor).size();
        const auto all = NameToken::characters(normalised);
        std::string rest;
        for (std::size_t i = vendorLength; i < all.size(); ++i) {
            rest += all[i];
        }
        if (!rest.empty()) {
            return {normalised, rest};
        }
    }
    return {normalised};
}

bool ApplicationBundle::claims(std::string_view identifier) const {
    for (const auto& own : identifiers()) {
        if (identifier == own) {
            return true;
        }
        if (identifier.size() > own.size() && identifier.starts_with(own) && identifier[own.size()] == '.') {
            return true;
        }
    }
    return false;
}

bool ApplicationBundle::isUsableIdentifier(std::string_view identifier) {
    return !identifier.empty() && identifier != "." && identifier != ".." &&
           identifier.find('/') == std::string_view::npos && identifier.find('\0') == std::string_view::npos;
}

std::vector<std::string_view> ApplicationBundle::identifierPieces(std::string_view identifier) {
    std::vector<std::string_view> result;
    std::size_t start = 0;
    while (start <= identifier.size()) {
        auto dot = identifier.find('.', start);
        if (dot == std::string_view::npos) {
            dot = identifier.size();
        }
        if (dot > start) {
            result.push_back(identifier.substr(start, dot - start));
        }
        start = dot + 1;
    }
    return result;
}

} // namespace duruzivoza
