#pragma once

#include <gtest/gtest.h>

#include <typeinfo>
#include <utility>

namespace duruzivoza::test {

// Runs `action` and fails the test unless it throws an `E`; the caught error
// then goes to `check`, which holds the test's expectations about it. Any
// other exception passes out (GoogleTest reports it).
template <typename E, typename Action, typename Check>
void expectThrows(Action&& action, Check&& check) {
    try {
        std::forward<Action>(action)();
    } catch (const E& error) {
        std::forward<Check>(check)(error);
        return;
    }
    ADD_FAILURE() << "expected an exception of type " << typeid(E).name() << ", none was thrown";
}

template <typename E, typename Action>
void expectThrows(Action&& action) {
    expectThrows<E>(std::forward<Action>(action), [](const E&) {});
}

} // namespace duruzivoza::test
