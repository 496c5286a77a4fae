#pragma once

// A bare TCP connection to the server under test: raw bytes out, answers read back as they
// come, and whether the server ended the connection.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace http::testing {

struct Answer {
    int status = 0;
    std::string head;
    std::string body;
};

class RawConnection {
  public:
    // `receive_buffer`: a small one makes a slow reader.
    explicit RawConnection(std::uint16_t port, int receive_buffer = 0) {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (receive_buffer > 0) {
            setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
        }
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;
    ~RawConnection() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }

    bool connected() const { return fd_ >= 0; }
    int fd() const { return fd_; }

    bool send(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (sent <= 0) {
                return false;
            }
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        }
        return true;
    }
    void half_close() { shutdown(fd_, SHUT_WR); }

    // The next whole answer, or none when the connection ended (or `wait` passed) first.
    std::optional<Answer> next(std::chrono::milliseconds wait = std::chrono::seconds(10)) {
        for (;;) {
            if (auto answer = take_answer()) {
                return answer;
            }
            if (!fill(wait)) {
                return std::nullopt;
            }
        }
    }

    // True once the server has ended the connection (reading and dropping what comes first).
    bool ended(std::chrono::milliseconds wait = std::chrono::seconds(10)) {
        while (fill(wait)) {
        }
        return ended_;
    }

    // Once ended: whether by a reset rather than the server's clean close.
    bool was_reset() const { return was_reset_; }

    // Reads at most `bytes` that are there now; false once the connection has ended.
    bool read_some(std::size_t bytes) {
        std::string chunk(bytes, '\0');
        const ssize_t got = recv(fd_, chunk.data(), chunk.size(), MSG_DONTWAIT);
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
            ended_ = true;
            return false;
        }
        if (got > 0) {
            buffer_.append(chunk, 0, static_cast<std::size_t>(got));
        }
        return true;
    }

    // Every whole answer read so far.
    std::vector<Answer> answers() {
        std::vector<Answer> all;
        while (auto answer = take_answer()) {
            all.push_back(std::move(*answer));
        }
        return all;
    }

  private:
    bool fill(std::chrono::milliseconds wait) {
        if (ended_) {
            return false;
        }
        pollfd ready{fd_, POLLIN, 0};
        if (poll(&ready, 1, static_cast<int>(wait.count())) <= 0) {
            return false;
        }
        char chunk[64 * 1024];
        const ssize_t got = recv(fd_, chunk, sizeof chunk, 0);
        if (got <= 0) {
            ended_ = true;
            was_reset_ = got < 0 && errno == ECONNRESET;
            return false;
        }
        buffer_.append(chunk, static_cast<std::size_t>(got));
        return true;
    }

    std::optional<Answer> take_answer() {
        const auto end = buffer_.find("\r\n\r\n");
        if (end == std::string::npos || !buffer_.starts_with("HTTP/1.1 ")) {
            return std::nullopt;
        }
        Answer answer;
        answer.head = buffer_.substr(0, end + 4);
        answer.status = std::stoi(buffer_.substr(9, 3));
        std::size_t length = 0;
        if (const auto at = answer.head.find("Content-Length: "); at != std::string::npos) {
            length = std::stoul(answer.head.substr(at + 16));
        }
        if (buffer_.size() < end + 4 + length) {
            return std::nullopt;
        }
        answer.body = buffer_.substr(end + 4, length);
        buffer_.erase(0, end + 4 + length);
        return answer;
    }

    int fd_ = -1;
    bool ended_ = false;
    bool was_reset_ = false;
    std::string buffer_;
};

}  // namespace http::testing
