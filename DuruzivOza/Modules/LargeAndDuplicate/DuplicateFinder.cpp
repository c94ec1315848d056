#include "Modules/LargeAndDuplicate/DuplicateFinder.h"

#include "Platform/LiveCloneProbe.h"
#include "Support/FileDates.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <map>
#include <thread>

namespace duruzivoza {
namespace fs = std::filesystem;

namespace {

using Digest = ContentDigest::Digest;

// One file's reading: not made (the walk was stopped first), failed, or a digest.
struct Reading {
    bool made = false;
    std::optional<Digest> digest;
};

struct DigestHash {
    std::size_t operator()(const Digest& digest) const noexcept {
        std::size_t value = 0;
        for (std::size_t i = 0; i < sizeof(value); ++i) {
            value = (value << 8) | digest[i];
        }
        return value;
    }
};

// Runs `read(index, buffer)` for every index on up to `threads` threads, each
// with one buffer of its own; stops taking work when `stop` fires.
void readAll(const std::vector<std::size_t>& indices, std::vector<Reading>& readings, std::size_t threads,
             const std::stop_token& stop,
             const std::function<std::optional<Digest>(std::size_t, std::span<std::uint8_t>)>& read) {
    if (indices.empty()) {
        return;
    }
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        std::vector<std::uint8_t> buffer(ContentDigest::chunkBytes);
        while (!stop.stop_requested()) {
            const std::size_t position = next.fetch_add(1, std::memory_order_relaxed);
            if (position >= indices.size()) {
                return;
            }
            const std::size_t index = indices[position];
            readings[index].digest = read(index, buffer);
            readings[index].made = true;
        }
    };
    const std::size_t helpers = std::min(std::max<std::size_t>(threads, 1), indices.size()) - 1;
    std::vector<std::jthread> workers;
    workers.reserve(helpers);
    for (std::size_t i = 0; i < helpers; ++i) {
        workers.emplace_back(work);
    }
    work();
}

std::size_t componentCount(const fs::path& path) {
    return static_cast<std::size_t>(std::count(path.native().begin(), path.native().end(), '/'));
}

} // namespace

std::optional<CloneIdentity> DuplicateSet::cloneFamily() const {
    if (members.empty() || !members.front().clone || members.front().clone->referenceCount < 2) {
        return std::nullopt;
    }
    const auto id = members.front().clone->id;
    for (const auto& member : members) {
        if (!member.clone || member.clone->referenceCount < 2 || member.clone->id != id) {
            return std::nullopt;
        }
    }
    return members.front().clone;
}

bool DuplicateSet::reachedWholeCloneFamily() const {
    auto family = cloneFamily();
    return family && members.size() >= family->referenceCount;
}

std::int64_t DuplicateSet::indicativeBytes() const {
    const bool clones = cloneFamily().has_value();
    std::int64_t sum = 0;
    for (std::size_t i = 1; i < members.size(); ++i) {
        const std::int64_t bytes = clones ? members[i].clone->privateBytes : members[i].file.allocatedBytes;
        sum = bytes > std::numeric_limits<std::int64_t>::max() - sum ? std::numeric_limits<std::int64_t>::max()
                                                                     : sum + std::max<std::int64_t>(bytes, 0);
    }
    return sum;
}

bool DuplicateSet::hasDifferingAttributes() const {
    return std::any_of(members.begin(), members.end(), [&](const DuplicateMember& member) {
        return member.attributes.digest != members.front().attributes.digest;
    });
}

bool DuplicateSet::hasResourceFork() const {
    return std::any_of(members.begin(), members.end(),
                       [](const DuplicateMember& member) { return member.attributes.hasResourceFork(); });
}

std::optional<ContentAddressedStore> DuplicateSet::contentAddressedStore() const {
    for (const auto& member : members) {
        if (auto store = ContentAddressedStores::owning(member.file.url)) {
            return store;
        }
    }
    return std::nullopt;
}

std::int64_t DuplicateSet::extraCopyBytes() const {
    const auto extra = static_cast<std::int64_t>(members.empty() ? 0 : members.size() - 1);
    if (extra > 0 && logicalBytes > std::numeric_limits<std::int64_t>::max() / extra) {
        return std::numeric_limits<std::int64_t>::max();
    }
    return logicalBytes * extra;
}

std::size_t DuplicateFinder::defaultThreads() {
    const unsigned cores = std::thread::hardware_concurrency();
    return std::clamp<std::size_t>(cores, 1, 4);
}

DuplicateFinder::DuplicateFinder() : DuplicateFinder(Parts{}) {}

DuplicateFinder::DuplicateFinder(Parts parts) : parts_(std::move(parts)) {
    if (!parts_.clones) {
        parts_.clones = LiveCloneProbe::shared();
    }
    if (!parts_.modificationDate) {
        parts_.modificationDate = &FileDates::modificationDate;
    }
}

