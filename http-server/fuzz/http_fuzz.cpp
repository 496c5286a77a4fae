// Feeds arbitrary bytes to the request-head parser and the chunked-body reader: no crash, no
// sanitizer report, a head is found only where it ends, and a body read a few bytes at a time
// ends exactly as the same bytes read at once.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "http/http_message.hpp"

namespace {

// Both limits are small, so inputs of a few kilobytes already exceed them and reach the too-large
// outcomes.
constexpr std::size_t head_limit = 2048;
constexpr std::size_t body_limit = 4096;

// Aborting makes the fuzzer record the input as a crash, with the message on stderr.
[[noreturn]] void die(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

// The view is given an explicit length of 3 so the NUL belongs to the set; built from a plain
// literal, it would end at the NUL.
bool holds_break(std::string_view text) {
    return text.find_first_of(std::string_view("\0\r\n", 3)) != std::string_view::npos;
}

void check_head(std::string_view data) {
    const auto head = http::parse_request_head(data, head_limit);
    if (head.status != http::HeadStatus::complete) {
        return;
    }
    // The size is checked to be at least 4 before `head.size - 4`, so the subtraction cannot wrap;
    // a complete head must end in CRLF CRLF inside both the data and the limit.
    if (head.size > data.size() || head.size > head_limit || head.size < 4 ||
        data.substr(head.size - 4, 4) != "\r\n\r\n") {
        die("a head that does not end at a blank line");
    }
    if (head.request.method.empty() || (head.chunked && head.content_length != 0)) {
        die("a head read inconsistently");
    }
    for (const auto& header : head.request.headers) {
        if (header.name.empty() || holds_break(header.name) || holds_break(header.value)) {
            die("a header holding a line break or NUL");
        }
    }
    // One byte short, the head is not there yet.
    const auto short_one = http::parse_request_head(data.substr(0, head.size - 1), head_limit);
    // Only incomplete or too_large are acceptable for the shortened input; complete or bad_request
    // would mean the parser gave a verdict before the head ended.
    if (short_one.status == http::HeadStatus::complete ||
        short_one.status == http::HeadStatus::bad_request) {
        die("a head found before its end");
    }
    // The same head with more behind it reads the same.
    const auto again = http::parse_request_head(data.substr(0, head.size), head_limit);
    if (again.status != head.status || again.size != head.size ||
        again.keep_alive != head.keep_alive || again.request.path != head.request.path) {
        die("a head read differently without what follows it");
    }
}

// Reads the same bytes once whole and once as growing prefixes, then demands the same status and,
// when complete, the same size and bytes.
void check_chunked(std::string_view data, std::uint8_t step_seed) {
    http::ChunkedBody whole(body_limit);
    const auto status = whole.read(data);
    http::ChunkedBody trickled(body_limit);
    auto trickled_status = http::ChunkedBody::Status::incomplete;
    std::size_t seen = 0;
    while (trickled_status == http::ChunkedBody::Status::incomplete && seen < data.size()) {
        // Steps are 1 to 7 bytes long, set by the seed and the position: with seed 3, `seen` goes
        // 0 → 4 → 5. Each call gets the whole prefix, as `read` expects.
        seen = std::min(data.size(), seen + 1 + (step_seed + seen) % 7);
        trickled_status = trickled.read(data.substr(0, seen));
    }
    if (trickled_status != status) {
        die("a chunked body that ends otherwise when read a piece at a time");
    }
    if (status != http::ChunkedBody::Status::complete) {
        return;
    }
    if (whole.size() != trickled.size() || whole.size() > data.size()) {
        die("a chunked body of another length");
    }
    const auto body = whole.take();
    if (body != trickled.take() || body.size() > body_limit) {
        die("a chunked body with other bytes");
    }
}

}  // namespace

// The first byte seeds the trickle steps and the rest is the text, so an empty input has nothing
// to test.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::string_view data(reinterpret_cast<const char*>(bytes) + 1, size - 1);
    check_head(data);
    const auto head = http::parse_request_head(data, head_limit);
    // A complete chunked head has its body read after it; any other input is fed whole to the
    // chunked reader, so the reader also meets arbitrary bytes.
    if (head.status == http::HeadStatus::complete && head.chunked) {
        check_chunked(data.substr(head.size), bytes[0]);
    } else {
        check_chunked(data, bytes[0]);
    }
    return 0;
}
