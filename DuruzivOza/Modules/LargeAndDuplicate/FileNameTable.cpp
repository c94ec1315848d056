#include "Modules/LargeAndDuplicate/FileNameTable.h"

#include <limits>
#include <stdexcept>

namespace duruzivoza {

FileNameTable::Index FileNameTable::add(Index parent, std::string_view suffix) {
    if (entries_.size() >= none || suffix.size() > std::numeric_limits<std::uint32_t>::max()) {
        throw std::length_error("file name table full");
    }
    const auto index = static_cast<Index>(entries_.size());
    entries_.push_back(Entry{parent, static_cast<std::uint32_t>(suffix.size()), text_.size()});
    text_.append(suffix);
    return index;
}

std::string FileNameTable::path(Index index) const {
    std::string text;
    appendPath(index, text);
    return text;
}

void FileNameTable::appendPath(Index index, std::string& text) const {
    // Measure the chain first, then fill the text from its end.
    std::size_t length = 0;
    for (Index at = index; at != none; at = entries_[at].parent) {
        length += entries_[at].length;
    }
    const std::size_t start = text.size();
    text.resize(start + length);
    std::size_t end = start + length;
    for (Index at = index; at != none; at = entries_[at].parent) {
        const Entry& entry = entries_[at];
        end -= entry.length;
        text_.copy(text.data() + end, entry.length, entry.offset);
    }
}

std::string_view FileNameTable::name(Index index) const {
    const Entry& entry = entries_[index];
    if (entry.parent == none) {
        return {};
    }
    std::string_view text = std::string_view(text_).substr(entry.offset, entry.length);
    if (text.starts_with('/')) {
        text.remove_prefix(1);
    } else {
        // Only a folder whose path ends in a slash ("/") is followed by a
        // bare name.
        const Entry& folder = entries_[entry.parent];
        if (folder.length == 0 || text_[folder.offset + folder.length - 1] != '/') {
            return {};
        }
    }
    if (text.empty() || text == "." || text == ".." || text.find('/') != std::string_view::npos) {
        return {};
    }
    return text;
}

std::size_t FileNameTable::memoryBytes() const { return entries_.capacity() * sizeof(Entry) + text_.capacity(); }

} // namespace duruzivoza
