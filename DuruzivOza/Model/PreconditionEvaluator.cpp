#include "Model/PreconditionEvaluator.h"

#include "Support/CleanerLog.h"
#include "Support/EngineError.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <type_traits>

namespace duruzivoza {

namespace {

// What a failed engine check names in the log: the volume or the image.
const std::string* engineSubject(const PreconditionCheck& check) {
    if (const auto* volume = std::get_if<PreconditionCheck::DockerVolumeUnattached>(&check.value())) {
        return &volume->name;
    }
    if (const auto* unused = std::get_if<PreconditionCheck::DockerImageUnused>(&check.value())) {
        return &unused->image;
    }
    if (const auto* references = std::get_if<PreconditionCheck::DockerImageReferences>(&check.value())) {
        return &references->image;
    }
    return nullptr;
}

std::vector<std::string> sorted(std::vector<std::string> texts) {
    std::sort(texts.begin(), texts.end());
    return texts;
}

// Absent when the reader is not wired or reads nothing.
template <typename Result, typename Reader, typename Argument>
Result read(const Reader& reader, const Argument& argument) {
    if (!reader) {
        return std::nullopt;
    }
    return reader(argument);
}

template <typename Reading>
bool unchangedDate(const PreconditionReaders& readers, const Reading& check) {
    auto now = read<std::optional<PreconditionCheck::Date>>(readers.modificationDate, check.url);
    // A date that cannot be read now cannot show the file unchanged.
    return now.has_value() && check.modifiedAt.has_value() && *now == *check.modifiedAt;
}

} // namespace

PreconditionEvaluator::PreconditionEvaluator(PreconditionReaders readers) : readers_(std::move(readers)) {}

bool PreconditionEvaluator::holds(const Precondition& precondition,
                                  const std::optional<std::filesystem::path>& subjectPath) const {
    return holds(precondition, subjectPath, nullptr, nullptr);
}

bool PreconditionEvaluator::holds(const Precondition& precondition,
                                  const std::optional<std::filesystem::path>& subjectPath,
                                  std::vector<std::string>* takenAlong,
                                  std::optional<PackageStanding>* standing) const {
    try {
        return checkHolds(precondition, subjectPath, takenAlong, standing);
    } catch (const std::exception&) {
        if (const auto* subject = engineSubject(precondition.check)) {
            CleanerLog::removal().error(precondition.check.kind() == PreconditionCheck::Kind::dockerVolumeUnattached
                                            ? "volume attachment check failed for %{private}s: %{private}s"
                                            : "image check failed for %{private}s: %{private}s",
                                        {*subject, describe(std::current_exception())});
        }
        return false;
    } catch (...) {
        return false;
    }
}

std::optional<Precondition> PreconditionEvaluator::firstUnheld(const std::vector<Precondition>& preconditions,
                                                               const std::optional<std::filesystem::path>& subjectPath,
                                                               std::vector<std::string>* takenAlong,
                                                               std::optional<PackageStanding>* standing) const {
    for (const auto& precondition : preconditions) {
        if (!holds(precondition, subjectPath, takenAlong, standing)) {
            return precondition;
        }
    }
    return std::nullopt;
}

bool PreconditionEvaluator::checkHolds(const Precondition& precondition,
                                       const std::optional<std::filesystem::path>& subjectPath,
                                       std::vector<std::string>* takenAlong,
                                       std::optional<PackageStanding>* standing) const {
    return std::visit(
        [&](const auto& check) -> bool {
            using Check = std::decay_t<decltype(check)>;
            if constexpr (std::is_same_v<Check, PreconditionCheck::UntouchedFor>) {
                if (!subjectPath || subjectPath->empty() || !readers_.now) {
                    return false;
                }
                std::optional<PreconditionCheck::Date> modified;
                if (readers_.newestModificationDate) {
                    auto now = readers_.now();
                    // Bounded so that the conversion cannot overflow; the age
                    // is still compared with the full figure below.
                    const double bounded = std::clamp(std::isnan(check.seconds) ? 0.0 : check.seconds, -1e9, 1e9);
                    auto recentAfter = now - std::chrono::duration_cast<PreconditionCheck::Date::duration>(
                                                 std::chrono::duration<double>(bounded));
                    modified = readers_.newestModificationDate(*subjectPath, recentAfter);
                } else {
                    modified = read<std::optional<PreconditionCheck::Date>>(readers_.modificationDate, *subjectPath);
                }
                if (!modified) {
                    return false;
                }
                std::chrono::duration<double> age = readers_.now() - *modified;
                return age.count() >= check.seconds;
            } else if constexpr (std::is_same_v<Check, PreconditionCheck::FileUnchanged>) {
                return unchangedDate(readers_, check);
            } else if constexpr (std::is_same_v<Check, PreconditionCheck::ContentUnchanged>) {
                if (!unchangedDate(readers_, check)) {
                    return false;
                }
                auto bytes = read<std::optional<std::int64_t>>(readers_.allocatedBytes, check.url);
                return bytes.has_value() && check.allocatedBytes.has_value() && *bytes == *check.allocatedBytes;
            } else if constexpr (std::is_same_v<Check, PreconditionCheck::NothingRunningUnder>) {
                auto running = read<std::optional<std::size_t>>(readers_.runningProgramsUnder, check.url);
                return running.has_value() && *running == 0;
            } else if constexpr (std::is_same_v<Check, PreconditionCheck::ApplicationNotRunning>) {
                auto running = read<std::optional<bool>>(readers_.applicationRunning, check.bundlePath);
                return running.has_value() && !*running;
            } else if constexpr (std::is_same_v<Check, PreconditionCheck::PackageNotRunning>) {
                auto running = read<std::optional<bool>>(readers_.packageRunning, check.package);
                return running.has_value() && !*running;
            } else if constexpr (std::is_same_v<Check, PreconditionCheck::DockerVolumeUnattached>) {
                if (!readers_.dockerVolumeAttached) {
                    return false;
                }
                return !readers_.dockerVolumeAttached(check.name);
            } else if constexpr (std::is_same_v<Check, PreconditionCheck::DockerImageUnused>) {
                if (!readers_.dockerImageUsed) {
                    return false;
                }
                return !readers_.dockerImageUsed(check.image);
            } else if constexpr (std::is_same_v<Check, PreconditionCheck::DockerImageReferences>) {
                if (!readers_.dockerImageReferences) {
                    return false;
                }
                // Exactly the names of the scan, also when that was none: a
                // name added since would go with the image.
                auto names = readers_.dockerImageReferences(check.image);
                return names && sorted(std::move(*names)) == sorted(check.references);
            } else if constexpr (std::is_same_v<Check, PreconditionCheck::PackageRemovedAlone>) {
                auto removed =
                    read<std::optional<std::vector<std::string>>>(readers_.packagesRemovedWith, check.package);
                if (!removed) {
                    return false;
                }
                std::vector<std::string> others;
                bool goes = false;
                for (const auto& name : *removed) {
                    if (name == check.package) {
                        goes = true;
                    } else {
                        others.push_back(name);
                    }
                }
                if (!others.empty()) {
                    if (takenAlong) {
                        *takenAlong = sorted(std::move(others));
                    }
                    return false;
                }
                // The package itself must still be the one that goes.
                return goes;
            } else if constexpr (std::is_same_v<Check, PreconditionCheck::PackageRemovable>) {
                auto now = read<std::optional<PackageStanding>>(readers_.packageStanding, check.package);
                if (!now) {
                    return false;
                }
                if (*now != PackageStanding::removable && standing) {
                    *standing = *now;
                }
                return *now == PackageStanding::removable;
            } else if constexpr (std::is_same_v<Check, PreconditionCheck::SameContentAs>) {
                if (!subjectPath || !readers_.sameContent) {
                    return false;
                }
                auto same = readers_.sameContent(*subjectPath, check.url);
                return same.has_value() && *same;
            } else if constexpr (std::is_same_v<Check, PreconditionCheck::ActivityNotAfter>) {
                auto activity = read<std::optional<PreconditionCheck::Date>>(readers_.projectActivity, check.url);
                return activity.has_value() && *activity <= check.date;
            } else {
                static_assert(std::is_same_v<Check, PreconditionCheck::StatedAtScanTime>);
                return precondition.isSatisfied;
            }
        },
        precondition.check.value());
}

bool PreconditionEvaluator::liesAtOrUnder(const std::filesystem::path& executable,
                                          const std::filesystem::path& folder) {
    if (executable.empty() || folder.empty()) {
        return false;
    }
    auto exe = executable.lexically_normal();
    auto root = folder.lexically_normal();
    auto exeIt = exe.begin();
    for (auto rootIt = root.begin(); rootIt != root.end(); ++rootIt) {
        // A trailing separator shows as a last, empty component.
        if (rootIt->empty() && std::next(rootIt) == root.end()) {
            break;
        }
        if (exeIt == exe.end() || *exeIt != *rootIt) {
            return false;
        }
        ++exeIt;
    }
    return true;
}

bool PreconditionEvaluator::runsFromBundle(const std::string& executablePath, const std::string& bundlePath) {
    std::string prefix = bundlePath + "/";
    return executablePath.size() >= prefix.size() && executablePath.compare(0, prefix.size(), prefix) == 0;
}

} // namespace duruzivoza
