#include "Modules/LargeAndDuplicate/DuplicateFinder.h"

#include "Platform/LiveCloneProbe.h"
#include "Support/FileDates.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <string>
#include <thread>
#include <unordered_map>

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

// Runs `read(position, buffer)` for every position below `count` on up to
// `threads` threads, each with one buffer of its own, into `readings`; stops
// taking work when `stop` fires.
void readAll(std::size_t count, std::vector<Reading>& readings, std::size_t threads, const std::stop_token& stop,
             const std::function<std::optional<Digest>(std::size_t, std::span<std::uint8_t>)>& read) {
    if (count == 0) {
        return;
    }
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        std::vector<std::uint8_t> buffer(ContentDigest::chunkBytes);
        while (!stop.stop_requested()) {
            const std::size_t position = next.fetch_add(1, std::memory_order_relaxed);
            if (position >= count) {
                return;
            }
            readings[position].digest = read(position, buffer);
            readings[position].made = true;
        }
    };
    const std::size_t helpers = std::min(std::max<std::size_t>(threads, 1), count) - 1;
    std::vector<std::jthread> workers;
    workers.reserve(helpers);
    for (std::size_t i = 0; i < helpers; ++i) {
        workers.emplace_back(work);
    }
    work();
}

// Runs `work(index)` for every index below `count` on up to `threads`
// threads, the calling one included.
void forEachIndex(std::size_t count, std::size_t threads, const std::function<void(std::size_t)>& work) {
    if (count == 0) {
        return;
    }
    std::atomic<std::size_t> next{0};
    auto run = [&] {
        for (std::size_t index = next.fetch_add(1, std::memory_order_relaxed); index < count;
             index = next.fetch_add(1, std::memory_order_relaxed)) {
            work(index);
        }
    };
    const std::size_t helpers = std::min(std::max<std::size_t>(threads, 1), count) - 1;
    std::vector<std::jthread> workers;
    workers.reserve(helpers);
    for (std::size_t i = 0; i < helpers; ++i) {
        workers.emplace_back(run);
    }
    run();
}

constexpr std::uint32_t noSlot = 0xFFFFFFFFu;

std::size_t componentCount(std::string_view path) {
    return static_cast<std::size_t>(std::count(path.begin(), path.end(), '/'));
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
        return left.url < right.url;
    });
    DuplicateSet set;
    set.logicalBytes = logicalBytes;
    set.members.reserve(files.size());
    for (auto& file : files) {
        DuplicateMember member;
        const fs::path url(file.url);
        member.clone = parts_.clones->read(url).identity();
        member.attributes = ExtendedAttributeSignature::of(url);
        member.modifiedAt = parts_.modificationDate(url);
        member.file = std::move(file);
        set.members.push_back(std::move(member));
    }
    return set;
}

DuplicateFinderResult DuplicateFinder::sets(const std::vector<ScannedFile>& files, std::stop_token stop,
                                            const Reporting& reporting) const {
    FileNameTable names;
    std::vector<FileRecord> records;
    records.reserve(files.size());
    for (const auto& file : files) {
        records.push_back(
            FileRecord{names.add(FileNameTable::none, file.url), 0, 0, file.logicalBytes, file.allocatedBytes});
    }
    return sets(names, records, std::move(stop), reporting);
}

