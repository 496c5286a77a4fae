#pragma once

#include <cstdint>
#include <memory>

#include "udp/udp_socket.hpp"

namespace udp {

// An IPv4 UDP socket that child processes do not inherit. Closed when dropped.
class PosixUdpSocket final : public UdpSocket {
  public:
    static quillmark::base::Result<PosixUdpSocket> create();

    PosixUdpSocket(PosixUdpSocket&& other) noexcept;
    PosixUdpSocket& operator=(PosixUdpSocket&& other) noexcept;
    PosixUdpSocket(const PosixUdpSocket&) = delete;
    PosixUdpSocket& operator=(const PosixUdpSocket&) = delete;
    ~PosixUdpSocket() override;

    // Binds to 0.0.0.0 and the port (0: one the system picks).
    quillmark::base::Result<void> bind_any(std::uint16_t port);
    quillmark::base::Result<void> set_multicast_ttl(std::uint32_t ttl);
    quillmark::base::Result<void> set_multicast_loopback(bool on);
    quillmark::base::Result<void> set_broadcast(bool on);
    quillmark::base::Result<std::uint16_t> local_port() const;

    quillmark::base::Result<void> send_to(const Endpoint& destination,
                                          std::span<const std::uint8_t> datagram) override;
    // Many datagrams per system call (sendmmsg).
    std::optional<BatchFailure> send_all(std::span<const OutgoingDatagram> datagrams) override;

  private:
    explicit PosixUdpSocket(int fd);
    void close();

    int fd_ = -1;
    struct Batch;
    // Reused between batches so sending allocates only when a batch is the largest yet.
    std::unique_ptr<Batch> batch_;
};

// A new socket bound to 0.0.0.0 and the port (0: one the system picks). A failed bind closes
// it again.
quillmark::base::Result<PosixUdpSocket> open_bound_udp_socket(std::uint16_t port);

}  // namespace udp
