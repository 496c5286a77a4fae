#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>

#include "artnet/sender.hpp"
#include "quillmark/base/result.hpp"
#include "sacn/sender.hpp"
#include "udp/endpoint.hpp"

namespace quillmark {

using MonotonicTime = std::chrono::steady_clock::time_point;

// The output thread's clock. The real one is the monotonic clock; tests step a fake.
class OutputClock {
  public:
    virtual ~OutputClock() = default;
    virtual MonotonicTime now() = 0;
    virtual void sleep_until(MonotonicTime deadline) = 0;
};

class SteadyOutputClock final : public OutputClock {
  public:
    MonotonicTime now() override;
    void sleep_until(MonotonicTime deadline) override;
};

// Where the sACN CID comes from.
class RandomSource {
  public:
    virtual ~RandomSource() = default;
    // Fills every byte, or answers false when the source cannot.
    virtual bool fill(std::span<std::uint8_t> bytes) = 0;
};

// The system's secure random source.
class SystemRandomSource final : public RandomSource {
  public:
    bool fill(std::span<std::uint8_t> bytes) override;
};

// Opens the senders. The real one opens system sockets; tests hand out recording ones.
class SenderOpener {
  public:
    virtual ~SenderOpener() = default;
    virtual base::Result<sacn::SacnSender> open_sacn(sacn::SacnConfig config) = 0;
    virtual base::Result<artnet::ArtnetSender> open_artnet(
        std::optional<udp::Ipv4Address> artnet_to, bool artnet_from_one) = 0;
};

class NetworkSenderOpener final : public SenderOpener {
  public:
    base::Result<sacn::SacnSender> open_sacn(sacn::SacnConfig config) override;
    base::Result<artnet::ArtnetSender> open_artnet(std::optional<udp::Ipv4Address> artnet_to,
                                                   bool artnet_from_one) override;
};

}  // namespace quillmark
