#include "Model/RemovalCall.h"

namespace duruzivoza {

std::string RemovalCall::label() const {
    if (const auto* call = docker()) {
        return call->label;
    }
    return std::get<RemovalCommand>(value_).label();
}

} // namespace duruzivoza
