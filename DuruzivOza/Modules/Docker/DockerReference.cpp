/*
 * Splits an image reference by cutting the registry host from the front and the tag from the back;
 * what remains is the repository. "localhost:5000/team/app:1" gives host "localhost:5000",
 * repository "team/app" and tag "1".
 */
#include "Modules/Docker/DockerReference.h"

namespace duruzivoza {

DockerReference DockerReference::parse(std::string_view text) {
    DockerReference reference;
    reference.text = std::string(text);
    std::string_view rest = text;

    if (auto slash = rest.find('/'); slash != std::string_view::npos) {
        std::string_view first = rest.substr(0, slash);
        // Without a dot, a colon or "localhost", the first component belongs to the repository, as
        // in "team/app".
        if (first.find('.') != std::string_view::npos || first.find(':') != std::string_view::npos ||
            first == "localhost") {
            reference.registryHost = std::string(first);
            rest.remove_prefix(slash + 1);
        }
    }
    if (auto colon = rest.rfind(':'); colon != std::string_view::npos) {
        std::string_view after = rest.substr(colon + 1);
        // A slash after the last colon means that colon does not start a tag.
        if (after.find('/') == std::string_view::npos) {
            reference.tag = std::string(after);
            rest = rest.substr(0, colon);
        }
    }
    reference.repository = std::string(rest);
    return reference;
}

std::string DockerReference::shortName() const {
    std::string_view rest = repository;
    while (!rest.empty()) {
        auto slash = rest.rfind('/');
        std::string_view component = slash == std::string_view::npos ? rest : rest.substr(slash + 1);
        if (!component.empty()) {
            return std::string(component);
        }
        // Drops an empty last component, so "team/app/" still gives "app".
        rest = rest.substr(0, slash);
    }
    return repository;
}

} // namespace duruzivoza
