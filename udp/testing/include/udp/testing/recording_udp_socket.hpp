#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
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

// Picks the sends that fail: by where the datagram goes, what it holds, and its place among
// every send the log's sockets were asked for (counted from 0, failed ones included).
using SendPicker = std::function<bool(const Endpoint& destination,
                                      std::span<const std::uint8_t> bytes, std::size_t index)>;

// A chosen failure: the sends `picks` chooses fail with `error` (and record nothing).
struct ChosenFailure {
    SendPicker picks;
    quillmark::base::Error error;
};

// The send at this place among every send asked for.
inline SendPicker send_number(std::size_t index) {
    return [index](const Endpoint&, std::span<const std::uint8_t>, std::size_t at) {
        return at == index;
    };
}

// Every send to this destination.
inline SendPicker sends_to(Endpoint destination) {
    return [destination](const Endpoint& to, std::span<const std::uint8_t>, std::size_t) {
        return to == destination;
    };
}

// What a RecordingUdpSocket saw, shared with whoever watches it after the socket moved into a
// sender. `fail_with` makes every later send fail with that error (and record nothing);
// `failures` fail only the sends they pick, the first that picks a send giving its error.
struct DatagramLog {
    std::vector<RecordedDatagram> datagrams;
    std::optional<quillmark::base::Error> fail_with;
    std::vector<ChosenFailure> failures;
    std::size_t asked = 0;  // sends asked for so far, failed ones included
};

// A socket that sends nothing and keeps every datagram in order, for tests.
class RecordingUdpSocket final : public UdpSocket {
  public:
    explicit RecordingUdpSocket(std::shared_ptr<DatagramLog> log) : log_(std::move(log)) {}

    quillmark::base::Result<void> send_to(const Endpoint& destination,
                                          std::span<const std::uint8_t> datagram) override {
        const std::size_t index = log_->asked++;
        if (log_->fail_with) {
            return *log_->fail_with;
        }
        for (const auto& failure : log_->failures) {
            if (failure.picks(destination, datagram, index)) {
                return failure.error;
            }
        }
        log_->datagrams.push_back({destination, {datagram.begin(), datagram.end()}});
        return {};
    }

  private:
    std::shared_ptr<DatagramLog> log_;
};

}  // namespace udp::testing
