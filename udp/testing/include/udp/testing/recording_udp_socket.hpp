#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "udp/udp_socket.hpp"

namespace udp::testing {

struct RecordedDatagram {
    Endpoint destination;
    std::vector<std::uint8_t> bytes;
};

// What a RecordingUdpSocket saw, shared with whoever watches it after the socket moved into a
// sender. `fail_with` makes every later send fail with that error (and record nothing).
struct DatagramLog {
    std::vector<RecordedDatagram> datagrams;
    std::optional<quillmark::base::Error> fail_with;
};

// A socket that sends nothing and keeps every datagram in order, for tests.
class RecordingUdpSocket final : public UdpSocket {
  public:
    explicit RecordingUdpSocket(std::shared_ptr<DatagramLog> log) : log_(std::move(log)) {}

    quillmark::base::Result<void> send_to(const Endpoint& destination,
                                          std::span<const std::uint8_t> datagram) override {
        if (log_->fail_with) {
            return *log_->fail_with;
        }
        log_->datagrams.push_back({destination, {datagram.begin(), datagram.end()}});
        return {};
    }

  private:
    std::shared_ptr<DatagramLog> log_;
};

}  // namespace udp::testing
