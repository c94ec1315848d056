#include "Access/CodeSignatureProbe.h"

#include "Platform/CodeSignatureValidity.h"

namespace duruzivoza::CodeSignatureProbe {

CodeSignatureStatus status(const std::filesystem::path& bundle, const ValidityReader& validity) {
    auto checked = validity ? validity(bundle) : CodeSignatureValidity::of(bundle);
    if (!checked) {
        return CodeSignatureStatus::undetermined;
    }
    if (*checked == 0) {
        return CodeSignatureStatus::signed_;
    }
    if (*checked == unsignedStatus) {
        return CodeSignatureStatus::unsigned_;
    }
    return CodeSignatureStatus::undetermined;
}

} // namespace duruzivoza::CodeSignatureProbe
