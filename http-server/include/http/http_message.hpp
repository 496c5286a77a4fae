#pragma once

// HTTP/1.1 requests as a server reads them off a socket, a piece at a time, and the answers
// it writes back. Only what a loopback page and its tools need: origin-form targets, bodies
// framed by Content-Length or chunked.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace http {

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
    bool chunked = false;  // the body comes in chunks instead
    bool keep_alive = true;
    bool expects_continue = false;
    HttpRequest request;  // without its body
};

// Reads the head at the start of `buffer`: request line and headers up to the blank line.
// Empty lines before the request line are skipped (and counted in the head's size).
RequestHead parse_request_head(std::string_view buffer, std::size_t head_limit);

// Reads a chunked body as its bytes arrive, taking up where the last call stopped.
class ChunkedBody {
  public:
    enum class Status { incomplete, complete, bad, too_large };

    explicit ChunkedBody(std::size_t limit) : limit_(limit) {}
    // `data`: every byte after the head so far, the ones seen before included.
    Status read(std::string_view data);
    // Once complete: the bytes the body took up, and the body itself.
    std::size_t size() const { return offset_; }
    std::string take() { return std::move(body_); }
    // The memory the body holds so far.
    std::size_t held() const { return body_.capacity(); }

  private:
    enum class Step { size_line, data, data_end, trailer };
    std::size_t limit_;
    Step step_ = Step::size_line;
    std::size_t offset_ = 0;
    std::size_t remaining_ = 0;
    std::string body_;
};

struct HttpResponse {
    int status = 200;
    std::string content_type;  // none when empty
    std::vector<HttpHeader> headers;
    std::string body;
    // A body shared with other answers, in place of `body`: written to each connection
    // without a copy.
    std::shared_ptr<const std::string> shared_body = nullptr;

    std::string_view body_text() const {
        return shared_body ? std::string_view(*shared_body) : body;
    }
};

// The response's status line and headers up to the blank line; the body goes after them
// (or, in an answer to HEAD, does not, though its Content-Length stays). With
// "Connection: close" when the connection ends after it.
std::string response_head(const HttpResponse& response, bool close);

// A plain-text answer: the status's own reason phrase as the body.
HttpResponse text_response(int status);

std::string_view reason_phrase(int status);

}  // namespace http
