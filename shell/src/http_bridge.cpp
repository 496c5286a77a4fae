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
constexpr char token_header[] = "X-Quillmark-Token";
constexpr char page_header[] = "X-Quillmark-Page";
constexpr char seq_header[] = "X-Quillmark-Seq";
constexpr std::string_view ipc_prefix = "/ipc/";

// True when the request carries the header exactly once, with exactly this value.
bool single_header_is(const HttpRequest& req, std::string_view name, std::string_view expected) {
    return req.header_count(name) == 1 && req.header(name) == expected;
}

bool single_token_matches(const HttpRequest& req, const BridgeToken& token) {
    return req.header_count(token_header) == 1 && token.matches(req.header(token_header));
}

// A command's place in its page's order, from its two headers: none without them, an error
// when they are not each there once and well formed (a page id of letters, digits and '-', a
// number from 1).
base::Result<std::optional<app::PageOrder>> page_order_of(const HttpRequest& req) {
    const auto pages = req.header_count(page_header);
    const auto seqs = req.header_count(seq_header);
    if (pages == 0 && seqs == 0) {
        return std::optional<app::PageOrder>{};
    }
    const auto refused = base::make_error("bad page order");
    if (pages != 1 || seqs != 1) {
        return refused;
    }
    const std::string_view page = req.header(page_header);
    const std::string_view seq = req.header(seq_header);
    const auto id_char = [](unsigned char c) { return std::isalnum(c) != 0 || c == '-'; };
    if (page.empty() || page.size() > 64 || !std::all_of(page.begin(), page.end(), id_char)) {
        return refused;
    }
    std::uint64_t number = 0;
    const auto [end, failure] = std::from_chars(seq.data(), seq.data() + seq.size(), number);
    if (failure != std::errc() || end != seq.data() + seq.size() || number == 0) {
        return refused;
    }
    app::PageOrder order;
    order.page = std::string(page);
    order.seq = number;
    return std::optional<app::PageOrder>(std::move(order));
}

// The media type of a Content-Type value, lower case, without parameters or blanks.
std::string media_type(std::string_view header) {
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
            return {200, "application/json", {}, std::move(answer.body)};
        case app::Answer::Kind::bytes:
            return {200, "application/octet-stream", {}, std::move(answer.body)};
        case app::Answer::Kind::error:
            break;
    }
    return {400, "application/json", {}, varnel::json::quoted(answer.body)};
}

}  // namespace

base::Result<std::unique_ptr<HttpBridge>> HttpBridge::bind(const BridgeOptions& options,
                                                           BridgeToken token,
                                                           const app::config::EmbeddedFiles& files,
                                                           Submit submit) {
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
    return origin_ + "/index.html#token=" + token_.hex();
}

void HttpBridge::handle(HttpRequest request, Reply reply) const {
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
    if (!single_header_is(request, "Host", host_)) {
        reply.send(text_response(403));
        return;
    }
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
    if (!single_header_is(request, "Host", host_) ||
        !single_header_is(request, "Origin", origin_) || !single_token_matches(request, token_)) {
        reply.send(text_response(403));
        return;
    }
    const auto type = media_type(request.header("Content-Type"));
    if (type != "application/json" && type != "application/octet-stream") {
        reply.send(text_response(415));
        return;
    }
    auto order = page_order_of(request);
    if (!order) {
        reply.send(text_response(400));
        return;
    }
    auto pending = std::make_shared<Reply>(std::move(reply));
    submit_(app::Request{
        request.path.substr(ipc_prefix.size()),
        app::Args{std::move(request.body), type == "application/octet-stream"},
        app::Responder(
            [pending](app::Answer answer) { pending->send(answer_response(std::move(answer))); }),
        std::move(order.value()),
    });
}

void HttpBridge::start() {
    server_->start();
}

void HttpBridge::stop() {
    if (server_) {
        server_->stop();
    }
}

}  // namespace quillmark::shell
