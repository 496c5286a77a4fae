#pragma once

#include <httplib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace quillmark::testing {

// Creates a test certificate authority and a certificate for 127.0.0.1 signed by it.
inline bool make_test_certificates(const std::filesystem::path& dir) {
    std::string d = "'" + dir.string() + "'";
    std::string cmd =
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2"
        " -subj '/CN=Quillmark test CA' -addext 'basicConstraints=critical,CA:TRUE'"
        " -addext 'keyUsage=critical,keyCertSign' -keyout " +
        d + "/ca.key -out " + d +
        "/ca.crt >/dev/null 2>&1 && "
        "openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj '/CN=127.0.0.1'"
        " -addext 'subjectAltName=IP:127.0.0.1' -keyout " +
        d + "/server.key -out " + d +
        "/server.csr >/dev/null 2>&1 && "
        "openssl x509 -req -days 2 -copy_extensions copy -CAcreateserial -in " +
        d + "/server.csr -CA " + d + "/ca.crt -CAkey " + d + "/ca.key -out " + d +
        "/server.crt >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

// An HTTPS server on 127.0.0.1 serving what the test puts at each path; 404 elsewhere.
class HttpsTestServer {
  public:
    struct Reply {
        int status = 200;
        std::string body;
        std::string location;  // for redirects
    };

    HttpsTestServer(const std::filesystem::path& cert, const std::filesystem::path& key)
        : server_(cert.c_str(), key.c_str()) {
        server_.Get(R"(/.*)", [this](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard lock(mutex_);
            auto found = replies_.find(request.path);
            if (found == replies_.end()) {
                response.status = 404;
                return;
            }
            accepts_[request.path] = request.get_header_value("Accept");
            response.status = found->second.status;
            if (!found->second.location.empty()) {
                response.set_header("Location", found->second.location);
            }
            if (auto trickle = trickles_.find(request.path); trickle != trickles_.end()) {
                const std::string body = found->second.body;
                const std::size_t burst = trickle->second;
                response.set_content_provider(
                    body.size(), "application/octet-stream",
                    [body, burst](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                        if (offset >= burst) {
                            std::this_thread::sleep_for(std::chrono::milliseconds(100));
                        }
                        const std::size_t count = offset < burst ? burst - offset : 1;
                        return sink.is_writable() && sink.write(body.data() + offset, count);
                    });
                return;
            }
            response.set_content(found->second.body, "application/octet-stream");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // stop() only reaches a server that is already listening.
        while (port_ > 0 && !server_.is_running()) {
            std::this_thread::yield();
        }
    }

    ~HttpsTestServer() {
        server_.stop();
        thread_.join();
    }

    bool running() const { return server_.is_valid() && port_ > 0; }
    std::string base() const { return "https://127.0.0.1:" + std::to_string(port_); }

    void put(const std::string& path, Reply reply) {
        std::lock_guard lock(mutex_);
        replies_[path] = std::move(reply);
    }
    // The reply at `path` sends `burst` bytes at once, then one byte every 100 ms.
    void trickle(const std::string& path, std::size_t burst) {
        std::lock_guard lock(mutex_);
        trickles_[path] = burst;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        replies_.clear();
        trickles_.clear();
        accepts_.clear();
    }
    std::string accept_header(const std::string& path) {
        std::lock_guard lock(mutex_);
        return accepts_[path];
    }

  private:
    httplib::SSLServer server_;
    int port_ = -1;
    std::thread thread_;
    std::mutex mutex_;
    std::map<std::string, Reply> replies_;
    std::map<std::string, std::string> accepts_;
    std::map<std::string, std::size_t> trickles_;
};

}  // namespace quillmark::testing
