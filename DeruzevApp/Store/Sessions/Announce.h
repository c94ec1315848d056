#pragma once

#include <type_traits>
#include <utility>

namespace deruzev {

// Sets a session's field and emits its change signal, unless the new value
// equals the old one.
template <typename Owner, typename T>
void announce(Owner& owner, T& field, std::type_identity_t<T> value, void (Owner::*changed)()) {
    if (field == value) {
        field = std::move(value);
        return;
    }
    field = std::move(value);
    (owner.*changed)();
}

} // namespace deruzev
