/*
 * Binds the output loop's clock, randomness and sender opening to the steady clock, the system's
 * secure random source and the real sACN and Art-Net senders.
 */
#include "quillmark/output_io.hpp"

#include <thread>

#include "quillmark/base/secure_random.hpp"

namespace quillmark {

MonotonicTime SteadyOutputClock::now() {
    return std::chrono::steady_clock::now();
}

void SteadyOutputClock::sleep_until(MonotonicTime deadline) {
    std::this_thread::sleep_until(deadline);
}

bool SystemRandomSource::fill(std::span<std::uint8_t> bytes) {
    // Only success or failure reaches the caller; the error's text is dropped.
    return base::fill_secure_random(bytes).ok();
}

base::Result<sacn::SacnSender> NetworkSenderOpener::open_sacn(sacn::SacnConfig config) {
    return sacn::open_sacn_sender(std::move(config));
}

base::Result<artnet::ArtnetSender> NetworkSenderOpener::open_artnet(
    std::optional<udp::Ipv4Address> artnet_to, bool artnet_from_one) {
    return artnet::open_artnet_sender(artnet_to, artnet_from_one);
}

}  // namespace quillmark
