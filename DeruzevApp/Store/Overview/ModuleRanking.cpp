#include "Store/Overview/ModuleRanking.h"

#include "Store/Sessions/ScanSession.h"
#include "Store/Sessions/StoreFigures.h"
#include "Store/Text/StoreTexts.h"

#include <algorithm>

namespace deruzev::ModuleRanking {

std::vector<Entry> ranked(const CleanerStore& store) {
    std::vector<Entry> entries;
    for (auto& module : store.scan().modules(AppTab::cleanup)) {
        const auto bytes = StoreFigures::estimatedBytes(std::vector<CleanerStore::Module>{module}).bytes;
        entries.push_back(Entry{std::move(module), bytes});
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.bytes > b.bytes; });
    if (entries.size() > cardCount) {
        entries.resize(cardCount);
    }
    return entries;
}

std::int64_t largest(const std::vector<Entry>& entries) {
    return entries.empty() ? 1 : std::max<std::int64_t>(1, entries.front().bytes);
}

std::string topGroups(const CleanerStore& store, const CleanerStore::Module& module) {
    auto groups = store.figures().groups(module);
    std::erase_if(groups, [](const CleanerStore::Group& group) { return group.totalBytes.bytes <= 0; });
    std::stable_sort(groups.begin(), groups.end(), [](const CleanerStore::Group& a, const CleanerStore::Group& b) {
        return a.totalBytes.bytes > b.totalBytes.bytes;
    });
    std::string text;
    for (std::size_t index = 0; index < groups.size() && index < 2; ++index) {
        if (index > 0) {
            text += " \u00B7 ";
        }
        text += groups[index].title + " " + formatted(groups[index].totalBytes);
    }
    return text;
}

std::vector<std::string> ids(const std::vector<Entry>& entries) {
    std::vector<std::string> list;
    for (const auto& entry : entries) {
        list.push_back(entry.module.id);
    }
    return list;
}

} // namespace deruzev::ModuleRanking
