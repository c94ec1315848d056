#pragma once

#include <concepts>
#include <cstdint>

namespace duruzivoza {

// Anything that sits in the process tree: it has a pid and a parent pid.
// RunningProcess and ProcessIdentity are both nodes; the tree operations of
// ProcessList work over any of them.
template <typename Node>
concept ProcessNode = requires(const Node& node) {
    { node.pid } -> std::convertible_to<std::int32_t>;
    { node.parentPID } -> std::convertible_to<std::int32_t>;
};

} // namespace duruzivoza