DuplicateFinderResult DuplicateFinder::sets(const FileNameTable& names, const std::vector<FileRecord>& files,
                                            std::stop_token stop, const Reporting& reporting) const {
    DuplicateFinderResult result;
    if (files.size() >= noSlot) {
        return result;
    }
    // 1-2. Size groups, largest size first, files in input order: runs of
    // `order`. Only the runs of two or more files are kept, in `sampled`;
    // from here on a file is known by its position there.
    std::vector<std::uint32_t> order(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        order[i] = static_cast<std::uint32_t>(i);
    }
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t left, std::uint32_t right) {
        return files[left].logicalBytes > files[right].logicalBytes;
    });
    std::vector<std::uint32_t> sampled;
    // [begin, end) of each size group in `sampled`.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> groups;
    for (std::size_t begin = 0; begin < order.size();) {
        std::size_t end = begin + 1;
        while (end < order.size() && files[order[end]].logicalBytes == files[order[begin]].logicalBytes) {
            ++end;
        }
        if (end - begin >= 2) {
            const auto first = static_cast<std::uint32_t>(sampled.size());
            sampled.insert(sampled.end(), order.begin() + static_cast<std::ptrdiff_t>(begin),
                           order.begin() + static_cast<std::ptrdiff_t>(end));
            groups.emplace_back(first, static_cast<std::uint32_t>(sampled.size()));
        }
        begin = end;
    }
    std::vector<std::uint32_t>().swap(order);
    if (sampled.empty()) {
        return result;
    }

    auto pathOf = [&](std::size_t position, std::string& text) -> const std::string& {
        text.clear();
        names.appendPath(files[sampled[position]].name, text);
        return text;
    };

    // The sample digests of every file that shares its size.
    std::vector<Reading> samples(sampled.size());
    readAll(sampled.size(), samples, parts_.threads, stop, [&](std::size_t position, std::span<std::uint8_t>) {
        thread_local std::string path;
        return ContentDigest::sample(pathOf(position, path).c_str(), files[sampled[position]].logicalBytes);
    });

    // Which files need a full reading: those sharing a sample with another.
    // A file of at most 64 KiB was read whole for its sample already.
    std::vector<std::uint32_t> fullSlots(sampled.size(), noSlot);
    std::vector<std::uint32_t> toRead;
    for (const auto& [begin, end] : groups) {
        if (files[sampled[begin]].logicalBytes <= ContentDigest::sampleBytes) {
            continue;
        }
        std::unordered_map<Digest, std::size_t, DigestHash> counts;
        for (std::uint32_t position = begin; position < end; ++position) {
            if (samples[position].digest) {
                counts[*samples[position].digest] += 1;
            }
        }
        for (std::uint32_t position = begin; position < end; ++position) {
            if (samples[position].digest && counts[*samples[position].digest] >= 2) {
                fullSlots[position] = static_cast<std::uint32_t>(toRead.size());
                toRead.push_back(position);
            }
        }
    }
    std::vector<Reading> fulls(toRead.size());
    readAll(toRead.size(), fulls, parts_.threads, stop, [&](std::size_t slot, std::span<std::uint8_t> buffer) {
        thread_local std::string path;
        const std::uint32_t position = toRead[slot];
        return ContentDigest::full(pathOf(position, path).c_str(), files[sampled[position]].logicalBytes, buffer);
    });
    std::vector<std::uint32_t>().swap(toRead);

    // One digest stage over one group, as a single thread would run it:
    // progress before each file, the unreadable recorded, equal digests
    // gathered in order of first appearance. False when the readings end
    // because the finder was stopped.
    std::string reported;
    auto stage = [&](const std::vector<std::uint32_t>& group, const auto& readingOf,
                     std::vector<std::vector<std::uint32_t>>& equal) {
        std::unordered_map<Digest, std::size_t, DigestHash> slots;
        for (std::uint32_t position : group) {
            if (reporting) {
                reporting(pathOf(position, reported), static_cast<std::int64_t>(slots.size()));
            }
            const Reading& reading = readingOf(position);
            if (!reading.made) {
                return false;
            }
            if (!reading.digest) {
                result.unreadable.push_back(
                    UnreadablePath{fs::path(names.path(files[sampled[position]].name)), std::nullopt, std::nullopt});
                continue;
            }
            auto [slot, added] = slots.try_emplace(*reading.digest, equal.size());
            if (added) {
                equal.emplace_back();
            }
            equal[slot->second].push_back(position);
        }
        return true;
    };
    auto sampleOf = [&](std::uint32_t position) -> const Reading& { return samples[position]; };
    auto fullOf = [&](std::uint32_t position) -> const Reading& {
        return fullSlots[position] == noSlot ? samples[position] : fulls[fullSlots[position]];
    };

    // 3. The stages in their order. A group of equal files is kept as a run
    // of positions in `equalPositions` until every stage is done.
    struct EqualRun {
        std::uint32_t begin = 0;
        std::uint32_t end = 0;
        std::int64_t size = 0;
    };
    std::vector<EqualRun> equalRuns;
    std::vector<std::uint32_t> equalPositions;
    for (const auto& [begin, end] : groups) {
        const std::int64_t size = files[sampled[begin]].logicalBytes;
        std::vector<std::uint32_t> group(end - begin);
        for (std::uint32_t position = begin; position < end; ++position) {
            group[position - begin] = position;
        }
        std::vector<std::vector<std::uint32_t>> sampleGroups;
        if (!stage(group, sampleOf, sampleGroups)) {
            result.wasStopped = true;
            break;
        }
        bool stopped = false;
        for (const auto& sampleGroup : sampleGroups) {
            if (sampleGroup.size() < 2) {
                continue;
            }
            std::vector<std::vector<std::uint32_t>> fullGroups;
            if (!stage(sampleGroup, fullOf, fullGroups)) {
                stopped = true;
                break;
            }
            for (const auto& equal : fullGroups) {
                if (equal.size() < 2) {
                    continue;
                }
                const auto first = static_cast<std::uint32_t>(equalPositions.size());
                equalPositions.insert(equalPositions.end(), equal.begin(), equal.end());
                equalRuns.push_back(EqualRun{first, static_cast<std::uint32_t>(equalPositions.size()), size});
            }
        }
        if (stopped) {
            result.wasStopped = true;
            break;
        }
    }
    // The readings are done with: their room goes to the sets.
    std::vector<Reading>().swap(samples);
    std::vector<Reading>().swap(fulls);
    std::vector<std::uint32_t>().swap(fullSlots);

    // The sets, each member's clone identity, attributes and date read on the
    // worker threads; each set lands in its own place, so the order is that
    // of the stages.
    result.sets.resize(equalRuns.size());
    forEachIndex(equalRuns.size(), parts_.threads, [&](std::size_t index) {
        const EqualRun& run = equalRuns[index];
        std::vector<ScannedFile> members;
        members.reserve(run.end - run.begin);
        for (std::uint32_t at = run.begin; at < run.end; ++at) {
            const FileRecord& file = files[sampled[equalPositions[at]]];
            members.push_back(ScannedFile{names.path(file.name), file.logicalBytes, file.allocatedBytes});
        }
        result.sets[index] = set(std::move(members), run.size);
    });

    // 4. Most bytes held by extra copies first; then by first member's path.
    std::stable_sort(result.sets.begin(), result.sets.end(), [](const DuplicateSet& left, const DuplicateSet& right) {
        const auto leftBytes = left.extraCopyBytes();
        const auto rightBytes = right.extraCopyBytes();
        if (leftBytes != rightBytes) {
            return leftBytes > rightBytes;
        }
        return left.members.front().file.url < right.members.front().file.url;
    });
    return result;
}

} // namespace duruzivoza
