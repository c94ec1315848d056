#pragma once

#include "Modules/Memory/MemoryPurge.h"

#include <string>
#include <utility>

namespace deruzev {

// The last memory purge as the screens show it.
class MemoryPurgeStatus {
public:
    enum class Kind { freed, failed, idle, working, needsApproval, unavailable };
    static MemoryPurgeStatus freed(duruzivoza::PurgeResult result) { return {Kind::freed, result, {}}; }
    static MemoryPurgeStatus failed(std::string description) { return {Kind::failed, {}, std::move(description)}; }
    static MemoryPurgeStatus idle() { return {Kind::idle, {}, {}}; }
    static MemoryPurgeStatus working() { return {Kind::working, {}, {}}; }
    static MemoryPurgeStatus needsApproval() { return {Kind::needsApproval, {}, {}}; }
    static MemoryPurgeStatus unavailable() { return {Kind::unavailable, {}, {}}; }

    Kind kind() const { return kind_; }
    // The payload of `freed`.
    const duruzivoza::PurgeResult& result() const { return result_; }
    // The payload of `failed`.
    const std::string& description() const { return description_; }
    friend bool operator==(const MemoryPurgeStatus&, const MemoryPurgeStatus&) = default;

private:
    MemoryPurgeStatus(Kind kind, duruzivoza::PurgeResult result, std::string description)
        : kind_(kind), result_(result), description_(std::move(description)) {}
    Kind kind_;
    duruzivoza::PurgeResult result_;
    std::string description_;
};

} // namespace deruzev
