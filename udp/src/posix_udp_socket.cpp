/*
 * Wraps a Linux IPv4 datagram socket: create opens it, bind_any and the setters configure it
 * through bind and setsockopt, and send_to or send_all put datagrams on the wire. Each call turns
 * an Endpoint into a sockaddr_in with the same helper, and each failing system call becomes the
 * Error for errno. The object owns its descriptor alone: a move hands it over and leaves -1
 * behind, and close or the destructor releases it once. send_all keeps its sendmmsg headers in a
 * Batch that grows to the largest send and is then reused.
 */
#include "udp/posix_udp_socket.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "quillmark/base/os_error.hpp"

namespace udp {
namespace {

using quillmark::base::last_os_error;

sockaddr_in to_sockaddr(const Ipv4Address& address, std::uint16_t port) {
    sockaddr_in result{};
    result.sin_family = AF_INET;
    result.sin_port = htons(port);
    std::memcpy(&result.sin_addr.s_addr, address.octets.data(), 4);
    return result;
}

// Every option used here takes an int passed by address; a nonzero return leaves the cause in
// errno.
quillmark::base::Result<void> set_int_option(int fd, int level, int name, int value) {
    if (setsockopt(fd, level, name, &value, sizeof value) != 0) {
        return last_os_error();
    }
    return {};
}

}  // namespace

// Three parallel arrays: messages[i] points at to[i] and bytes[i], so send_all sets those pointers
// again each round, after any resize may have moved the arrays.
struct PosixUdpSocket::Batch {
    std::vector<mmsghdr> messages;
    std::vector<iovec> bytes;
    std::vector<sockaddr_in> to;
};

// Only create calls this, once socket has succeeded; the Batch starts empty and grows on the first
// send_all.
PosixUdpSocket::PosixUdpSocket(int fd) : fd_(fd), batch_(std::make_unique<Batch>()) {}

quillmark::base::Result<PosixUdpSocket> PosixUdpSocket::create() {
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return last_os_error();
    }
#if defined(IP_MTU_DISCOVER) && defined(IP_PMTUDISC_PROBE)
    // By default the kernel sets "don't fragment" on datagrams that fit the path MTU (ours all
    // do: 1,144 bytes at most) yet keeps the right to fragment them, and so draws a hashed IP ID
    // for each. With fragmenting ruled out it sends ID 0, a field only reassembly reads. Probe
    // rather than do: no path MTU learnt from ICMP stops a send. Only speed hangs on it, so a
    // failure is let be.
    static_cast<void>(set_int_option(fd, IPPROTO_IP, IP_MTU_DISCOVER, IP_PMTUDISC_PROBE));
#endif
    return PosixUdpSocket(fd);
}

// The moved-from socket keeps -1 and no Batch, so its destructor closes nothing.
PosixUdpSocket::PosixUdpSocket(PosixUdpSocket&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), batch_(std::move(other.batch_)) {}

PosixUdpSocket& PosixUdpSocket::operator=(PosixUdpSocket&& other) noexcept {
    // Without the self-check, close would shut the very descriptor about to be kept.
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
        batch_ = std::move(other.batch_);
    }
    return *this;
}

PosixUdpSocket::~PosixUdpSocket() {
    close();
}

void PosixUdpSocket::close() {
    // Setting -1 makes any later call do nothing, so the descriptor is closed at most once.
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

quillmark::base::Result<void> PosixUdpSocket::bind_any(std::uint16_t port) {
    // All-zero octets mean every local address; port 0 asks the kernel for a free port, which
    // local_port reads back.
    sockaddr_in address = to_sockaddr(Ipv4Address{{0, 0, 0, 0}}, port);
    if (::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        return last_os_error();
    }
    return {};
}

quillmark::base::Result<void> PosixUdpSocket::set_multicast_ttl(std::uint32_t ttl) {
    return set_int_option(fd_, IPPROTO_IP, IP_MULTICAST_TTL, static_cast<int>(ttl));
}

quillmark::base::Result<void> PosixUdpSocket::set_multicast_loopback(bool on) {
    return set_int_option(fd_, IPPROTO_IP, IP_MULTICAST_LOOP, on ? 1 : 0);
}

quillmark::base::Result<void> PosixUdpSocket::set_broadcast(bool on) {
    return set_int_option(fd_, SOL_SOCKET, SO_BROADCAST, on ? 1 : 0);
}

quillmark::base::Result<std::uint16_t> PosixUdpSocket::local_port() const {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return last_os_error();
    }
    // The kernel reports the port in network order; after bind_any(0) this is the port it picked.
    return static_cast<std::uint16_t>(ntohs(address.sin_port));
}

