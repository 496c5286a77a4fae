#pragma once

// A small blocking HTTP/1.1 client for talking to the bridge over loopback in tests and
// benchmarks: one keep-alive connection, Content-Length bodies only.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace quillmark::testing {

using Headers = std::multimap<std::string, std::string>;

inline std::string lower_case(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

struct Response {
    int status = 0;
    Headers headers;  // names in lower case
    std::string body;

    std::string get_header_value(const std::string& name) const {
        const auto it = headers.find(lower_case(name));
        return it == headers.end() ? "" : it->second;
    }
    bool has_header(const std::string& name) const { return headers.count(lower_case(name)) > 0; }
};

// A connected TCP socket to 127.0.0.1:port, or -1. Reads give up after `timeout_s` seconds.
inline int connect_loopback(std::uint16_t port, int timeout_s = 30) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    timeval timeout{timeout_s, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

inline bool send_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t sent = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

class HttpClient {
  public:
    HttpClient(std::string host, std::uint16_t port) : host_(std::move(host)), port_(port) {}
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;
    ~HttpClient() { disconnect(); }

    std::optional<Response> Get(const std::string& path, const Headers& headers = {}) {
        return send_request("GET", path, headers, std::nullopt, "");
    }
    std::optional<Response> Post(const std::string& path, const Headers& headers,
                                 const std::string& body, const std::string& content_type) {
        return send_request("POST", path, headers, body, content_type);
    }

    std::optional<Response> send_request(const std::string& method, const std::string& path,
                                         const Headers& headers,
                                         const std::optional<std::string>& body,
                                         const std::string& content_type) {
        std::string request = method + " " + path + " HTTP/1.1\r\n";
        if (headers.find("Host") == headers.end()) {
            request += "Host: " + host_ + ":" + std::to_string(port_) + "\r\n";
        }
        for (const auto& [name, value] : headers) {
            request += name + ": " + value + "\r\n";
        }
        if (body) {
            request += "Content-Type: " + content_type + "\r\n";
            request += "Content-Length: " + std::to_string(body->size()) + "\r\n";
        }
        request += "\r\n";
        if (body) {
            request += *body;
        }
        // A kept connection the server has closed meanwhile is opened anew, once.
        for (int attempt = 0; attempt < 2; ++attempt) {
            const bool reused = fd_ >= 0;
            if (!reused && (fd_ = connect_loopback(port_)) < 0) {
                return std::nullopt;
            }
            bool nothing_read = true;
            auto response = send_all(fd_, request) ? read_response(nothing_read) : std::nullopt;
            if (response) {
                if (lower_case(response->get_header_value("Connection")) == "close") {
                    disconnect();
                }
                return response;
            }
            disconnect();
            if (!reused || !nothing_read) {
                break;
            }
        }
        return std::nullopt;
    }

  private:
    void disconnect() {
        if (fd_ >= 0) {
            close(fd_);
            fd_ = -1;
        }
    }

    bool fill() {
        char chunk[64 * 1024];
        const ssize_t got = recv(fd_, chunk, sizeof chunk, 0);
        if (got <= 0) {
            return false;
        }
        buffer_.append(chunk, static_cast<std::size_t>(got));
        return true;
    }

    std::optional<Response> read_response(bool& nothing_read) {
        buffer_.clear();
        std::size_t end = std::string::npos;
        while ((end = buffer_.find("\r\n\r\n")) == std::string::npos) {
            if (!fill()) {
                return std::nullopt;
            }
            nothing_read = false;
        }
        Response response;
        std::string_view head(buffer_.data(), end + 2);
        const auto status_end = head.find("\r\n");
        const auto status_line = head.substr(0, status_end);
        if (!status_line.starts_with("HTTP/1.1 ") || status_line.size() < 12) {
            return std::nullopt;
        }
        response.status = std::stoi(std::string(status_line.substr(9, 3)));
        head.remove_prefix(status_end + 2);
        while (!head.empty()) {
            const auto line_end = head.find("\r\n");
            const auto line = head.substr(0, line_end);
            head.remove_prefix(line_end + 2);
            const auto colon = line.find(':');
            auto value = line.substr(colon + 1);
            while (value.starts_with(' ')) {
                value.remove_prefix(1);
            }
            response.headers.emplace(lower_case(std::string(line.substr(0, colon))),
                                     std::string(value));
        }
        const auto length = std::stoul("0" + response.get_header_value("Content-Length"));
        const std::size_t total = end + 4 + length;
        buffer_.reserve(total);
        while (buffer_.size() < total) {
            if (!fill()) {
                return std::nullopt;
            }
        }
        buffer_.resize(total);
        buffer_.erase(0, end + 4);
        response.body = std::move(buffer_);
        buffer_ = std::string();
        return response;
    }

    std::string host_;
    std::uint16_t port_;
    int fd_ = -1;
    std::string buffer_;
};

}  // namespace quillmark::testing
