/*
 * Serves a page's files and takes its commands over a loopback HTTP server. bind builds the bridge
 * and listens, and handle sends GET and HEAD requests to the embedded files and POST /ipc/<name>
 * requests to take_command. A command must carry this bridge's exact Host and Origin and its
 * token. Its name, body, content type and stamp become an app::Request handed to submit_, whose
 * responder later turns the answer into the HTTP reply. Nothing is served until start; the
 * destructor stops the server.
 */
#include "quillmark/shell/http_bridge.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "http/loopback_http_server.hpp"
#include "http/own_account.hpp"
#include "quillmark/shell/command_stamp.hpp"
#include "quillmark/shell/page_file.hpp"
#include "quillmark/shell/page_policy.hpp"
#include "varnel/json/writer.hpp"

namespace quillmark::shell {

using http::HttpRequest;
using http::HttpResponse;
using http::Reply;
using http::text_response;

namespace {

constexpr char loopback[] = "127.0.0.1";
// Headers the page sets on each command; names match without regard to case.
constexpr char token_header[] = "X-Quillmark-Token";
constexpr char page_header[] = "X-Quillmark-Page";
constexpr char seq_header[] = "X-Quillmark-Seq";
constexpr char made_header[] = "X-Quillmark-Made";
constexpr std::string_view ipc_prefix = "/ipc/";

// True when the request carries the header exactly once, with exactly this value.
bool single_header_is(const HttpRequest& req, std::string_view name, std::string_view expected) {
    return req.header_count(name) == 1 && req.header(name) == expected;
}

// A repeated token header is refused just as a wrong one is.
bool single_token_matches(const HttpRequest& req, const BridgeToken& token) {
    return req.header_count(token_header) == 1 && token.matches(req.header(token_header));
}

// A header's decimal number, when the request carries it exactly once: none without it, an
// error when it is there twice or is no such number.
base::Result<std::optional<std::uint64_t>> single_number(const HttpRequest& req,
                                                         std::string_view name) {
    const auto count = req.header_count(name);
    if (count == 0) {
        return std::optional<std::uint64_t>{};
    }
    const std::string_view text = req.header(name);
    std::uint64_t number = 0;
    const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), number);
    // from_chars takes no sign or blanks and must consume the whole text: "12" passes, while
    // "12a", " 12", "-1" and "" fail. A header sent twice fails whatever its text.
    if (count != 1 || failure != std::errc() || end != text.data() + text.size()) {
        return base::make_error("bad number");
    }
    return std::optional<std::uint64_t>(number);
}

// Where and when a command was made, from its headers: the page and its number (both or
// neither, a page id and a number from 1) and the time it was made (milliseconds of the wall
// clock; optional). An error when they are not well formed.
base::Result<app::CommandStamp> stamp_of(const HttpRequest& req) {
    const auto refused = base::make_error("bad command stamp");
    const auto pages = req.header_count(page_header);
    auto seq = single_number(req, seq_header);
    auto made = single_number(req, made_header);
    // Refused when either number is malformed, the page header repeats, or the page and its number
    // come apart: a page without X-Quillmark-Seq, or a number without a page.
    if (!seq || !made || pages > 1 || (pages == 1) != seq.value().has_value()) {
        return refused;
    }
    app::CommandStamp stamp;
    if (pages == 1) {
        const std::string_view page = req.header(page_header);
        // Sequence numbers start at 1.
        if (!is_page_id(page) || *seq.value() == 0) {
            return refused;
        }
        stamp.page = std::string(page);
        stamp.seq = *seq.value();
    }
    if (made.value()) {
        // made_from_ms turns the milliseconds into microseconds and refuses values past its limit.
        auto us = made_from_ms(static_cast<double>(*made.value()));
        if (!us) {
            return refused;
        }
        stamp.made_us = *us;
    }
    return stamp;
}

// The media type of a Content-Type value, lower case, without parameters or blanks.
std::string media_type(std::string_view header) {
    // Example: " Application/JSON ; charset=utf-8" gives "application/json"; a missing header
    // gives "".
    std::string value(header.substr(0, header.find(';')));
    const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    value.erase(std::remove_if(value.begin(), value.end(), blank), value.end());
    std::transform(value.begin(), value.end(), value.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return value;
}

HttpResponse answer_response(app::Answer answer) {
    switch (answer.kind) {
        case app::Answer::Kind::json:
            // JSON and bytes answers are 200; bytes also pass their shared payload along.
            return {200, "application/json", {}, std::move(answer.body)};
        case app::Answer::Kind::bytes:
            return {200,
                    "application/octet-stream",
                    {},
                    std::move(answer.body),
                    std::move(answer.shared)};
        case app::Answer::Kind::dropped:
            // Let go without running: no failure of the client's, nor a result.
            return {409, "application/json", {}, varnel::json::quoted(answer.body)};
        case app::Answer::Kind::error:
            break;
    }
    // Errors, and any kind not listed above, answer 400 with the message as a JSON string.
    return {400, "application/json", {}, varnel::json::quoted(answer.body)};
}

}  // namespace