DuplicateSet DuplicateFinder::set(std::vector<ScannedFile> files, std::int64_t logicalBytes) const {
    std::stable_sort(files.begin(), files.end(), [](const ScannedFile& left, const ScannedFile& right) {
        const auto leftDepth = componentCount(left.url);
        const auto rightDepth = componentCount(right.url);
        if (leftDepth != rightDepth) {
            return leftDepth < rightDepth;
        }
        return left.url.native() < right.url.native();
    });
    DuplicateSet set;
    set.logicalBytes = logicalBytes;
    for (auto& file : files) {
        DuplicateMember member;
        member.clone = parts_.clones->read(file.url).identity();
        member.attributes = ExtendedAttributeSignature::of(file.url);
        member.modifiedAt = parts_.modificationDate(file.url);
        member.file = std::move(file);
        set.members.push_back(std::move(member));
    }
    return set;
}

DuplicateFinderResult DuplicateFinder::sets(const std::vector<ScannedFile>& files, std::stop_token stop,
                                            const Reporting& reporting) const {
    DuplicateFinderResult result;
    // 1-2. Size groups, largest size first, files in input order.
    std::map<std::int64_t, std::vector<std::size_t>, std::greater<>> bySize;
    for (std::size_t i = 0; i < files.size(); ++i) {
        bySize[files[i].logicalBytes].push_back(i);
    }
    std::vector<std::size_t> sampled;
    for (const auto& [size, group] : bySize) {
        if (group.size() >= 2) {
            sampled.insert(sampled.end(), group.begin(), group.end());
        }
    }
    if (sampled.empty()) {
        return result;
    }

    // The sample digests of every file that shares its size.
    std::vector<Reading> samples(files.size());
    readAll(sampled, samples, parts_.threads, stop, [&](std::size_t index, std::span<std::uint8_t>) {
        return ContentDigest::sample(files[index].url, files[index].logicalBytes);
    });

    // One digest stage over one group, as a single thread would run it:
    // progress before each file, the unreadable recorded, equal digests
    // gathered in order of first appearance. False when the readings end
    // because the finder was stopped.
    auto stage = [&](const std::vector<std::size_t>& group, const std::vector<Reading>& readings,
                     std::vector<std::vector<std::size_t>>& groups) {
        std::unordered_map<Digest, std::size_t, DigestHash> slots;
        for (std::size_t index : group) {
            if (reporting) {
                reporting(files[index].url.native(), static_cast<std::int64_t>(slots.size()));
            }
            const Reading& reading = readings[index];
            if (!reading.made) {
                return false;
            }
            if (!reading.digest) {
                result.unreadable.push_back(UnreadablePath{files[index].url, std::nullopt, std::nullopt});
                continue;
            }
            auto [slot, added] = slots.try_emplace(*reading.digest, groups.size());
            if (added) {
                groups.emplace_back();
            }
            groups[slot->second].push_back(index);
        }
        return true;
    };

    // Which files need a full reading: those sharing a sample with another.
    // A file of at most 64 KiB was read whole for its sample already.
    std::vector<Reading> fulls(files.size());
    std::vector<std::size_t> toRead;
    for (const auto& [size, group] : bySize) {
        if (group.size() < 2) {
            continue;
        }
        std::unordered_map<Digest, std::size_t, DigestHash> counts;
        for (std::size_t index : group) {
            if (samples[index].digest) {
                counts[*samples[index].digest] += 1;
            }
        }
        for (std::size_t index : group) {
            if (!samples[index].digest || counts[*samples[index].digest] < 2) {
                continue;
            }
            if (size <= ContentDigest::sampleBytes) {
                fulls[index] = samples[index];
            } else {
                toRead.push_back(index);
            }
        }
    }
    readAll(toRead, fulls, parts_.threads, stop, [&](std::size_t index, std::span<std::uint8_t> buffer) {
        return ContentDigest::full(files[index].url, files[index].logicalBytes, buffer);
    });

    // 3. The stages in their order.
    for (const auto& [size, group] : bySize) {
        if (group.size() < 2) {
            continue;
        }
        std::vector<std::vector<std::size_t>> sampleGroups;
        if (!stage(group, samples, sampleGroups)) {
            result.wasStopped = true;
            break;
        }
        bool stopped = false;
        for (const auto& sampleGroup : sampleGroups) {
            if (sampleGroup.size() < 2) {
                continue;
            }
            std::vector<std::vector<std::size_t>> fullGroups;
            if (!stage(sampleGroup, fulls, fullGroups)) {
                stopped = true;
                break;
            }
            for (const auto& equal : fullGroups) {
                if (equal.size() < 2) {
                    continue;
                }
                std::vector<ScannedFile> members;
                for (std::size_t index : equal) {
                    members.push_back(files[index]);
                }
                result.sets.push_back(set(std::move(members), size));
            }
        }
        if (stopped) {
            result.wasStopped = true;
            break;
        }
    }

    // 4. Most bytes held by extra copies first; then by first member's path.
    std::stable_sort(result.sets.begin(), result.sets.end(), [](const DuplicateSet& left, const DuplicateSet& right) {
        const auto leftBytes = left.extraCopyBytes();
        const auto rightBytes = right.extraCopyBytes();
        if (leftBytes != rightBytes) {
            return leftBytes > rightBytes;
        }
        return left.members.front().file.url.native() < right.members.front().file.url.native();
    });
    return result;
}

} // namespace duruzivoza
