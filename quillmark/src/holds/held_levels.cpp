/*
 * Stores keypad-held levels per universe, as blocks of a level and a mask byte per channel. A mask
 * of 0xff marks a held channel, and count_ counts the distinct held channels. get reads one
 * channel back; clear drops everything.
 */
#include "quillmark/held_levels.hpp"

namespace quillmark {

void HeldLevels::set(ChannelAddress channel, std::uint8_t level) {
    // A channel outside 1 to 512 is silently ignored, and the universe is not checked.
    if (channel.channel < 1 || channel.channel > varnel::model::channels_per_universe) {
        return;
    }
    Block& block = blocks_[channel.universe];
    const std::size_t i = channel.channel - 1u;
    // Only the first hold of a channel is counted. Setting it again changes just its level.
    if (block.mask[i] == 0) {
        block.mask[i] = 0xff;
        ++count_;
    }
    block.levels[i] = level;
}

std::optional<std::uint8_t> HeldLevels::get(ChannelAddress channel) const {
    if (channel.channel < 1 || channel.channel > varnel::model::channels_per_universe) {
        return std::nullopt;
    }
    auto it = blocks_.find(channel.universe);
    if (it == blocks_.end() || it->second.mask[channel.channel - 1u] == 0) {
        return std::nullopt;
    }
    return it->second.levels[channel.channel - 1u];
}

void HeldLevels::clear() {
    blocks_.clear();
    count_ = 0;
}

}  // namespace quillmark
