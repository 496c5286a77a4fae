/*
 * Ends the streams of given universes on an sACN or Art-Net sender. On shutdown or a settings
 * change, it ends every sent universe on whichever senders are open and then closes them. Each end
 * is tried even after a failure, and only the first failure is reported.
 */
#include "quillmark/output_loop.hpp"

namespace quillmark {
namespace {

base::Result<void> end_stream(sacn::SacnSender& sender, std::uint16_t universe) {
    return sacn::end_sacn_universe(sender, universe);
}

base::Result<void> end_stream(artnet::ArtnetSender& sender, std::uint16_t universe) {
    return artnet::end_artnet_universe(sender, universe);
}

// One failed end must not leave the universes after it lit.
template <typename Sender>
base::Result<void> end_each_stream(Sender& sender, std::span<const std::uint16_t> universes) {
    std::optional<base::Error> first;
    for (std::uint16_t universe : universes) {
        if (auto ended = end_stream(sender, universe); !ended && !first) {
            first = ended.error();
        }
    }
    if (first) {
        return *first;
    }
    return {};
}

}  // namespace

base::Result<void> end_streams(sacn::SacnSender& sender, std::span<const std::uint16_t> universes) {
    return end_each_stream(sender, universes);
}

base::Result<void> end_streams(artnet::ArtnetSender& sender,
                               std::span<const std::uint16_t> universes) {
    return end_each_stream(sender, universes);
}

base::Result<void> end_all_streams(OutputLinks& links) {
    base::Result<void> result;
    if (links.sacn_sender) {
        result = end_streams(*links.sacn_sender, links.sent);
    }
    if (links.artnet_sender) {
        // An sACN failure is kept ahead of an Art-Net one.
        if (auto ended = end_streams(*links.artnet_sender, links.sent); !ended && result) {
            result = std::move(ended);
        }
    }
    // The links are emptied even when ending failed, so the next open starts from no senders, no
    // sent universes and a fresh discovery.
    links.sacn_sender.reset();
    links.artnet_sender.reset();
    links.sent.clear();
    links.last_discovery.reset();
    return result;
}

}  // namespace quillmark
