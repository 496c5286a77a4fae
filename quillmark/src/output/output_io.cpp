#include "quillmark/output_io.hpp"

#include <sys/random.h>

#include <cerrno>
#include <thread>

namespace quillmark {

MonotonicTime SteadyOutputClock::now() {
    return std::chrono::steady_clock::now();
}

void SteadyOutputClock::sleep_until(MonotonicTime deadline) {
    std::this_thread::sleep_until(deadline);
}

bool SystemRandomSource::fill(std::span<std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t got = getrandom(bytes.data() + done, bytes.size() - done, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        done += static_cast<std::size_t>(got);
    }
    return true;
}

sacn::Result<sacn::SacnSender> NetworkSenderOpener::open_sacn(sacn::SacnConfig config) {
    return sacn::open_sacn_sender(std::move(config));
}

varnel::model::Result<ArtnetSender> NetworkSenderOpener::open_artnet(
    std::optional<udp::Ipv4Address> artnet_to, bool artnet_from_one) {
    return open_artnet_sender(artnet_to, artnet_from_one);
}

}  // namespace quillmark
