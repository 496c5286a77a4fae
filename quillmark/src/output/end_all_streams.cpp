#include "quillmark/output_loop.hpp"

namespace quillmark {

base::Result<void> end_all_streams(OutputLinks& links) {
    std::optional<base::Error> failure;
    if (links.sacn_sender && !links.sent.empty()) {
        for (std::uint16_t universe : links.sent) {
            if (auto ended = sacn::end_sacn_universe(*links.sacn_sender, universe); !ended) {
                failure = ended.error();
                break;
            }
        }
    }
    if (links.artnet_sender) {
        for (std::uint16_t universe : links.sent) {
            auto ended = artnet::end_artnet_universe(*links.artnet_sender, universe);
            if (!ended && !failure) {
                failure = ended.error();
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
