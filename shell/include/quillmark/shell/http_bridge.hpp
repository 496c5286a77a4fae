#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "quillmark/app/config/embedded_files.hpp"
#include "quillmark/app/host.hpp"
#include "quillmark/base/result.hpp"
#include "quillmark/shell/bridge_token.hpp"

namespace http {
class LoopbackHttpServer;
struct HttpRequest;
class Reply;
}  // namespace http

namespace quillmark::shell {

struct BridgeOptions {
    std::uint16_t port = 0;  // 0: the system chooses
    std::size_t body_limit = 1024 * 1024;
    // A request whose head and body take longer than this to arrive is dropped.
    std::chrono::milliseconds request_deadline{2000};
    std::string configured_policy;  // the page's policy before its hashes are added
};

// The page's way in: a loopback HTTP server that serves the embedded files and takes
// commands as POST /ipc/<name>. Only programs of the user this one runs as may connect. A
// command must come from our own page (exact Host and Origin) with the run's token; anything
// else is refused before it reaches `submit`. The
// bridge's one thread never runs a command: `submit` hands it to the commands' loop, and its one
// answer comes back through the responder for the bridge's thread to write. Slow or idle
// connections cost little and hold up nobody.
class HttpBridge {
  public:
    using Submit = std::function<void(app::Request)>;

    static base::Result<std::unique_ptr<HttpBridge>> bind(const BridgeOptions& options,
                                                          BridgeToken token,
                                                          const app::config::EmbeddedFiles& files,
                                                          Submit submit);

    HttpBridge(const HttpBridge&) = delete;
    HttpBridge& operator=(const HttpBridge&) = delete;
    ~HttpBridge();

    std::uint16_t port() const { return port_; }
    // http://127.0.0.1:PORT/index.html#token=... — for the one line printed at start only.
    std::string page_address() const;

    // Serves on a thread of its own until `stop`.
    void start();
    // Stops serving and waits for the thread: new connections are refused at once, the
    // answers already begun or on their way go out whole (1.5 s and 8 MB at most; one whose
    // reader stops taking it is cut), every other connection is closed cleanly, and later
    // answers are dropped.
    void stop();

  private:
    HttpBridge() = default;
    void handle(http::HttpRequest request, http::Reply reply) const;
    void serve_file(const http::HttpRequest& request, http::Reply reply) const;
    void take_command(http::HttpRequest request, http::Reply reply) const;

    std::unique_ptr<http::LoopbackHttpServer> server_;
    std::uint16_t port_ = 0;
    std::string host_;    // "127.0.0.1:PORT"
    std::string origin_;  // "http://127.0.0.1:PORT"
    BridgeOptions options_;
    BridgeToken token_;
    const app::config::EmbeddedFiles* files_ = nullptr;
    Submit submit_;
};

}  // namespace quillmark::shell
