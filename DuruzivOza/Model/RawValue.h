#pragma once

#include <optional>
#include <type_traits>

namespace duruzivoza {

// Enumerations that are stored or compared as text (or as an integer) carry an
// exact raw value. Each such enumeration declares, next to its type,
//   constexpr <raw type> rawValue(E);
//   constexpr std::array<E, N> allCases(std::type_identity<E>);
// and fromRawValue<E>(raw) then builds a case from its raw value: exact,
// case-sensitive match, nothing for any other value.

template <typename E>
constexpr auto allCases() {
    return allCases(std::type_identity<E>{});
}

template <typename E, typename Raw>
constexpr std::optional<E> fromRawValue(const Raw& raw) {
    for (E value : allCases<E>()) {
        if (rawValue(value) == raw) {
            return value;
        }
    }
    return std::nullopt;
}

} // namespace duruzivoza
