#pragma once

// What the kernel's table of TCP sockets (/proc/net/tcp) says of the server under test's
// port: the connections waiting in its listener's queue, and the accepted ones.

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace http::testing {

namespace tcp_table_detail {

inline std::string local_of(std::uint16_t port) {
    char local[16];
    std::snprintf(local, sizeof local, "0100007F:%04X", port);
    return local;
}

}  // namespace tcp_table_detail

// How many connections wait in the queue of the listener on 127.0.0.1:`port`.
inline long waiting_to_be_accepted(std::uint16_t port) {
    std::ifstream table("/proc/net/tcp");
    const auto local = tcp_table_detail::local_of(port);
    std::string line;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string number, own, remote, state, queues;
        if (fields >> number >> own >> remote >> state >> queues && own == local && state == "0A") {
            return std::stol(queues.substr(queues.find(':') + 1), nullptr, 16);
        }
    }
    return -1;
}

// The clients' ports of the connections the server on `port` has accepted (its end has a
// descriptor, so an inode; one still in the queue has none).
inline std::set<std::uint16_t> accepted_clients(std::uint16_t port) {
    std::ifstream table("/proc/net/tcp");
    const auto local = tcp_table_detail::local_of(port);
    std::set<std::uint16_t> clients;
    std::string line;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string number, own, remote, state, queues, timer, retransmits, uid, timeouts, inode;
        if (fields >> number >> own >> remote >> state >> queues >> timer >> retransmits >> uid >>
                timeouts >> inode &&
            own == local && state == "01" && inode != "0") {
            clients.insert(static_cast<std::uint16_t>(
                std::stoul(remote.substr(remote.find(':') + 1), nullptr, 16)));
        }
    }
    return clients;
}

}  // namespace http::testing
