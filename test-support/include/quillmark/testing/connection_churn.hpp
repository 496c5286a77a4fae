#pragma once

// Connections that come and go as fast as a server ends them, as another program's flood
// would: `count` connects to 127.0.0.1:`port` kept going, each sending nothing; one the server
// ends (or one that fails) is opened anew at once. Or, open-loop, connects as fast as they can
// be made.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <vector>

namespace quillmark::testing {

// Counted as it goes, for another thread to read.
struct ChurnCounts {
    std::atomic<long> opened = 0;
    std::atomic<long> ended = 0;  // by the server, or failed
};

// Runs until `stopping()` is true (looked at every 50 ms at least). Loopback only.
template <typename Stopping>
void churn_connections(std::uint16_t port, int count, Stopping stopping, ChurnCounts& counts) {
    const int poller = epoll_create1(EPOLL_CLOEXEC);
    if (poller < 0) {
        return;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    std::vector<int> fds(static_cast<std::size_t>(count), -1);
    const auto open_one = [&](std::size_t slot) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            return;
        }
        epoll_event event{};
        event.events = EPOLLIN | EPOLLRDHUP;
        event.data.u64 = slot;
        if ((connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 &&
             errno != EINPROGRESS) ||
            epoll_ctl(poller, EPOLL_CTL_ADD, fd, &event) != 0) {
            ::close(fd);
            ++counts.ended;
            return;
        }
        fds[slot] = fd;
        ++counts.opened;
    };
    std::vector<epoll_event> events(256);
    while (!stopping()) {
        bool missing = false;
        for (std::size_t slot = 0; slot < fds.size(); ++slot) {
            if (fds[slot] < 0) {
                open_one(slot);
                missing = missing || fds[slot] < 0;
            }
        }
        // Ports or descriptors ran out for a moment: a short wait before trying again.
        const int ready =
            epoll_wait(poller, events.data(), static_cast<int>(events.size()), missing ? 5 : 50);
        for (int i = 0; i < ready; ++i) {
            const auto slot = static_cast<std::size_t>(events[i].data.u64);
            if (fds[slot] >= 0) {
                ::close(fds[slot]);  // also leaves the epoll set
                fds[slot] = -1;
                ++counts.ended;
                open_one(slot);
            }
        }
    }
    for (const int fd : fds) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    ::close(poller);
}

// Connects to 127.0.0.1:`port` as fast as it can and closes each connect as soon as it has
// started, never waiting for the server to take or refuse it, until `stopping()` is true.
// Counts the connects started. Loopback only.
template <typename Stopping>
void flood_connects(std::uint16_t port, Stopping stopping, std::atomic<long>& started) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    while (!stopping()) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            continue;
        }
        connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        ::close(fd);
        ++started;
    }
}

}  // namespace quillmark::testing
