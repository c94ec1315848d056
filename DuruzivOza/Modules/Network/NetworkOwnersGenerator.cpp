/*
 * Turns two CSV lists of address ranges into the binary owner table and, as a separate step,
 * compresses bytes as raw DEFLATE. Each line is split by csvFields, its addresses become numbers
 * in addressOf, and its organisation is exchanged for an index in one Registrations object that
 * both address families share. rangesOf then sorts, trims and fills the rows until each range ends
 * right before the next one begins, which is what lets the table store starts alone. buildTable
 * writes the result but does not call deflateRaw.
 */
#include "Modules/Network/NetworkOwnersGenerator.h"

#include <zlib.h>

#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <charconv>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

namespace duruzivoza::NetworkOwnersGenerator {
namespace {

// 128 bits hold an IPv6 address whole, and IPv4 values are widened to it so that rangesOf serves
// both families.
__extension__ typedef unsigned __int128 Address;
constexpr std::uint32_t noOwner = 0xFFFFFFFF;

// Both ends are inclusive. The owner is a position in Registrations::list(), or noOwner for a gap.
struct Row {
    Address first = 0;
    Address last = 0;
    std::uint32_t owner = 0;
};

// The fields of one CSV record; quoted fields may hold commas and doubled quotes.
std::optional<std::vector<std::string>> csvFields(std::string_view line) {
    std::vector<std::string> fields;
    std::string field;
    std::size_t index = 0;
    while (true) {
        field.clear();
        if (index < line.size() && line[index] == '"') {
            ++index;
            while (true) {
                if (index >= line.size()) {
                    // The closing quote is missing. A quoted field cannot continue on the next
                    // line, because rowsOf cuts the text at newlines first.
                    return std::nullopt;
                }
                if (line[index] == '"') {
                    if (index + 1 < line.size() && line[index + 1] == '"') {
                        field.push_back('"');
                        index += 2;
                        continue;
                    }
                    ++index;
                    break;
                }
                field.push_back(line[index++]);
            }
            if (index < line.size() && line[index] != ',') {
                return std::nullopt;
            }
        } else {
            auto comma = line.find(',', index);
            auto end = comma == std::string_view::npos ? line.size() : comma;
            field.assign(line.substr(index, end - index));
            index = end;
        }
        fields.push_back(field);
        if (index >= line.size()) {
            return fields;
        }
        // After a trailing comma the loop runs once more with index at the end and adds an empty
        // field, so "a,b," gives three fields.
        ++index; // the comma
    }
}

std::optional<Address> addressOf(const std::string& text, bool isIPv6) {
    if (isIPv6) {
        unsigned char bytes[16];
        if (::inet_pton(AF_INET6, text.c_str(), bytes) != 1) {
            return std::nullopt;
        }
        // inet_pton delivers the most significant byte first, so shifting each byte in from the
        // right keeps numeric order equal to address order, which the sorting relies on.
        Address value = 0;
        for (auto byte : bytes) {
            value = value << 8 | byte;
        }
        return value;
    }
    unsigned char bytes[4];
    if (::inet_pton(AF_INET, text.c_str(), bytes) != 1) {
        return std::nullopt;
    }
    return static_cast<Address>(static_cast<std::uint32_t>(bytes[0]) << 24 |
                                static_cast<std::uint32_t>(bytes[1]) << 16 | static_cast<std::uint32_t>(bytes[2]) << 8 |
                                bytes[3]);
}

class Registrations {
public:
    // Returns the position of this registration in list_, adding it on first sight. The key is the
    // number together with the finished name, so one AS number with two organisation names gets
    // two entries. Entries are never moved or removed, because rows already hold their positions.
    std::uint32_t index(std::uint32_t asn, const std::string& organisation) {
        std::string name = "AS" + std::to_string(asn);
        if (!organisation.empty()) {
            name += " " + organisation;
        }
        if (name.size() > 0xFFFF) {
            // Cut at a character boundary within the 16-bit length.
            std::size_t cut = 0xFFFF;
            // name[cut] is the first byte to be dropped. While it is a UTF-8 continuation byte
            // (10xxxxxx) the cut would split a character, so it moves back to that character's
            // lead byte.
            while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) {
                --cut;
            }
            name.resize(cut);
        }
        auto [found, inserted] = indices_.try_emplace({asn, name}, static_cast<std::uint32_t>(list_.size()));
        if (inserted) {
            list_.emplace_back(asn, name);
        }
        return found->second;
    }
    const std::vector<std::pair<std::uint32_t, std::string>>& list() const { return list_; }

private:
    std::map<std::pair<std::uint32_t, std::string>, std::uint32_t> indices_;
    std::vector<std::pair<std::uint32_t, std::string>> list_;
};

std::vector<Row> rowsOf(std::string_view csv, bool isIPv6, Registrations& registrations) {
    std::vector<Row> rows;
    std::size_t position = 0;
    std::size_t lineNumber = 0;
    while (position < csv.size()) {
        auto end = csv.find('\n', position);
        if (end == std::string_view::npos) {
            end = csv.size();
        }
        auto line = csv.substr(position, end - position);
        position = end + 1;
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (line.empty()) {
            continue;
        }
        auto fields = csvFields(line);
        const std::string where = (isIPv6 ? "IPv6 line " : "IPv4 line ") + std::to_string(lineNumber);
        if (!fields || fields->size() < 3) {
            throw InputError(where + ": not a record of range, AS number and organisation");
        }
        auto first = addressOf((*fields)[0], isIPv6);
        auto last = addressOf((*fields)[1], isIPv6);
        std::uint32_t asn = 0;
        const auto& asnText = (*fields)[2];
        auto [asnEnd, asnError] = std::from_chars(asnText.data(), asnText.data() + asnText.size(), asn);
        if (!first || !last || *last < *first || asnText.empty() || asnError != std::errc() ||
            asnEnd != asnText.data() + asnText.size()) {
            if (lineNumber == 1 && !first) {
                continue; // a heading
            }
            throw InputError(where + ": unreadable range or AS number");
        }
        rows.push_back({*first, *last, registrations.index(asn, fields->size() > 3 ? (*fields)[3] : std::string())});
    }
    return rows;
}

// Sorted starts with gaps and merged neighbours; overlapping rows keep the
// earlier start's claim.
std::vector<Row> rangesOf(std::vector<Row> rows, Address top) {
    // The sort is stable, so of two rows with the same start the one earlier in the file claims
    // the addresses.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.first < b.first; });
    std::vector<Row> ranges;
    for (auto row : rows) {
        if (!ranges.empty()) {
            auto& previous = ranges.back();
            // Wholly covered by what is already claimed. This also keeps the additions below from
            // wrapping: once previous.last is the highest address, no row gets past this test.
            if (row.last <= previous.last) {
                continue;
            }
            // Only the unclaimed tail is kept: after 10-20, a row 15-30 becomes 21-30.
            if (row.first <= previous.last) {
                row.first = previous.last + 1;
            }
            if (row.first == previous.last + 1 && row.owner == previous.owner) {
                previous.last = row.last;
                continue;
            }
            // The stored format has no end addresses, so a hole needs its own record: 10-20
            // followed by 31-40 gets a gap 21-30 between them.
            if (row.first > previous.last + 1) {
                ranges.push_back({previous.last + 1, row.first - 1, noOwner});
            }
        }
        ranges.push_back(row);
    }
    // Without this closing gap the last range would reach up to the end of the address space.
    if (!ranges.empty() && ranges.back().last < top) {
        ranges.push_back({ranges.back().last + 1, top, noOwner});
    }
    return ranges;
}

void appendLittle(std::string& out, std::uint64_t value, int bytes) {
    for (int index = 0; index < bytes; ++index) {
        out.push_back(static_cast<char>(value >> (8 * index) & 0xFF));
    }
}

void appendBig(std::string& out, std::uint64_t value) {
    for (int index = 7; index >= 0; --index) {
        out.push_back(static_cast<char>(value >> (8 * index) & 0xFF));
    }
}

} // namespace