quillmark::base::Result<void> PosixUdpSocket::send_to(const Endpoint& destination,
                                                      std::span<const std::uint8_t> datagram) {
    sockaddr_in address = to_sockaddr(destination.address, destination.port);
    ssize_t sent = ::sendto(fd_, datagram.data(), datagram.size(), 0,
                            reinterpret_cast<const sockaddr*>(&address), sizeof address);
    // A UDP datagram is sent whole or not at all, so any non-negative count is success.
    if (sent < 0) {
        return last_os_error();
    }
    return {};
}

std::optional<BatchFailure> PosixUdpSocket::send_all(std::span<const OutgoingDatagram> datagrams) {
    constexpr std::size_t kMaxPerCall = 1024;  // the kernel's limit per sendmmsg
    Batch& batch = *batch_;
    // The buffers only grow: a send of 1100 datagrams sizes them to 1024, and later smaller sends
    // reuse them. An empty span resizes nothing and returns no failure.
    const std::size_t size = std::min(datagrams.size(), kMaxPerCall);
    if (batch.messages.size() < size) {
        batch.messages.resize(size);
        batch.bytes.resize(size);
        batch.to.resize(size);
    }

    std::optional<BatchFailure> first;
    std::size_t next = 0;
    while (next < datagrams.size()) {
        // 1100 datagrams go as a round of 1024 and then a round of 76, both filling slots from 0.
        const std::size_t count = std::min(kMaxPerCall, datagrams.size() - next);
        for (std::size_t i = 0; i < count; ++i) {
            const OutgoingDatagram& datagram = datagrams[next + i];
            batch.to[i] = to_sockaddr(datagram.destination.address, datagram.destination.port);
            // iovec has no const form; sendmmsg only reads these bytes.
            batch.bytes[i].iov_base = const_cast<std::uint8_t*>(datagram.bytes.data());
            batch.bytes[i].iov_len = datagram.bytes.size();
            // Zeroing clears the control fields, the flags and msg_len before the address and the
            // single buffer are set.
            batch.messages[i] = {};
            batch.messages[i].msg_hdr.msg_name = &batch.to[i];
            batch.messages[i].msg_hdr.msg_namelen = sizeof(sockaddr_in);
            batch.messages[i].msg_hdr.msg_iov = &batch.bytes[i];
            batch.messages[i].msg_hdr.msg_iovlen = 1;
        }
        // sendmmsg stops at the first datagram it cannot send: note it and go on after it.
        std::size_t done = 0;
        while (done < count) {
            int sent = ::sendmmsg(fd_, batch.messages.data() + done,
                                  static_cast<unsigned>(count - done), 0);
            // A positive count is how many datagrams from `done` went out, fewer than asked when
            // one of them failed.
            if (sent > 0) {
                done += static_cast<std::size_t>(sent);
            } else if (sent < 0 && errno == EINTR) {
                continue;
            } else {
                if (!first) {
                    // The index counts across rounds. With datagram 3 too large, the first call
                    // sends 0 to 2, the next fails at done = 3, giving index 3, and sending
                    // resumes at 4.
                    first = BatchFailure{next + done, last_os_error()};
                }
                ++done;
            }
        }
        next += count;
    }
    return first;
}

quillmark::base::Result<PosixUdpSocket> open_bound_udp_socket(std::uint16_t port) {
    auto socket = PosixUdpSocket::create();
    if (!socket) {
        return socket;
    }
    // A failed create is passed on unchanged; on a failed bind only the error is returned, and the
    // socket's destructor closes its descriptor.
    if (auto bound = socket->bind_any(port); !bound) {
        return bound.error();
    }
    return socket;
}

}  // namespace udp
