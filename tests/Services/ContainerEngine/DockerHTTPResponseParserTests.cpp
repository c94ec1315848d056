#include "Modules/Docker/DockerErrorPrinting.h"
#include "Services/ContainerEngine/DockerHTTPResponseParser.h"
#include "Services/ContainerEngine/DockerTransportError.h"

#include <gtest/gtest.h>

#include <optional>

using namespace duruzivoza;

namespace {

using Malformation = DockerTransportError::Malformation;

std::optional<Malformation> malformationOf(std::string_view bytes) {
    try {
        DockerHTTPResponseParser::parse(bytes);
    } catch (const DockerTransportError& error) {
        EXPECT_EQ(error.kind(), DockerTransportError::Kind::malformedResponse);
        return error.malformation();
    }
    return std::nullopt;
}

std::string chunked(std::string_view body) {
    return "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + std::string(body);
}

TEST(DockerHTTPResponseParser, AnswersThatParse) {
    struct Case {
        const char* name;
        std::string bytes;
        std::int64_t status;
        std::string body;
    };
    const Case cases[] = {
        {"no reason phrase, nothing else", "HTTP/1.1 200\r\n\r\n", 200, ""},
        {"reason phrase with spaces", "HTTP/1.1 404 Not  Found Here\r\n\r\ngone", 404, "gone"},
        {"spaces around the status", "HTTP/1.1   500   Oops\r\n\r\n", 500, ""},
        {"signed status", "HTTP/1.1 +201 Created\r\n\r\n", 201, ""},
        {"content length shorter than the body", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabcdef", 200, "abc"},
        {"content length longer than the body", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabcdef", 200, "abcdef"},
        {"negative content length keeps the raw body", "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\nabc", 200, "abc"},
        {"huge content length", "HTTP/1.1 200 OK\r\nContent-Length: 9223372036854775807\r\n\r\nabc", 200, "abc"},
        {"content length beyond 64 bits", "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\nabc", 200,
         "abc"},
        {"unusable content length", "HTTP/1.1 200 OK\r\nContent-Length: three\r\n\r\nabc", 200, "abc"},
        {"chunked with another coding, any case",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, Chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n", 200, "abc"},
        {"chunked wins over content length",
         "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n", 200, "abc"},
        {"chunk extension", chunked("5;name=value\r\nhello\r\n0\r\n\r\n"), 200, "hello"},
        {"two chunks and a trailer", chunked("3\r\nabc\r\nA\r\n0123456789\r\n0\r\nX-Trailer: 1\r\n\r\n"), 200,
         "abc0123456789"},
        {"size with white space and upper-case digits", chunked(" 1B \r\n012345678901234567890123456\r\n0\r\n\r\n"),
         200, "012345678901234567890123456"},
        {"no final chunk", chunked("5\r\nhello\r\n"), 200, "hello"},
        {"no CR LF after the last data", chunked("5\r\nhello"), 200, "hello"},
        {"empty chunked body", chunked(""), 200, ""},
    };
    for (const auto& c : cases) {
        auto response = DockerHTTPResponseParser::parse(c.bytes);
        EXPECT_EQ(response.status, c.status) << c.name;
        EXPECT_EQ(response.body, c.body) << c.name;
    }
}

TEST(DockerHTTPResponseParser, HeaderNamesAreLowerCasedAndValuesKeepTheirCase) {
    auto response = DockerHTTPResponseParser::parse("HTTP/1.1 200 OK\r\n"
                                                    "Api-Version: 1.45\r\n"
                                                    "X-Thing :\t Mixed Case Value \r\n"
                                                    "a line without colon\r\n"
                                                    "Docker-Experimental: false\r\n"
                                                    "docker-experimental: true\r\n"
                                                    "\r\n");
    EXPECT_EQ(response.headers, (std::map<std::string, std::string>{
                                    {"api-version", "1.45"},
                                    {"x-thing", "Mixed Case Value"},
                                    {"docker-experimental", "true"},
                                }));
    EXPECT_EQ(response.header("Api-Version"), "1.45");
    EXPECT_EQ(response.header("API-VERSION"), "1.45");
    EXPECT_EQ(response.header("Missing"), std::nullopt);
}

TEST(DockerHTTPResponseParser, AStatusLineWithAReasonAndNoHeadersHasNoHeaders) {
    auto response = DockerHTTPResponseParser::parse("HTTP/1.1 200\r\n\r\n");
    EXPECT_TRUE(response.headers.empty());
    EXPECT_TRUE(response.isSuccessful());
}

TEST(DockerHTTPResponseParser, MalformedAnswers) {
    struct Case {
        const char* name;
        std::string bytes;
        Malformation expected;
    };
    const Case cases[] = {
        {"nothing at all", "", Malformation::noHeaderEnd},
        {"no header end", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n", Malformation::noHeaderEnd},
        {"lone line feeds", "HTTP/1.1 200 OK\n\n{}", Malformation::noHeaderEnd},
        {"one word", "HTTP/1.1\r\n\r\n", Malformation::noStatusLine},
        {"empty first line", "\r\n\r\n", Malformation::noStatusLine},
        {"status not a number", "HTTP/1.1 OK 200\r\n\r\n", Malformation::noStatusLine},
        {"status beyond 64 bits", "HTTP/1.1 99999999999999999999 Big\r\n\r\n", Malformation::noStatusLine},
        {"zz as a size", chunked("zz\r\nab\r\n0\r\n\r\n"), Malformation::chunkLength},
        {"empty size line", chunked("\r\n"), Malformation::chunkLength},
        {"only extensions", chunked(";x\r\n"), Malformation::chunkLength},
        {"negative size", chunked("-5\r\nhello\r\n0\r\n\r\n"), Malformation::chunkLength},
        {"size beyond 64 bits", chunked("10000000000000000\r\nab\r\n"), Malformation::chunkLength},
        {"size line without CR LF", chunked("5"), Malformation::chunkTruncated},
        {"truncated chunk", chunked("a\r\nhello\r\n"), Malformation::chunkTruncated},
        {"huge size", chunked("7fffffffffffffff\r\nhello\r\n"), Malformation::chunkTruncated},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(malformationOf(c.bytes), c.expected) << c.name;
    }
}

TEST(DockerHTTPResponseParser, DechunkOnItsOwn) {
    EXPECT_EQ(DockerHTTPResponseParser::dechunk(""), "");
    EXPECT_EQ(DockerHTTPResponseParser::dechunk("2\r\nab\r\n1\r\nc\r\n0\r\n"), "abc");
    // The two bytes after a chunk's data are skipped without being checked.
    EXPECT_EQ(DockerHTTPResponseParser::dechunk("2\r\nabXY1\r\nc\r\n0\r\n\r\n"), "abc");
}

TEST(DockerTransportError, MalformationRawValues) {
    for (auto malformation : {Malformation::noHeaderEnd, Malformation::noStatusLine, Malformation::chunkLength,
                              Malformation::chunkTruncated}) {
        EXPECT_EQ(DockerTransportError::malformationFromRawValue(DockerTransportError::rawValue(malformation)),
                  malformation);
    }
    EXPECT_EQ(DockerTransportError::malformationFromRawValue("chunklength"), std::nullopt);
    EXPECT_EQ(DockerTransportError::rawValue(Malformation::chunkLength), "chunkLength");
}

} // namespace
