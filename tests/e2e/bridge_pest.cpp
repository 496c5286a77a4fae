// Slow readers against the bridge, for the end-to-end tests: `count` connections, each with a
// 2 KiB receive buffer, each sending 4,000 pipelined requests for a missing page and then
// reading 512 bytes every 0.25 s; a connection the program closes is opened anew. Runs as the
// account `uid` when given (it must start as root for that). Prints "ready" once every
// connection has been opened once, and what happened when SIGTERM ends it.
//
//   bridge_pest <port> <count> [uid]
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

volatile sig_atomic_t stopping = 0;

struct Pest {
    int fd = -1;
    std::size_t sent = 0;  // of the pipelined requests
};

int open_one(std::uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int small = 2048;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // loopback only
    address.sin_port = htons(port);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    fcntl(fd, F_SETFL, O_NONBLOCK);
    return fd;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: bridge_pest <port> <count> [uid]\n");
        return 2;
    }
    const auto port = static_cast<std::uint16_t>(std::atoi(argv[1]));
    const int count = std::atoi(argv[2]);
    if (argc > 3) {
        const auto uid = static_cast<uid_t>(std::atoi(argv[3]));
        if (setgid(uid) != 0 || setuid(uid) != 0) {
            std::perror("setuid");
            return 2;
        }
    }
    signal(SIGTERM, [](int) { stopping = 1; });
    signal(SIGPIPE, SIG_IGN);

    std::string requests;
    const std::string one =
        "GET /nope HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
    for (int i = 0; i < 4000; ++i) {
        requests += one;
    }
    std::vector<Pest> pests(static_cast<std::size_t>(count));
    long opened = 0, closed = 0, bytes = 0;
    bool ready = false;
    while (!stopping) {
        for (auto& p : pests) {
            if (p.fd < 0) {
                p.fd = open_one(port);
                p.sent = 0;
                opened += p.fd >= 0;
            }
            if (p.fd < 0) {
                continue;
            }
            while (p.sent < requests.size()) {
                const ssize_t n =
                    send(p.fd, requests.data() + p.sent, requests.size() - p.sent, MSG_NOSIGNAL);
                if (n <= 0) {
                    break;
                }
                p.sent += static_cast<std::size_t>(n);
            }
            char buffer[512];
            const ssize_t got = recv(p.fd, buffer, sizeof buffer, 0);
            if (got > 0) {
                bytes += got;
            } else if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
                close(p.fd);
                p.fd = -1;
                ++closed;
            }
        }
        if (!ready) {
            std::printf("ready\n");
            std::fflush(stdout);
            ready = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    std::fprintf(stderr, "bridge_pest: %ld opened, %ld closed by the program, %ld bytes read\n",
                 opened, closed, bytes);
    return 0;
}
