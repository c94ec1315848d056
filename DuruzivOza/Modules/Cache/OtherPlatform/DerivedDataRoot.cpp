#include "Modules/Cache/OtherPlatform/DerivedDataRoot.h"

#include "Support/Localization.h"

namespace duruzivoza {

std::string DerivedDataRoot::title() const {
    if (workspaceName) {
        return L("deriveddata.title.workspace", *workspaceName, label(source));
    }
    return L("deriveddata.title", label(source));
}

std::string DerivedDataRoot::label(Source source) {
    switch (source) {
    case Source::xcodeDefault:
        return "Xcode";
    case Source::xcodeCustomLocation:
        return L("deriveddata.source.custom");
    case Source::xcodeBuildMCP:
        return "XcodeBuildMCP";
    }
    return {};
}

std::string_view DerivedDataRoot::rawValue(Source source) {
    switch (source) {
    case Source::xcodeDefault:
        return "xcodeDefault";
    case Source::xcodeCustomLocation:
        return "xcodeCustomLocation";
    case Source::xcodeBuildMCP:
        return "xcodeBuildMCP";
    }
    return {};
}

std::optional<DerivedDataRoot::Source> DerivedDataRoot::sourceNamed(std::string_view rawValue) {
    for (auto candidate : {Source::xcodeDefault, Source::xcodeCustomLocation, Source::xcodeBuildMCP}) {
        if (DerivedDataRoot::rawValue(candidate) == rawValue) {
            return candidate;
        }
    }
    return std::nullopt;
}

} // namespace duruzivoza
