#include "quillmark/output_loop.hpp"

namespace quillmark {

namespace {
constexpr UniverseBytes kZeroUniverse{};
}

base::Result<void> end_all_streams(OutputLinks& links) {
    std::optional<base::Error> failure;
    if (links.sacn_sender && !links.sent.empty()) {
        for (std::uint16_t universe : links.sent) {
            for (int packet = 0; packet < 3 && !failure; ++packet) {
                auto sent = sacn::send_sacn_universe(*links.sacn_sender, universe, {}, true);
                if (!sent) {
                    failure = sent.error();
                }
            }
            if (failure) {
                break;
            }
        }
    }
    if (links.artnet_sender) {
        for (std::uint16_t universe : links.sent) {
            auto sent = send_artnet_universe(*links.artnet_sender, universe, kZeroUniverse);
            if (!sent && !failure) {
                failure = sent.error();
            }
        }
    }
    links.sacn_sender.reset();
    links.artnet_sender.reset();
    links.sent.clear();
    links.last_discovery.reset();
    if (failure) {
        return *failure;
    }
    return {};
}

}  // namespace quillmark
