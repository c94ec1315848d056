#include "Model/RemovalMethod.h"

namespace duruzivoza {

RemovalMethod::RemovalMethod(const RemovalMethod&) = default;
RemovalMethod::RemovalMethod(RemovalMethod&&) noexcept = default;
RemovalMethod& RemovalMethod::operator=(const RemovalMethod&) = default;
RemovalMethod& RemovalMethod::operator=(RemovalMethod&&) noexcept = default;
RemovalMethod::~RemovalMethod() = default;

bool operator==(const RemovalMethod& a, const RemovalMethod& b) { return a.value_ == b.value_; }

} // namespace duruzivoza
