#pragma once

#include "Support/EngineError.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace duruzivoza {

// Why an exchange with the engine failed: connecting, moving the bytes,
// reading the HTTP answer, or an answer outside 200 to 299 (raised by the
// callers that look at the status), and a request path refused before
// anything was sent.
class DockerTransportError : public EngineError {
public:
    enum class Kind { socketPathTooLong, connectionFailed, transferFailed, malformedResponse, refused, unsafePath };

    // What was wrong with the bytes of an answer.
    enum class Malformation { noHeaderEnd, noStatusLine, chunkLength, chunkTruncated };
    static std::string_view rawValue(Malformation malformation);
    static std::optional<Malformation> malformationFromRawValue(std::string_view raw);
    // The localized text of the malformation.
    static std::string detail(Malformation malformation);

    static DockerTransportError socketPathTooLong(std::string path);
    static DockerTransportError connectionFailed(std::string path, std::int32_t errnoValue);
    static DockerTransportError transferFailed(std::int32_t errnoValue);
    static DockerTransportError malformedResponse(Malformation malformation);
    static DockerTransportError refused(std::int64_t status, std::string message);
    static DockerTransportError unsafePath(std::string path);

    Kind kind() const { return kind_; }
    // socketPathTooLong, connectionFailed, unsafePath.
    const std::string& path() const { return text_; }
    // connectionFailed, transferFailed.
    std::int32_t errnoValue() const { return errnoValue_; }
    // malformedResponse.
    Malformation malformation() const { return malformation_; }
    // refused.
    std::int64_t status() const { return status_; }
    const std::string& message() const { return text_; }

    std::string description() const override;
    const char* what() const noexcept override;

    friend bool operator==(const DockerTransportError&, const DockerTransportError&);

private:
    explicit DockerTransportError(Kind kind) : kind_(kind) {}

    Kind kind_;
    std::string text_;
    std::int32_t errnoValue_ = 0;
    Malformation malformation_ = Malformation::noHeaderEnd;
    std::int64_t status_ = 0;
};

} // namespace duruzivoza
