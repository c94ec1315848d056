#include "Modules/LargeAndDuplicate/DuplicateFinder.h"

#include "Platform/LiveCloneProbe.h"
#include "Platform/UniqueDescriptor.h"
#include "Support/FileDates.h"

#include <fcntl.h>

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

// How a thread reaches one file: `directory` is the open folder and `name`
// the file's name in it, or AT_FDCWD and the whole path.
using ReadFile = std::function<std::optional<Digest>(std::size_t slot, int directory, const char* name,
                                                     std::span<std::uint8_t> buffer)>;

// A thread takes at most this many files of one folder at a time, so a large
// folder is shared out too.
constexpr std::size_t filesPerTurn = 64;

// Reads every slot below `count` (the file `nameOf(slot)` of `names`) into
// `readings` on up to `threads` threads, each with one buffer of its own;
// stops taking work when `stop` fires. The files of one folder are read
// together, relative to the folder opened once (without following a link:
// a folder replaced by a link since the walk reads nothing); a file whose
// entry is not a bare name in its folder is opened by its whole path.
void readAll(std::size_t count, const FileNameTable& names,
             const std::function<FileNameTable::Index(std::size_t)>& nameOf, std::vector<Reading>& readings,
             std::size_t threads, const std::stop_token& stop, const ReadFile& read) {
    if (count == 0) {
        return;
    }
    // The folder of each slot (`none`: read by its whole path), the slots
    // sorted by it, and the turns: runs of one folder, at most
    // `filesPerTurn` long.
    std::vector<FileNameTable::Index> folders(count);
    std::vector<std::uint32_t> order(count);
    for (std::size_t slot = 0; slot < count; ++slot) {
        const FileNameTable::Index name = nameOf(slot);
        folders[slot] = names.name(name).empty() ? FileNameTable::none : names.parent(name);
        order[slot] = static_cast<std::uint32_t>(slot);
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint32_t left, std::uint32_t right) { return folders[left] < folders[right]; });
    std::vector<std::uint32_t> turns;
    for (std::size_t at = 0; at < count; ++at) {
        if (at == 0 || folders[order[at]] != folders[order[at - 1]] || at - turns.back() >= filesPerTurn) {
            turns.push_back(static_cast<std::uint32_t>(at));
        }
    }
    turns.push_back(static_cast<std::uint32_t>(count));

    std::atomic<std::size_t> next{0};
    auto work = [&] {
        std::vector<std::uint8_t> buffer(ContentDigest::chunkBytes);
        std::string text;
        for (std::size_t turn = next.fetch_add(1, std::memory_order_relaxed); turn + 1 < turns.size();
             turn = next.fetch_add(1, std::memory_order_relaxed)) {
            const FileNameTable::Index folder = folders[order[turns[turn]]];
            UniqueDescriptor directory;
            bool reachable = true;
            if (folder != FileNameTable::none) {
                text.clear();
                names.appendPath(folder, text);
                directory.reset(
                    ::open(text.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
                reachable = directory.isOpen();
            }
            for (std::uint32_t at = turns[turn]; at < turns[turn + 1]; ++at) {
                if (stop.stop_requested()) {
                    return;
                }
                const std::uint32_t slot = order[at];
                const FileNameTable::Index name = nameOf(slot);
                if (!reachable) {
                    readings[slot].digest = std::nullopt;
                } else if (folder == FileNameTable::none) {
                    text.clear();
                    names.appendPath(name, text);
                    readings[slot].digest = read(slot, AT_FDCWD, text.c_str(), buffer);
                } else {
                    text.assign(names.name(name));
                    readings[slot].digest = read(slot, directory.get(), text.c_str(), buffer);
                }
                readings[slot].made = true;
            }
        }
    };
    const std::size_t helpers = std::min(std::max<std::size_t>(threads, 1), turns.size() - 1) - 1;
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

// Where most files are copies the members hold most of the search's memory.
static_assert(sizeof(DuplicateMember) <= 64, "a duplicate member stays small");

DuplicateMember::DuplicateMember(FileNameTable::Index name, std::int64_t allocatedBytes,
                                 std::optional<CloneIdentity> clone, const ExtendedAttributeSignature& attributes,
                                 std::optional<TimePoint> modifiedAt)
    : allocatedBytes_(allocatedBytes), name_(name) {
    if (clone) {
        hasClone_ = true;
        cloneID_ = clone->id;
        cloneReferences_ = clone->referenceCount;
        clonePrivateBytes_ = clone->privateBytes;
    }
    if (modifiedAt) {
        hasModifiedAt_ = true;
        modifiedAt_ = modifiedAt->time_since_epoch().count();
    }
    if (attributes != ExtendedAttributeSignature::none()) {
        attributes_ = std::make_shared<const ExtendedAttributeSignature>(attributes);
    }
}

std::optional<CloneIdentity> DuplicateMember::clone() const {
    if (!hasClone_) {
        return std::nullopt;
    }
    return CloneIdentity{cloneID_, cloneReferences_, clonePrivateBytes_};
}

const ExtendedAttributeSignature& DuplicateMember::attributes() const {
    return attributes_ ? *attributes_ : ExtendedAttributeSignature::none();
}

std::optional<DuplicateMember::TimePoint> DuplicateMember::modifiedAt() const {
    if (!hasModifiedAt_) {
        return std::nullopt;
    }
    return TimePoint(TimePoint::duration(modifiedAt_));
}

std::string DuplicateSet::path(const DuplicateMember& member) const {
    return names ? names->path(member.name()) : std::string();
}

ScannedFile DuplicateSet::file(const DuplicateMember& member) const {
    return ScannedFile{path(member), logicalBytes, member.allocatedBytes()};
}

std::optional<CloneIdentity> DuplicateSet::cloneFamily() const {
    if (members.empty()) {
        return std::nullopt;
    }
    const auto first = members.front().clone();
    if (!first || first->referenceCount < 2) {
        return std::nullopt;
    }
    for (const auto& member : members) {
        const auto clone = member.clone();
        if (!clone || clone->referenceCount < 2 || clone->id != first->id) {
            return std::nullopt;
        }
    }
    return first;
}

bool DuplicateSet::reachedWholeCloneFamily() const {
    auto family = cloneFamily();
    return family && members.size() >= family->referenceCount;
}

std::int64_t DuplicateSet::indicativeBytes() const {
    const bool clones = cloneFamily().has_value();
    std::int64_t sum = 0;
    for (std::size_t i = 1; i < members.size(); ++i) {
        const std::int64_t bytes = clones ? members[i].clone()->privateBytes : members[i].allocatedBytes();
        sum = bytes > std::numeric_limits<std::int64_t>::max() - sum ? std::numeric_limits<std::int64_t>::max()
                                                                     : sum + std::max<std::int64_t>(bytes, 0);
    }
    return sum;
}

bool DuplicateSet::hasDifferingAttributes() const {
    return std::any_of(members.begin(), members.end(), [&](const DuplicateMember& member) {
        return member.attributes().digest != members.front().attributes().digest;
    });
}

std::optional<ContentAddressedStore> DuplicateSet::contentAddressedStore() const {
    for (const auto& member : members) {
        if (auto store = ContentAddressedStores::owning(path(member))) {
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
    auto names = std::make_shared<FileNameTable>();
    std::vector<Found> found;
    found.reserve(files.size());
    for (const auto& file : files) {
        found.push_back(Found{names->add(FileNameTable::none, file.url), file.allocatedBytes});
    }
    return set(std::move(names), std::move(found), logicalBytes);
}

DuplicateSet DuplicateFinder::set(std::shared_ptr<const FileNameTable> names, std::vector<Found> files,
                                  std::int64_t logicalBytes) const {
    // The paths are built for the order and the readings, and dropped again.
    struct Named {
        std::string path;
        std::size_t depth;
        Found file;
    };
    std::vector<Named> named;
    named.reserve(files.size());
    for (const auto& file : files) {
        std::string path = names->path(file.name);
        const std::size_t depth = componentCount(path);
        named.push_back(Named{std::move(path), depth, file});
    }
    std::stable_sort(named.begin(), named.end(), [](const Named& left, const Named& right) {
        if (left.depth != right.depth) {
            return left.depth < right.depth;
        }
        return left.path < right.path;
    });
    DuplicateSet set;
    set.logicalBytes = logicalBytes;
    set.members.reserve(named.size());
    for (const auto& entry : named) {
        const fs::path url(entry.path);
        set.members.emplace_back(entry.file.name, entry.file.allocatedBytes, parts_.clones->read(url).identity(),
                                 ExtendedAttributeSignature::of(url), parts_.modificationDate(url));
    }
    set.names = std::move(names);
    return set;
}

DuplicateFinderResult DuplicateFinder::sets(const std::vector<ScannedFile>& files, std::stop_token stop,
                                            const Reporting& reporting) const {
    auto names = std::make_shared<FileNameTable>();
    std::vector<FileRecord> records;
    records.reserve(files.size());
    for (const auto& file : files) {
        records.push_back(
            FileRecord{names->add(FileNameTable::none, file.url), 0, 0, file.logicalBytes, file.allocatedBytes});
    }
    return sets(std::move(names), records, std::move(stop), reporting);
}

DuplicateFinderResult DuplicateFinder::sets(std::shared_ptr<const FileNameTable> table,
                                            const std::vector<FileRecord>& files, std::stop_token stop,
                                            const Reporting& reporting) const {
    DuplicateFinderResult result;
    if (!table || files.size() >= noSlot) {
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

    const FileNameTable& names = *table;
    auto pathOf = [&](std::size_t position, std::string& text) -> const std::string& {
        text.clear();
        names.appendPath(files[sampled[position]].name, text);
        return text;
    };

    // The sample digests of every file that shares its size.
    std::vector<Reading> samples(sampled.size());
    readAll(
        sampled.size(), names, [&](std::size_t position) { return files[sampled[position]].name; }, samples,
        parts_.threads, stop,
        [&](std::size_t position, int directory, const char* name, std::span<std::uint8_t>) {
            return ContentDigest::sample(directory, name, files[sampled[position]].logicalBytes);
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
    readAll(
        toRead.size(), names, [&](std::size_t slot) { return files[sampled[toRead[slot]]].name; }, fulls,
        parts_.threads, stop,
        [&](std::size_t slot, int directory, const char* name, std::span<std::uint8_t> buffer) {
            return ContentDigest::full(directory, name, files[sampled[toRead[slot]]].logicalBytes, buffer);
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
        std::vector<Found> members;
        members.reserve(run.end - run.begin);
        for (std::uint32_t at = run.begin; at < run.end; ++at) {
            const FileRecord& file = files[sampled[equalPositions[at]]];
            members.push_back(Found{file.name, file.allocatedBytes});
        }
        result.sets[index] = set(table, std::move(members), run.size);
    });

    // 4. Most bytes held by extra copies first; then by first member's path
    // (each built once for the sort).
    std::vector<std::pair<std::int64_t, std::string>> keys;
    keys.reserve(result.sets.size());
    for (const auto& set : result.sets) {
        keys.emplace_back(set.extraCopyBytes(), set.path(set.members.front()));
    }
    std::vector<std::uint32_t> byKey(result.sets.size());
    for (std::size_t i = 0; i < byKey.size(); ++i) {
        byKey[i] = static_cast<std::uint32_t>(i);
    }
    std::stable_sort(byKey.begin(), byKey.end(), [&](std::uint32_t left, std::uint32_t right) {
        if (keys[left].first != keys[right].first) {
            return keys[left].first > keys[right].first;
        }
        return keys[left].second < keys[right].second;
    });
    std::vector<std::pair<std::int64_t, std::string>>().swap(keys);
    std::vector<DuplicateSet> sorted;
    sorted.reserve(result.sets.size());
    for (std::uint32_t index : byKey) {
        sorted.push_back(std::move(result.sets[index]));
    }
    result.sets = std::move(sorted);
    return result;
}

} // namespace duruzivoza
