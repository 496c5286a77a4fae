#pragma once

// HTTP/1.1 requests as the bridge reads them off a socket, a piece at a time, and the answers
// it writes back. Only what a loopback page needs: origin-form targets, Content-Length bodies.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quillmark::shell {

struct HttpHeader {
    std::string name;
    std::string value;  // without the blanks around it
};

struct HttpRequest {
    std::string method;
    std::string path;  // percent-decoded, without the query
    std::vector<HttpHeader> headers;
    std::string body;

    // Header names match without regard to case.
    std::size_t header_count(std::string_view name) const;
    // The first value under the name, or "".
    std::string_view header(std::string_view name) const;
};

enum class HeadStatus {
    incomplete,  // the blank line that ends the head has not arrived
    complete,
    bad_request,  // 400: not a request this server can read
    too_large,    // 431: the head is longer than allowed
    unsupported,  // 501: a body framing other than Content-Length
};

struct RequestHead {
    HeadStatus status = HeadStatus::incomplete;
    std::size_t size = 0;  // bytes of the head, blank line included
    std::size_t content_length = 0;
    bool keep_alive = true;
    bool expects_continue = false;
    HttpRequest request;  // without its body
};

// Reads the head at the start of `buffer`: request line and headers up to the blank line.
RequestHead parse_request_head(std::string_view buffer, std::size_t head_limit);

struct HttpResponse {
    int status = 200;
    std::string content_type;  // none when empty
    std::vector<HttpHeader> headers;
    std::string body;
};

// The response's bytes. Without a body when `head_only` (an answer to HEAD), still with its
// Content-Length; with "Connection: close" when the connection ends after it.
std::string format_response(const HttpResponse& response, bool head_only, bool close);

// A plain-text answer: the status's own reason phrase as the body.
HttpResponse text_response(int status);

std::string_view reason_phrase(int status);

}  // namespace quillmark::shell
