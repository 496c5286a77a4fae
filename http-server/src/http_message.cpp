/*
 * Parses HTTP/1.x request heads and chunked request bodies out of a byte buffer, and writes
 * response heads. parse_request_head finds the empty line that ends a head, rejects stray line
 * breaks, reads the request line and then each header line, and settles framing, keep-alive and
 * 100-continue into a RequestHead with a HeadStatus. The caller then takes a body of
 * content_length bytes, or feeds the bytes after the head to ChunkedBody::read, which keeps its
 * place between calls. reason_phrase, text_response and response_head build the answer going back.
 */
#include "http/http_message.hpp"

#include <algorithm>
#include <charconv>
#include <optional>

namespace http {
namespace {

constexpr std::string_view line_end = "\r\n";
// A chunk size line or trailer line longer than this many bytes, its CRLF left out, makes the body
// bad.
constexpr std::size_t chunk_line_limit = 1024;

// Whether a size or trailer line is past its limit, judged the same whether the line is whole
// (`eol` found) or still arriving, so a body ends alike however its bytes are cut up. A last
// CR still arriving may be the start of the line's end.
bool chunk_line_too_long(std::string_view rest, std::size_t eol) {
    if (eol != std::string_view::npos) {
        return eol > chunk_line_limit;
    }
    // Example: a 1025-byte rest ending in CR and no LF yet counts as 1024, so it is not too long:
    // if an LF follows, the line's end is at 1024, which the limit allows.
    const std::size_t known = rest.ends_with('\r') ? rest.size() - 1 : rest.size();
    return known > chunk_line_limit;
}

bool same_name(std::string_view a, std::string_view b) {
    // The four-iterator form makes names of different lengths unequal; only ASCII letters are
    // folded.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

std::string_view trim(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

bool is_token_char(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
        return true;
    }
    // Letters, digits and these marks are the only characters a method or header name may hold.
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

std::optional<std::string> percent_decoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        unsigned byte = 0;
        const char* digits = text.data() + i + 1;
        // A '%' needs two hex digits after it: one at the end, or one followed by fewer than two
        // digits, makes the whole path bad rather than being kept as it is.
        if (i + 2 >= text.size() ||
            std::from_chars(digits, digits + 2, byte, 16).ptr != digits + 2) {
            return std::nullopt;
        }
        out += static_cast<char>(byte);
        i += 2;
    }
    return out;
}

// True when the comma-separated header value holds the token (any case).
bool has_token(std::string_view value, std::string_view token) {
    // Each comma-separated element is trimmed before it is compared, so "Upgrade, Close" holds
    // "close"; empty elements match nothing.
    while (!value.empty()) {
        const auto comma = value.find(',');
        if (same_name(trim(value.substr(0, comma)), token)) {
            return true;
        }
        if (comma == std::string_view::npos) {
            break;
        }
        value.remove_prefix(comma + 1);
    }
    return false;
}

bool parse_request_line(std::string_view line, RequestHead& head, bool& http_1_1) {
    const auto first = line.find(' ');
    // The line needs exactly two spaces, one before the target and one before the version: a third
    // one, or a doubled one, fails.
    const auto second = first == std::string_view::npos ? first : line.find(' ', first + 1);
    if (second == std::string_view::npos || line.find(' ', second + 1) != std::string_view::npos) {
        return false;
    }
    const auto method = line.substr(0, first);
    const auto target = line.substr(first + 1, second - first - 1);
    const auto version = line.substr(second + 1);
    if (method.empty() || !std::all_of(method.begin(), method.end(), is_token_char) ||
        !target.starts_with('/')) {
        return false;
    }
    if (version != "HTTP/1.1" && version != "HTTP/1.0") {
        return false;
    }
    http_1_1 = version == "HTTP/1.1";
    // HTTP/1.1 keeps the connection by default and HTTP/1.0 closes it; a Connection header below
    // can change either.
    head.keep_alive = http_1_1;
    // The query is cut off before decoding, so the path never holds one.
    auto path = percent_decoded(target.substr(0, target.find('?')));
    if (!path) {
        return false;
    }
    head.request.method = std::string(method);
    head.request.path = std::move(*path);
    return true;
}

// True when a line of `lines` (each ended by CRLF) holds a NUL, CR or LF.
bool holds_stray_break(std::string_view lines) {
    while (!lines.empty()) {
        // Relies on every line ending in CRLF, which parse_request_head ensures by cutting the
        // head just after the last line's CRLF.
        const auto eol = lines.find(line_end);
        if (lines.substr(0, eol).find_first_of(std::string_view("\0\r\n", 3)) !=
            std::string_view::npos) {
            return true;
        }
        lines.remove_prefix(eol + 2);
    }
    return false;
}

bool parse_content_length(std::string_view text, std::size_t& length) {
    if (text.empty()) {
        return false;
    }
    // from_chars takes no sign or blank, so "+5" or " 5" fails, and a value too big for size_t
    // gives an error and fails too.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), length);
    return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

// Counts every header of that name in any case, so repeated headers are all counted.
std::size_t HttpRequest::header_count(std::string_view name) const {
    return static_cast<std::size_t>(
        std::count_if(headers.begin(), headers.end(),
                      [&](const HttpHeader& h) { return same_name(h.name, name); }));
}

// Gives the first header of that name; an absent header and an empty one both give an empty view.
std::string_view HttpRequest::header(std::string_view name) const {
    for (const auto& h : headers) {
        if (same_name(h.name, name)) {
            return h.value;
        }
    }
    return {};
}

RequestHead parse_request_head(std::string_view buffer, std::size_t head_limit) {
    RequestHead head;
    // A client may send an empty line after a body: it comes before the next request line.
    std::size_t start = 0;
    // The skipped CRLFs stay inside head.size, so a caller that erases head.size bytes removes
    // them with the head.
    while (buffer.substr(start, 2) == line_end) {
        start += 2;
    }
    const auto end = buffer.find("\r\n\r\n", start);
    if (end == std::string_view::npos) {
        // With the limit's worth there and no end in it, the end can only come past the limit.
        head.status = buffer.size() >= head_limit ? HeadStatus::too_large : HeadStatus::incomplete;
        return head;
    }
    head.size = end + 4;
    if (head.size > head_limit) {
        head.status = HeadStatus::too_large;
        return head;
    }
    // Every early return below reports a bad request, except the one that sets unsupported.
    head.status = HeadStatus::bad_request;
    // The request line and header lines, each with its CRLF, without the empty line that ends the
    // head.
    std::string_view rest = buffer.substr(start, end + 2 - start);
    // Lines end at CRLF only: a NUL, or a CR or LF of its own, anywhere in the head would let
    // another reader see other lines than this one does.
    if (holds_stray_break(rest)) {
        return head;
    }
    const auto first_end = rest.find(line_end);
    bool http_1_1 = true;
    if (!parse_request_line(rest.substr(0, first_end), head, http_1_1)) {
        return head;
    }
    rest.remove_prefix(first_end + 2);
    std::optional<std::size_t> length;
    bool chunked = false;
    bool close = false;
    while (!rest.empty()) {
        const auto eol = rest.find(line_end);
        const auto line = rest.substr(0, eol);
        rest.remove_prefix(eol + 2);
        const auto colon = line.find(':');
        // An empty name, a line with no colon, or a blank or other non-token character before the
        // colon all make the request bad.
        if (colon == 0 || colon == std::string_view::npos ||
            !std::all_of(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(colon),
                         is_token_char)) {
            return head;  // also a folded line, which starts with a blank
        }
        HttpHeader header{std::string(line.substr(0, colon)),
                          std::string(trim(line.substr(colon + 1)))};
        if (same_name(header.name, "Content-Length")) {
            std::size_t value = 0;
            // Repeated Content-Length headers are allowed only when their values are equal: "5"
            // and "5" pass, "5" and "6" fail, and "5, 5" in one header fails to parse.
            if (!parse_content_length(header.value, value) || (length && *length != value)) {
                return head;
            }
            length = value;
        } else if (same_name(header.name, "Transfer-Encoding")) {
            // Only the single coding "chunked" is taken: any other value, such as "gzip, chunked",
            // or a second Transfer-Encoding header gives unsupported.
            if (!same_name(header.value, "chunked") || chunked) {
                head.status = HeadStatus::unsupported;
                return head;
            }
            chunked = true;
        } else if (same_name(header.name, "Connection")) {
            // "close" in any of them ends the connection, whatever the others say.
            if (has_token(header.value, "close")) {
                close = true;
            } else if (has_token(header.value, "keep-alive")) {
                // keep-alive can only turn keeping on, which matters for HTTP/1.0; a close seen
                // anywhere overrides it after the loop.
                head.keep_alive = true;
            }
        } else if (same_name(header.name, "Expect")) {
            // An HTTP/1.0 client can't read a 100 (Continue): it sends its body anyway.
            head.expects_continue = http_1_1 && same_name(header.value, "100-continue");
        }
        // Every header is kept in order, the framing ones included.
        head.request.headers.push_back(std::move(header));
    }
    if (chunked && length) {
        return head;  // framed two ways: which one the sender meant is anyone's guess
    }
    // Applied after the loop so a close counts whatever the order of the Connection headers.
    head.keep_alive = head.keep_alive && !close;
    head.chunked = chunked;
    // Without either framing header the body is empty.
    head.content_length = length.value_or(0);
    head.status = HeadStatus::complete;
    return head;
}

// Each call must pass the bytes from the body's start, the same ones as before with more only
// added at the end: offset_ and step_ say where the last call stopped, and the loop goes on until
// bytes run out or the body ends.
ChunkedBody::Status ChunkedBody::read(std::string_view data) {
    for (;;) {
        // The min keeps substr from throwing if fewer bytes are passed than were already read.
        const auto rest = data.substr(std::min(offset_, data.size()));
        switch (step_) {
            case Step::size_line: {
                const auto eol = rest.find(line_end);
                if (chunk_line_too_long(rest, eol)) {
                    return Status::bad;
                }
                if (eol == std::string_view::npos) {
                    return Status::incomplete;
                }
                // Anything after ';' is an extension and is ignored; the size is hex, so "1a;x=y"
                // gives 26.
                const auto digits = rest.substr(0, std::min(eol, rest.find(';')));
                std::size_t size = 0;
                const auto [end, ec] =
                    std::from_chars(digits.data(), digits.data() + digits.size(), size, 16);
                if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) {
                    return Status::bad;
                }
                // Subtracting instead of adding avoids overflow on a huge size. Example: limit 100
                // with 90 held, a size of 0xb (11) is more than the 10 left.
                if (size > limit_ - body_.size()) {
                    return Status::too_large;
                }
                offset_ += eol + 2;
                remaining_ = size;
                // A zero size ends the chunks; trailer lines follow, up to an empty one.
                step_ = size == 0 ? Step::trailer : Step::data;
                break;
            }
            case Step::data: {
                // A chunk may arrive in parts: what is there is taken and the rest is awaited.
                const auto taken = std::min(remaining_, rest.size());
                body_.append(rest.substr(0, taken));
                offset_ += taken;
                remaining_ -= taken;
                if (remaining_ > 0) {
                    return Status::incomplete;
                }
                step_ = Step::data_end;
                break;
            }
            case Step::data_end:
                // Both bytes of the CRLF after a chunk's data must be there before they are
                // checked.
                if (rest.size() < 2) {
                    return Status::incomplete;
                }
                if (!rest.starts_with(line_end)) {
                    return Status::bad;
                }
                offset_ += 2;
                step_ = Step::size_line;
                break;
            case Step::trailer: {
                const auto eol = rest.find(line_end);
                if (chunk_line_too_long(rest, eol)) {
                    return Status::bad;
                }
                if (eol == std::string_view::npos) {
                    return Status::incomplete;
                }
                offset_ += eol + 2;
                // The empty line ends the body; offset_ is past its CRLF, so later bytes belong to
                // the next request.
                if (eol == 0) {
                    return Status::complete;
                }
                break;  // a trailer field, not used
            }
        }
    }
}

std::string_view reason_phrase(int status) {
    switch (status) {
        case 100:
            return "Continue";
        case 200:
            return "OK";
        case 400:
            return "Bad Request";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 408:
            return "Request Timeout";
        case 413:
            return "Payload Too Large";
        case 415:
            return "Unsupported Media Type";
        case 431:
            return "Request Header Fields Too Large";
        case 500:
            return "Internal Server Error";
        case 501:
            return "Not Implemented";
        case 503:
            return "Service Unavailable";
        // A status with no phrase here still gets a well-formed status line.
        default:
            return "Unknown";
    }
}

// The body is the reason phrase itself, so a 404 says "Not Found".
HttpResponse text_response(int status) {
    return HttpResponse{
        status, "text/plain; charset=utf-8", {}, std::string(reason_phrase(status))};
}

std::string response_head(const HttpResponse& response, bool close) {
    std::string out;
    out.reserve(256);
    out += "HTTP/1.1 ";
    out += std::to_string(response.status);
    out += ' ';
    out += reason_phrase(response.status);
    out += line_end;
    if (!response.content_type.empty()) {
        out += "Content-Type: ";
        out += response.content_type;
        out += line_end;
    }
    for (const auto& header : response.headers) {
        out += header.name;
        out += ": ";
        out += header.value;
        out += line_end;
    }
    out += "Content-Length: ";
    // The length is that of body_text even when the caller sends no body, as for a HEAD request,
    // so the head still states the full length.
    out += std::to_string(response.body_text().size());
    out += line_end;
    // Without close no Connection header is sent, and HTTP/1.1 keeps the connection by default.
    if (close) {
        out += "Connection: close\r\n";
    }
    // The empty line that ends the head; the body, if any, is sent after it.
    out += line_end;
    return out;
}

}  // namespace http
