#include "Model/RemovalCall.h"

namespace duruzivoza {

RemovalCall::RemovalCall(const RemovalCall&) = default;
RemovalCall::RemovalCall(RemovalCall&&) noexcept = default;
RemovalCall& RemovalCall::operator=(const RemovalCall&) = default;
RemovalCall& RemovalCall::operator=(RemovalCall&&) noexcept = default;
RemovalCall::~RemovalCall() = default;

bool operator==(const RemovalCall& a, const RemovalCall& b) { return a.value_ == b.value_; }

std::string RemovalCall::label() const {
    if (const auto* call = docker()) {
        return call->label;
    }
    return std::get<RemovalCommand>(value_).label();
}

} // namespace duruzivoza
