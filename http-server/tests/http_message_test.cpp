/*
 * Tests the request-head parser, the incremental chunked-body reader and the response-head writer
 * against tables of raw wire text. Each table row carries its own label, either `what` or the text
 * itself, so a failing expectation prints the input that broke. Every head parse uses the same
 * 256-byte limit, and only heads that come out complete have their size, decoded path, body length
 * and keep-alive compared. Every chunked text is fed twice, whole and in growing prefixes, and
 * both runs must end alike.
 */
#include "http/http_message.hpp"

#include <gtest/gtest.h>

namespace http {
namespace {

// The head limit shared by every parse in this file; head_of_size builds heads exactly at it and
// one or two bytes around it.
constexpr std::size_t limit = 256;

// A head of `size` bytes in all, its blank line included.
std::string head_of_size(std::size_t size) {
    const std::string start = "GET / HTTP/1.1\r\nA: ";
    // The filler fills whatever the 19-byte start and the 4-byte ending leave: size 256 gives 19 +
    // 233 + 4 = 256. A size below 23 would wrap the unsigned subtraction.
    return start + std::string(size - start.size() - 4, 'x') + "\r\n\r\n";
}

// The limit cases pin the boundary. A 256-byte head passes and a 257-byte one is too large. Empty
// lines before the request line count toward the limit. An unended head is too large once it holds
// 256 bytes, but still incomplete at 255.
TEST(HttpMessage, ReadsTheHeadOnceItIsCompleteAndOnlyWhatThisServerCanFrame) {
    // Path, length and keep-alive matter only for rows expecting a complete head; the other rows
    // carry placeholders that are never read.
    const struct {
        const char* what;
        std::string text;
        HeadStatus status;
        std::string path;
        std::size_t length;
        bool keep_alive;
    } cases[] = {
        {"half a head", "GET /index.html HTTP/1.1\r\nHost: a\r\n", HeadStatus::incomplete, "", 0,
         true},
        {"a plain get", "GET /index.html HTTP/1.1\r\nHost: a\r\n\r\n", HeadStatus::complete,
         "/index.html", 0, true},
        {"decoded, without the query", "POST /ipc/plugin%3Aapp%7Cversion?x=%zz HTTP/1.1\r\n\r\n",
         HeadStatus::complete, "/ipc/plugin:app|version", 0, true},
        {"a body's length", "POST /ipc/x HTTP/1.1\r\nContent-Length: 12\r\n\r\n",
         HeadStatus::complete, "/ipc/x", 12, true},
        {"the same length twice",
         "POST /x HTTP/1.1\r\nContent-Length: 2\r\ncontent-length: 2\r\n\r\n", HeadStatus::complete,
         "/x", 2, true},
        {"two lengths", "POST /x HTTP/1.1\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\n",
         HeadStatus::bad_request, "", 0, true},
        {"a length that is no number", "POST /x HTTP/1.1\r\nContent-Length: -1\r\n\r\n",
         HeadStatus::bad_request, "", 0, true},
        {"chunked", "POST /x HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", HeadStatus::complete,
         "/x", 0, true},
        {"compressed", "POST /x HTTP/1.1\r\nTransfer-Encoding: gzip, chunked\r\n\r\n",
         HeadStatus::unsupported, "", 0, true},
        {"chunked and a length",
         "POST /x HTTP/1.1\r\nTransfer-Encoding: chunked\r\nContent-Length: 2\r\n\r\n",
         HeadStatus::bad_request, "", 0, true},
        {"asked to close", "GET / HTTP/1.1\r\nConnection: Close\r\n\r\n", HeadStatus::complete, "/",
         0, false},
        {"HTTP/1.0", "GET / HTTP/1.0\r\n\r\n", HeadStatus::complete, "/", 0, false},
        {"HTTP/2 preface", "PRI * HTTP/2.0\r\n\r\n", HeadStatus::bad_request, "", 0, true},
        {"absolute target", "GET http://a/ HTTP/1.1\r\n\r\n", HeadStatus::bad_request, "", 0, true},
        {"broken escape", "GET /a%4 HTTP/1.1\r\n\r\n", HeadStatus::bad_request, "", 0, true},
        {"escape of one digit", "GET /a%4g HTTP/1.1\r\n\r\n", HeadStatus::bad_request, "", 0, true},
        {"no version", "GET /\r\n\r\n", HeadStatus::bad_request, "", 0, true},
        {"header without colon", "GET / HTTP/1.1\r\nHost\r\n\r\n", HeadStatus::bad_request, "", 0,
         true},
        {"folded header", "GET / HTTP/1.1\r\nA: b\r\n c\r\n\r\n", HeadStatus::bad_request, "", 0,
         true},
        {"a head of exactly the limit", head_of_size(limit), HeadStatus::complete, "/", 0, true},
        {"a head one byte past the limit", head_of_size(limit + 1), HeadStatus::too_large, "", 0,
         true},
        {"the limit reached by empty lines before the request line",
         "\r\n" + head_of_size(limit - 2), HeadStatus::complete, "/", 0, true},
        {"an empty line before a head at the limit", "\r\n" + head_of_size(limit - 1),
         HeadStatus::too_large, "", 0, true},
        {"a byte short of the limit, not yet ended", head_of_size(limit + 2).substr(0, limit - 1),
         HeadStatus::incomplete, "", 0, true},
        {"the limit's worth, not yet ended", head_of_size(limit + 2).substr(0, limit),
         HeadStatus::too_large, "", 0, true},
        {"head too long, ended", "GET / HTTP/1.1\r\nA: " + std::string(limit, 'x') + "\r\n\r\n",
         HeadStatus::too_large, "", 0, true},
        {"head too long, still coming", "GET / HTTP/1.1\r\nA: " + std::string(limit, 'x'),
         HeadStatus::too_large, "", 0, true},
    };
    for (const auto& c : cases) {
        const auto head = parse_request_head(c.text, limit);
        EXPECT_EQ(head.status, c.status) << c.what;
        // An unfinished or refused head has nothing further worth comparing, so its placeholder
        // fields are skipped.
        if (c.status != HeadStatus::complete) {
            continue;
        }
        // No case has bytes after its blank line, so a complete head's size must equal the whole
        // text.
        EXPECT_EQ(head.size, c.text.size()) << c.what;
        EXPECT_EQ(head.request.path, c.path) << c.what;
        EXPECT_EQ(head.content_length, c.length) << c.what;
        EXPECT_EQ(head.keep_alive, c.keep_alive) << c.what;
    }
}

TEST(HttpMessage, HeadersAreFoundInAnyCaseAndCounted) {
    const auto head = parse_request_head(
        "POST /ipc/x HTTP/1.1\r\nhost:  127.0.0.1:5 \r\nX-Token: a\r\nx-token: b\r\n"
        "Expect: 100-continue\r\n\r\nbody after the head",
        limit);
    // The parse stops at the blank line and leaves the trailing body text alone. Header names
    // match in any case and values lose their surrounding spaces. With duplicates, header returns
    // the first value while header_count counts both.
    ASSERT_EQ(head.status, HeadStatus::complete);
    EXPECT_EQ(head.request.header("HOST"), "127.0.0.1:5");
    EXPECT_EQ(head.request.header_count("x-token"), 2u);
    EXPECT_EQ(head.request.header("X-Token"), "a");
    EXPECT_EQ(head.request.header_count("Origin"), 0u);
    EXPECT_TRUE(head.expects_continue);
}

TEST(HttpMessage, OnlyAnHttp11ClientIsToldToContinue) {
    const struct {
        const char* text;
        bool expects_continue;
    } cases[] = {
        {"POST / HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 1\r\n\r\n", true},
        {"POST / HTTP/1.1\r\nExpect: 100-Continue\r\nContent-Length: 1\r\n\r\n", true},
        {"POST / HTTP/1.1\r\nExpect: something-else\r\nContent-Length: 1\r\n\r\n", false},
        {"POST / HTTP/1.0\r\nExpect: 100-continue\r\nContent-Length: 1\r\n\r\n", false},
        {"POST / HTTP/1.0\r\nConnection: keep-alive\r\nExpect: 100-continue\r\n"
         "Content-Length: 1\r\n\r\n",
         false},
    };
    for (const auto& c : cases) {
        const auto head = parse_request_head(c.text, limit);
        ASSERT_EQ(head.status, HeadStatus::complete) << c.text;
        EXPECT_EQ(head.expects_continue, c.expects_continue) << c.text;
    }
}

TEST(HttpMessage, AChunkedBodyIsReadAsItArrivesWithinItsLimit) {
    using Status = ChunkedBody::Status;
    const struct {
        const char* what;
        std::string text;
        Status status;
        std::string body;
    } cases[] = {
        {"two chunks", "3\r\n{\"a\r\n2;x=y\r\n\":\r\n0\r\n\r\nnext", Status::complete, "{\"a\":"},
        {"upper-case size, a trailer", "A\r\n0123456789\r\n0\r\nT: 1\r\n\r\n", Status::complete,
         "0123456789"},
        {"no chunks", "0\r\n\r\n", Status::complete, ""},
        {"the end not yet there", "3\r\nabc\r\n0\r\n", Status::incomplete, ""},
        {"no size", "\r\nabc\r\n", Status::bad, ""},
        {"a size that is no number", "3x\r\nabc\r\n", Status::bad, ""},
        {"data longer than its size", "3\r\nabcd\r\n", Status::bad, ""},
        {"past the limit", "8\r\n12345678\r\n9\r\n", Status::too_large, ""},
        {"a size past any number", "fffffffffffffffffffff\r\n", Status::bad, ""},
        {"a size line at its limit", "3;" + std::string(1022, 'x') + "\r\nabc\r\n0\r\n\r\n",
         Status::complete, "abc"},
        {"a size line past its limit", "3;" + std::string(1023, 'x') + "\r\nabc\r\n0\r\n\r\n",
         Status::bad, ""},
        {"a trailer at its limit", "0\r\nT:" + std::string(1022, 'x') + "\r\n\r\n",
         Status::complete, ""},
        {"a trailer past its limit", "0\r\nT:" + std::string(1023, 'x') + "\r\n\r\n", Status::bad,
         ""},
    };
    for (const auto& c : cases) {
        // The 16 bounds body bytes in all: "past the limit" brings 8 and then 9, and 17 exceeds
        // it. Size and trailer lines have their own bound: a 1024-byte line passes and a 1025-byte
        // one is bad.
        ChunkedBody whole(16);
        EXPECT_EQ(whole.read(c.text), c.status) << c.what;
        // The same bytes one at a time end the same way.
        ChunkedBody trickled(16);
        Status status = Status::incomplete;
        // Each call sees every byte so far, not just the new one, so the reader must cope with
        // being handed the same prefix again. The loop stops at the first status that is not
        // incomplete.
        for (std::size_t n = 1; n <= c.text.size() && status == Status::incomplete; ++n) {
            status = trickled.read(std::string_view(c.text).substr(0, n));
        }
        EXPECT_EQ(status, c.status) << c.what;
        if (c.status == Status::complete) {
            // size() is how far the chunked body reached. Only the "two chunks" text has bytes
            // after its end, "next"; every other complete text must be consumed entirely.
            EXPECT_EQ(c.text.substr(whole.size()), c.text.ends_with("next") ? "next" : "")
                << c.what;
            EXPECT_EQ(whole.take(), c.body) << c.what;
            EXPECT_EQ(trickled.take(), c.body) << c.what;
        }
    }
}

TEST(HttpMessage, AnAnswersHeadGivesItsBodysLengthAndSaysWhenTheConnectionEnds) {
    // The fields are status, content type, extra headers and body. The extra header follows
    // Content-Type, and the length 3 is counted from "<p>".
    const HttpResponse response{200, "text/html", {{"A", "b"}}, "<p>"};
    EXPECT_EQ(response_head(response, false),
              "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nA: b\r\nContent-Length: 3\r\n\r\n");
    // Passing true adds Connection: close after the length. text_response(413) carries a plain
    // UTF-8 body whose length is 17.
    EXPECT_EQ(response_head(text_response(413), true),
              "HTTP/1.1 413 Payload Too Large\r\nContent-Type: text/plain; charset=utf-8\r\n"
              "Content-Length: 17\r\nConnection: close\r\n\r\n");
}

}  // namespace
}  // namespace http
