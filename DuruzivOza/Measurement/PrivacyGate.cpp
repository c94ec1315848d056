#include "Measurement/PrivacyGate.h"

#include "Platform/UserFolders.h"

namespace duruzivoza {

PrivacyGate::PrivacyGate(const std::filesystem::path& home) : folders_(home) {}

const PrivacyGate& PrivacyGate::live() {
    static const PrivacyGate gate(UserFolders::home());
    return gate;
}

bool PrivacyGate::isGated(PathSpellingsView spellings) const { return folders_.contains(spellings); }

bool PrivacyGate::isGated(const std::filesystem::path& path) const {
    auto spellings = PathSpellings::of(path);
    return isGated(PathSpellingsView(spellings));
}

bool PrivacyGate::isWithin(PathSpellingsView entry, PathSpellingsView root) {
    for (auto spelling : {entry.standardized, entry.resolved}) {
        if (!PathText::liesIn(spelling, root.standardized) && !PathText::liesIn(spelling, root.resolved)) {
            return false;
        }
    }
    return true;
}

bool PrivacyGate::mayDescend(PathSpellingsView entry, PathSpellingsView root, bool rootIsGated) const {
    if (!isGated(entry)) {
        return true;
    }
    if (!rootIsGated) {
        return false;
    }
    return isWithin(entry, root);
}

bool PrivacyGate::mayDescend(PathSpellingsView entry, PathSpellingsView root) const {
    if (!isGated(entry)) {
        return true;
    }
    return isGated(root) && isWithin(entry, root);
}

bool PrivacyGate::mayDescend(const std::filesystem::path& entry, const std::filesystem::path& root) const {
    auto entrySpellings = PathSpellings::of(entry);
    if (!isGated(PathSpellingsView(entrySpellings))) {
        return true;
    }
    auto rootSpellings = PathSpellings::of(root);
    return isGated(PathSpellingsView(rootSpellings)) && isWithin(entrySpellings, rootSpellings);
}

} // namespace duruzivoza
