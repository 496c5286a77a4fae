#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "quillmark/app/config/embedded_files.hpp"
#include "quillmark/app/host.hpp"
#include "quillmark/shell/bridge_token.hpp"
#include "varnel/model/result.hpp"

namespace httplib {
class Server;
}

namespace quillmark::shell {

struct BridgeOptions {
    std::uint16_t port = 0;  // 0: the system chooses
    std::size_t body_limit = 1024 * 1024;
    std::string configured_policy;  // the page's policy before its hashes are added
};

// The page's way in: a loopback HTTP server that serves the embedded files and takes
// commands as POST /ipc/<name>. A command must come from our own page (exact Host and
// Origin) with the run's token; anything else is refused before it reaches `submit`. HTTP
// threads never run a command: `submit` hands it to the main loop and the thread waits for
// its one answer.
class HttpBridge {
  public:
    using Submit = std::function<void(app::Request)>;

    static varnel::model::Result<std::unique_ptr<HttpBridge>> bind(
        const BridgeOptions& options, BridgeToken token, const app::config::EmbeddedFiles& files,
        Submit submit);

    HttpBridge(const HttpBridge&) = delete;
    HttpBridge& operator=(const HttpBridge&) = delete;
    ~HttpBridge();

    std::uint16_t port() const { return port_; }
    // http://127.0.0.1:PORT/index.html#token=... — for the one line printed at start only.
    std::string page_address() const;

    // Serves on a thread of its own until `stop`.
    void start();
    // Stops serving and waits for the server's threads.
    void stop();

  private:
    HttpBridge() = default;
    void install_routes();

    std::unique_ptr<httplib::Server> server_;
    std::thread listener_;
    std::atomic<bool> listening_done_ = false;
    std::uint16_t port_ = 0;
    std::string host_;    // "127.0.0.1:PORT"
    std::string origin_;  // "http://127.0.0.1:PORT"
    BridgeOptions options_;
    BridgeToken token_;
    const app::config::EmbeddedFiles* files_ = nullptr;
    Submit submit_;
};

}  // namespace quillmark::shell