base::Result<std::unique_ptr<HttpBridge>> HttpBridge::bind(const BridgeOptions& options,
                                                           BridgeToken token,
                                                           const app::config::EmbeddedFiles& files,
                                                           Submit submit) {
    // The handler below holds a raw pointer to the bridge. The bridge owns the server, and its
    // destructor stops the server before the bridge's fields go.
    std::unique_ptr<HttpBridge> bridge(new HttpBridge());
    bridge->options_ = options;
    bridge->token_ = std::move(token);
    bridge->files_ = &files;
    bridge->submit_ = std::move(submit);

    http::ServerLimits limits;
    limits.body_limit = options.body_limit;
    limits.request_deadline = options.request_deadline;
    auto server = http::LoopbackHttpServer::listen(
        options.port, limits,
        [raw = bridge.get()](HttpRequest request, Reply reply) {
            raw->handle(std::move(request), std::move(reply));
        },
        // Another account's programs on this computer get no connection: not a slot, not a
        // byte read.
        http::own_account_only());
    if (!server) {
        return server.error();
    }
    bridge->server_ = std::move(server.value());
    bridge->port_ = bridge->server_->port();
    bridge->host_ = std::string(loopback) + ":" + std::to_string(bridge->port_);
    bridge->origin_ = "http://" + bridge->host_;
    return bridge;
}

HttpBridge::~HttpBridge() {
    stop();
}

std::string HttpBridge::page_address() const {
    // The token goes after '#', the part of an address that browsers keep out of the requests they
    // send.
    return origin_ + "/index.html#token=" + token_.hex();
}

void HttpBridge::handle(HttpRequest request, Reply reply) const {
    // Any other method, or a POST to a path other than /ipc/ followed by a name, gets 404.
    if (request.method == "GET" || request.method == "HEAD") {
        serve_file(request, std::move(reply));
    } else if (request.method == "POST" && request.path.starts_with(ipc_prefix) &&
               request.path.size() > ipc_prefix.size()) {
        take_command(std::move(request), std::move(reply));
    } else {
        reply.send(text_response(404));
    }
}

void HttpBridge::serve_file(const HttpRequest& request, Reply reply) const {
    // Host must appear exactly once and equal host_ exactly, so a request addressed under any
    // other name gets 403.
    if (!single_header_is(request, "Host", host_)) {
        reply.send(text_response(403));
        return;
    }
    // page_file_for chooses the file and its policy; any status other than 200 is sent as plain
    // text.
    auto file = page_file_for(*files_, options_.configured_policy, request.path);
    if (file.status != 200) {
        reply.send(text_response(file.status));
        return;
    }
    reply.send({200,
                std::move(file.content_type),
                {{"Content-Security-Policy", std::move(file.policy)}},
                std::move(file.body)});
}

void HttpBridge::take_command(HttpRequest request, Reply reply) const {
    // Host, Origin and token must each appear exactly once and match; any failure gives the same
    // 403.
    if (!single_header_is(request, "Host", host_) ||
        !single_header_is(request, "Origin", origin_) || !single_token_matches(request, token_)) {
        reply.send(text_response(403));
        return;
    }
    // A missing Content-Type gives an empty type and so a 415.
    const auto type = media_type(request.header("Content-Type"));
    if (type != "application/json" && type != "application/octet-stream") {
        reply.send(text_response(415));
        return;
    }
    auto stamp = stamp_of(request);
    if (!stamp) {
        reply.send(text_response(400));
        return;
    }
    // The Reply sits behind a shared pointer, so the callable that captures it can be copied while
    // only one Reply exists.
    auto pending = std::make_shared<Reply>(std::move(reply));
    submit_(app::Request{
        request.path.substr(ipc_prefix.size()),
        app::Args{std::move(request.body), type == "application/octet-stream"},
        app::Responder(
            [pending](app::Answer answer) { pending->send(answer_response(std::move(answer))); }),
        std::move(stamp.value()),
    });
}

void HttpBridge::start() {
    server_->start();
}

void HttpBridge::stop() {
    // server_ is empty for a bridge whose bind failed, so its destructor does nothing.
    if (server_) {
        server_->stop();
    }
}

}  // namespace quillmark::shell
