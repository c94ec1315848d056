#pragma once

#include "Services/ContainerEngine/DockerResponse.h"

#include <string>
#include <string_view>

namespace duruzivoza::DockerHTTPResponseParser {

// CR LF CR LF: the end of the head.
inline constexpr std::string_view terminator = "\r\n\r\n";

// Status line, header fields and body of one whole answer. Throws
// DockerTransportError::malformedResponse. A missing reason phrase, unknown or
// repeated fields, an unusable Content-Length and a body shorter than it are
// all accepted.
DockerResponse parse(std::string_view bytes);

// The data of a chunked body. Chunk extensions and trailers are ignored; a
// body that ends after a whole chunk without the final zero-size chunk gives
// the data so far. Throws DockerTransportError::malformedResponse with
// chunkLength (a size that is not a non-negative hexadecimal number) or
// chunkTruncated (a size line or data running past the end).
std::string dechunk(std::string_view bytes);

} // namespace duruzivoza::DockerHTTPResponseParser
