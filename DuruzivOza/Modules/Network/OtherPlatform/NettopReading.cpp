/*
 * Runs the statistics tool once through the command runner, joins its two outputs into one valid
 * UTF-8 text, checks the exit code, and passes the non-empty lines to TrafficSampleParser.
 */
#include "Modules/Network/OtherPlatform/NettopReading.h"

#include "Modules/Network/OtherPlatform/TrafficSampleParser.h"
#include "Modules/Network/TrafficMonitorError.h"
#include "Support/ValidUtf8.h"

namespace duruzivoza {
namespace {

// The last `count` characters (code points) of valid UTF-8 text.
std::string lastCharacters(const std::string& text, std::size_t count) {
    std::size_t position = text.size();
    std::size_t seen = 0;
    while (position > 0 && seen < count) {
        --position;
        // Continuation bytes (10xxxxxx) are not counted, so the loop stops on a lead byte and the
        // result never begins inside a character.
        if ((static_cast<unsigned char>(text[position]) & 0xC0) != 0x80) {
            ++seen;
        }
    }
    return text.substr(position);
}

} // namespace

NettopReading::NettopReading(std::shared_ptr<const CommandRunning> runner) : runner_(std::move(runner)) {}

const std::vector<std::string>& NettopReading::arguments() {
    // The column order matters: the parser takes the second field of a line as bytes in and the
    // third as bytes out.
    static const std::vector<std::string> list = {"-L", "1", "-n", "-x", "-J", "bytes_in,bytes_out"};
    return list;
}

std::vector<ProcessTraffic> NettopReading::read(std::stop_token stop) const {
    auto output = runner_->run(executable, arguments(), stop);
    // The tool's two outputs are one text, as if written to one pipe.
    const std::string text = validUtf8(output.standardOutput + output.standardError);
    // Checked before parsing, so that output of a failed run is reported as an error and not taken
    // for a sample.
    if (output.exitCode != 0) {
        throw TrafficMonitorError::nettopFailed(output.exitCode, lastCharacters(text, outputTail));
    }
    std::vector<std::string> lines;
    std::size_t position = 0;
    while (position < text.size()) {
        auto end = text.find('\n', position);
        if (end == std::string::npos) {
            end = text.size();
        }
        if (end > position) {
            lines.push_back(text.substr(position, end - position));
        }
        position = end + 1;
    }
    return TrafficSampleParser::parse(lines);
}

} // namespace duruzivoza
