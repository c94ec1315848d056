#include "Store/Sessions/LastScan.h"

#include "Store/Settings/UserDefaults.h"
#include "Support/CleanerLog.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace deruzev {
namespace {

nlohmann::ordered_json estimate(const duruzivoza::EstimateTotal& total) {
    nlohmann::ordered_json object;
    object["bytes"] = total.bytes;
    object["isLowerBound"] = total.isLowerBound;
    return object;
}

} // namespace

std::string LastScan::json() const {
    const double seconds = static_cast<double>(finishedAt.time_since_epoch().count()) / 1e6 - referenceDateOffset;
    nlohmann::ordered_json object;
    object["finishedAt"] = seconds;
    object["safe"] = estimate(safe);
    object["waiting"] = estimate(waiting);
    object["cleanupFound"] = estimate(cleanupFound);
    return object.dump();
}

LastScan LastScan::fromJson(const std::string& text) {
    const auto object = nlohmann::json::parse(text);
    const auto& finished = object.at("finishedAt");
    if (!finished.is_number()) {
        throw nlohmann::json::type_error::create(302, "finishedAt is not a number", &finished);
    }
    LastScan record;
    const double micros = std::round((finished.get<double>() + referenceDateOffset) * 1e6);
    if (!std::isfinite(micros) || std::fabs(micros) > 9.2e18) {
        throw nlohmann::json::out_of_range::create(406, "finishedAt is out of range", &finished);
    }
    record.finishedAt = Date(std::chrono::microseconds(static_cast<std::int64_t>(micros)));
    record.safe = object.at("safe").get<duruzivoza::EstimateTotal>();
    record.waiting = object.at("waiting").get<duruzivoza::EstimateTotal>();
    record.cleanupFound = object.at("cleanupFound").get<duruzivoza::EstimateTotal>();
    return record;
}

std::optional<LastScan> LastScan::load(const UserDefaults& defaults) {
    auto stored = defaults.object(key);
    if (!stored || stored->typeId() != QMetaType::QString) {
        return std::nullopt;
    }
    try {
        return fromJson(stored->toString().toStdString());
    } catch (const std::exception& error) {
        duruzivoza::CleanerLog::app().error("last scan unreadable: %{public}s", {error.what()});
        return std::nullopt;
    }
}

void LastScan::save(UserDefaults& defaults) const {
    std::string text;
    try {
        text = json();
    } catch (const std::exception& error) {
        duruzivoza::CleanerLog::app().error("last scan not saved: %{public}s", {error.what()});
        return;
    }
    defaults.set(key, QString::fromStdString(text));
}

} // namespace deruzev
