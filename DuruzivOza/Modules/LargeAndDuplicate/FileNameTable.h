#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace duruzivoza {

// The paths of a walk's files and folders, each stored once as the text that
// follows its folder's path ("/name"), in one arena. A path is rebuilt from
// its chain of folders when someone asks for it, so a list of a few hundred
// thousand files costs a few bytes of text and one 16-byte entry per file
// instead of a full path each.
class FileNameTable {
public:
    using Index = std::uint32_t;
    static constexpr Index none = 0xFFFFFFFFu;

    // A path below `parent`, `suffix` being what follows the parent's path
    // (`none` for a path given whole). Answers its index.
    Index add(Index parent, std::string_view suffix);

    // The full path of an entry.
    std::string path(Index index) const;
    // The same, appended to `text` (callers reuse one text per thread).
    void appendPath(Index index, std::string& text) const;

    // The entry an entry was added below (`none` for a path given whole).
    Index parent(Index index) const { return entries_[index].parent; }
    // The name an entry has inside its parent's folder, when its text is a
    // single name ("/name", or "name" below "/"); empty otherwise.
    std::string_view name(Index index) const;

    std::size_t size() const { return entries_.size(); }
    // Bytes held by the entries and the arena.
    std::size_t memoryBytes() const;

private:
    struct Entry {
        Index parent;
        std::uint32_t length;
        std::uint64_t offset;
    };

    std::vector<Entry> entries_;
    std::string text_;
};

} // namespace duruzivoza