std::string buildTable(std::string_view ipv4Csv, std::string_view ipv6Csv, Counts* counts) {
    Registrations registrations;
    // Both families must be read before anything is written: they fill the same registrations,
    // whose final count belongs in the header. The range counts include the gap records.
    auto v4 = rangesOf(rowsOf(ipv4Csv, false, registrations), 0xFFFFFFFFu);
    auto v6 = rangesOf(rowsOf(ipv6Csv, true, registrations), ~Address{0});
    std::string out = "SNO2";
    appendLittle(out, v4.size(), 4);
    appendLittle(out, v6.size(), 4);
    appendLittle(out, registrations.list().size(), 4);
    for (const auto& range : v4) {
        appendLittle(out, static_cast<std::uint32_t>(range.first), 4);
        appendLittle(out, range.owner, 4);
    }
    for (const auto& range : v6) {
        appendBig(out, static_cast<std::uint64_t>(range.first >> 64));
        appendBig(out, static_cast<std::uint64_t>(range.first));
        appendLittle(out, range.owner, 4);
    }
    for (const auto& [asn, name] : registrations.list()) {
        appendLittle(out, asn, 4);
        // Two bytes are enough because Registrations::index limits names to 0xFFFF bytes.
        appendLittle(out, name.size(), 2);
        out += name;
    }
    if (counts != nullptr) {
        *counts = {v4.size(), v6.size(), registrations.list().size()};
    }
    return out;
}

std::string deflateRaw(std::string_view bytes) {
    z_stream stream{};
    // Negative window bits ask zlib for a raw stream without header or checksum, with a 32 KB
    // window.
    if (deflateInit2(&stream, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("the deflater could not be set up");
    }
    // deflateBound gives the worst-case size, so the single deflate call with Z_FINISH has room to
    // finish.
    std::string output(deflateBound(&stream, static_cast<uLong>(bytes.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(output.data());
    stream.avail_out = static_cast<uInt>(output.size());
    const int status = deflate(&stream, Z_FINISH);
    const auto produced = output.size() - stream.avail_out;
    // Released before the status is checked, so that the throw below does not leak zlib's state.
    deflateEnd(&stream);
    if (status != Z_STREAM_END) {
        throw std::runtime_error("the table could not be compressed");
    }
    output.resize(produced);
    return output;
}

} // namespace duruzivoza::NetworkOwnersGenerator
