#include "quillmark/shell/http_bridge.hpp"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <future>

#include "quillmark/app/config/app_settings.hpp"
#include "quillmark/shell/page_policy.hpp"

namespace quillmark::shell {
namespace {

constexpr char loopback[] = "127.0.0.1";
constexpr char token_header[] = "X-Quillmark-Token";

// True when the request carries the header exactly once, with exactly this value.
bool single_header_is(const httplib::Request& req, const char* name, std::string_view expected) {
    return req.get_header_value_count(name) == 1 && req.get_header_value(name) == expected;
}

bool single_token_matches(const httplib::Request& req, const BridgeToken& token) {
    return req.get_header_value_count(token_header) == 1 &&
           token.matches(req.get_header_value(token_header));
}

// The media type of a Content-Type value, lower case, without parameters or blanks.
std::string media_type(std::string value) {
    value = value.substr(0, value.find(';'));
    const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    value.erase(std::remove_if(value.begin(), value.end(), blank), value.end());
    std::transform(value.begin(), value.end(), value.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return value;
}

void refuse(httplib::Response& res, int status, const char* text) {
    res.status = status;
    res.set_content(text, "text/plain; charset=utf-8");
}

void send_answer(httplib::Response& res, app::Answer answer) {
    switch (answer.kind) {
        case app::Answer::Kind::json:
            res.status = 200;
            res.set_content(std::move(answer.body), "application/json");
            return;
        case app::Answer::Kind::bytes:
            res.status = 200;
            res.set_content(std::move(answer.body), "application/octet-stream");
            return;
        case app::Answer::Kind::error:
            res.status = 400;
            res.set_content(app::config::json_string(answer.body), "application/json");
            return;
    }
}

}  // namespace

varnel::model::Result<std::unique_ptr<HttpBridge>> HttpBridge::bind(
    const BridgeOptions& options, BridgeToken token, const app::config::EmbeddedFiles& files,
    Submit submit) {
    std::unique_ptr<HttpBridge> bridge(new HttpBridge());
    bridge->server_ = std::make_unique<httplib::Server>();
    bridge->options_ = options;
    bridge->token_ = std::move(token);
    bridge->files_ = &files;
    bridge->submit_ = std::move(submit);

    auto& server = *bridge->server_;
    server.set_payload_max_length(options.body_limit);
    server.set_keep_alive_timeout(2);
    int port = -1;
    if (options.port == 0) {
        port = server.bind_to_any_port(loopback);
    } else if (server.bind_to_port(loopback, options.port)) {
        port = options.port;
    }
    if (port <= 0) {
        return varnel::model::make_error("can't listen on " + std::string(loopback) + ":" +
                                         std::to_string(options.port));
    }
    bridge->port_ = static_cast<std::uint16_t>(port);
    bridge->host_ = std::string(loopback) + ":" + std::to_string(port);
    bridge->origin_ = "http://" + bridge->host_;
    bridge->install_routes();
    return bridge;
}

HttpBridge::~HttpBridge() {
    stop();
}

std::string HttpBridge::page_address() const {
    return origin_ + "/index.html#token=" + token_.hex();
}

void HttpBridge::install_routes() {
    // Answers go out as they are: the library would otherwise Brotli-compress each one at its
    // slowest setting, which costs far more than sending the bytes over loopback.
    server_->set_pre_routing_handler([](const httplib::Request& req, httplib::Response&) {
        const_cast<httplib::Request&>(req).headers.erase("Accept-Encoding");
        return httplib::Server::HandlerResponse::Unhandled;
    });
    server_->Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
        if (!single_header_is(req, "Host", host_)) {
            refuse(res, 403, "Forbidden");
            return;
        }
        auto body = app::config::find_embedded_file(*files_, req.path);
        if (!body) {
            refuse(res, 404, "Not Found");
            return;
        }
        const auto hashes = app::config::policy_hashes_for(*files_, req.path);
        res.set_header("Content-Security-Policy", page_policy(options_.configured_policy, hashes));
        res.set_content(std::string(body->begin(), body->end()),
                        std::string(app::config::content_type_for(req.path)));
    });

    server_->Post(R"(/ipc/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
        if (!single_header_is(req, "Host", host_) || !single_header_is(req, "Origin", origin_) ||
            !single_token_matches(req, token_)) {
            refuse(res, 403, "Forbidden");
            return;
        }
        const auto type = media_type(req.get_header_value("Content-Type"));
        if (type != "application/json" && type != "application/octet-stream") {
            refuse(res, 415, "Unsupported Media Type");
            return;
        }
        auto answer = std::make_shared<std::promise<app::Answer>>();
        auto arrived = answer->get_future();
        app::Request request{
            req.matches[1].str(),
            app::Args{req.body, type == "application/octet-stream"},
            app::Responder([answer](app::Answer a) { answer->set_value(std::move(a)); }),
        };
        submit_(std::move(request));
        send_answer(res, arrived.get());
    });
}

void HttpBridge::start() {
    if (listener_.joinable()) {
        return;
    }
    listening_done_ = false;
    listener_ = std::thread([this] {
        server_->listen_after_bind();
        listening_done_ = true;
    });
    // Wait until the server runs, so that a `stop` right after this one cannot miss it.
    while (!server_->is_running() && !listening_done_) {
        std::this_thread::yield();
    }
}

void HttpBridge::stop() {
    if (!server_) {
        return;
    }
    server_->stop();
    if (listener_.joinable()) {
        listener_.join();
    }
}

}  // namespace quillmark::shell
