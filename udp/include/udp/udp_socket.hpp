#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "quillmark/base/result.hpp"
#include "udp/endpoint.hpp"

namespace udp {

struct OutgoingDatagram {
    Endpoint destination;
    std::span<const std::uint8_t> bytes;
};

// The first datagram of a batch that could not be sent, by its place in the batch.
struct BatchFailure {
    std::size_t index = 0;
    quillmark::base::Error error;
};

// Where the protocol senders put their datagrams. The real one is PosixUdpSocket; tests record
// instead.
class UdpSocket {
  public:
    virtual ~UdpSocket() = default;
    // Sends one datagram; the error is the system's.
    virtual quillmark::base::Result<void> send_to(const Endpoint& destination,
                                                  std::span<const std::uint8_t> datagram) = 0;

    // Sends every datagram in order, one datagram each, going on after a failure; returns the
    // first failure. Sockets that can hand the system many datagrams at once override this.
    virtual std::optional<BatchFailure> send_all(std::span<const OutgoingDatagram> datagrams) {
        std::optional<BatchFailure> first;
        for (std::size_t i = 0; i < datagrams.size(); ++i) {
            auto sent = send_to(datagrams[i].destination, datagrams[i].bytes);
            if (!sent && !first) {
                first = BatchFailure{i, sent.error()};
            }
        }
        return first;
    }
};

}  // namespace udp
