#include "Services/ContainerEngine/DockerHTTPResponseParser.h"

#include "Services/ContainerEngine/DockerTransportError.h"
#include "Support/AsciiText.h"
#include "Support/TextTrimming.h"
#include "Support/ValidUtf8.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <vector>

namespace duruzivoza::DockerHTTPResponseParser {
namespace {

using Malformation = DockerTransportError::Malformation;

constexpr std::string_view lineEnd = "\r\n";

// An optional "+" or "-", then one or more digits of the base, the whole text,
// within the signed 64-bit range.
std::optional<std::int64_t> readInteger(std::string_view text, int base) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    // Reading the magnitude unsigned keeps the one value whose negative fits
    // but whose positive does not (-2^63).
    std::uint64_t magnitude = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    constexpr std::uint64_t largest = static_cast<std::uint64_t>(INT64_MAX);
    if (negative) {
        if (magnitude > largest + 1) {
            return std::nullopt;
        }
        return magnitude == largest + 1 ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
    }
    if (magnitude > largest) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(magnitude);
}

std::vector<std::string_view> splitLines(std::string_view head) {
    std::vector<std::string_view> lines;
    while (true) {
        auto end = head.find(lineEnd);
        if (end == std::string_view::npos) {
            lines.push_back(head);
            return lines;
        }
        lines.push_back(head.substr(0, end));
        head.remove_prefix(end + lineEnd.size());
    }
}

std::int64_t statusFrom(std::string_view statusLine) {
    // Pieces between spaces, empty ones dropped; only the second matters.
    std::vector<std::string_view> pieces;
    std::size_t index = 0;
    while (index < statusLine.size() && pieces.size() < 2) {
        while (index < statusLine.size() && statusLine[index] == ' ') {
            ++index;
        }
        std::size_t start = index;
        while (index < statusLine.size() && statusLine[index] != ' ') {
            ++index;
        }
        if (index > start) {
            pieces.push_back(statusLine.substr(start, index - start));
        }
    }
    if (pieces.size() < 2) {
        throw DockerTransportError::malformedResponse(Malformation::noStatusLine);
    }
    auto status = readInteger(pieces[1], 10);
    if (!status) {
        throw DockerTransportError::malformedResponse(Malformation::noStatusLine);
    }
    return *status;
}

} // namespace

DockerResponse parse(std::string_view bytes) {
    auto headEnd = bytes.find(terminator);
    if (headEnd == std::string_view::npos) {
        throw DockerTransportError::malformedResponse(Malformation::noHeaderEnd);
    }
    std::string head = validUtf8(bytes.substr(0, headEnd));
    auto lines = splitLines(head);

    DockerResponse response;
    response.status = statusFrom(lines.front());
    for (std::size_t index = 1; index < lines.size(); ++index) {
        auto line = lines[index];
        auto colon = line.find(':');
        if (colon == std::string_view::npos) {
            continue;
        }
        auto name = asciiLowered(TextTrimming::trimmed(line.substr(0, colon), false));
        response.headers[name] = std::string(TextTrimming::trimmed(line.substr(colon + 1), false));
    }

    std::string_view raw = bytes.substr(headEnd + terminator.size());
    if (auto encoding = response.header("transfer-encoding");
        encoding && asciiLowered(*encoding).find("chunked") != std::string::npos) {
        response.body = dechunk(raw);
        return response;
    }
    if (auto declared = response.header("content-length")) {
        // A negative length is no usable length: the raw body stays.
        if (auto length = readInteger(*declared, 10); length && *length >= 0) {
            auto kept =
                static_cast<std::uint64_t>(*length) < raw.size() ? static_cast<std::size_t>(*length) : raw.size();
            response.body = std::string(raw.substr(0, kept));
            return response;
        }
    }
    response.body = std::string(raw);
    return response;
}

std::string dechunk(std::string_view bytes) {
    std::string result;
    std::size_t cursor = 0;
    while (cursor < bytes.size()) {
        auto lineEndAt = bytes.find(lineEnd, cursor);
        if (lineEndAt == std::string_view::npos) {
            throw DockerTransportError::malformedResponse(Malformation::chunkTruncated);
        }
        std::string sizeLine = validUtf8(bytes.substr(cursor, lineEndAt - cursor));
        // The first non-empty run between ";" (chunk extensions follow it), or
        // the whole line when there is none.
        std::string_view sizeText = sizeLine;
        if (auto start = sizeText.find_first_not_of(';'); start != std::string_view::npos) {
            auto run = sizeText.substr(start);
            sizeText = run.substr(0, run.find(';'));
        }
        auto size = readInteger(TextTrimming::trimmed(sizeText, false), 16);
        if (!size || *size < 0) {
            throw DockerTransportError::malformedResponse(Malformation::chunkLength);
        }
        if (*size == 0) {
            return result;
        }
        std::size_t dataStart = lineEndAt + lineEnd.size();
        std::size_t remaining = bytes.size() - dataStart;
        if (static_cast<std::uint64_t>(*size) > remaining) {
            throw DockerTransportError::malformedResponse(Malformation::chunkTruncated);
        }
        auto length = static_cast<std::size_t>(*size);
        result.append(bytes.substr(dataStart, length));
        std::size_t dataEnd = dataStart + length;
        cursor = bytes.size() - dataEnd >= 2 ? dataEnd + 2 : bytes.size();
    }
    return result;
}

} // namespace duruzivoza::DockerHTTPResponseParser
