#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>

#include "quillmark/frame.hpp"
#include "quillmark/keypad.hpp"

namespace quillmark {

// The keypad's hold map from (universe, channel) to a level, ascending by universe and then
// channel. Kept as one 512-channel block per universe so laying it over a frame and listing it
// cost per held universe, even when the whole address space is held.
class HeldLevels {
  public:
    // levels[i] is 0 wherever mask[i] is 0; mask[i] is 0xff where channel i + 1 is held.
    struct Block {
        UniverseBytes levels{};
        UniverseBytes mask{};
        bool operator==(const Block&) const = default;
    };

    // Adds the entry or replaces its level; a channel outside 1-512 is ignored.
    void set(ChannelAddress channel, std::uint8_t level);
    std::optional<std::uint8_t> get(ChannelAddress channel) const;
    void clear();
    bool empty() const { return count_ == 0; }
    std::size_t size() const { return count_; }

    // Blocks by universe, ascending.
    const std::map<std::uint16_t, Block>& blocks() const { return blocks_; }

    // Calls f(ChannelAddress, level) for every entry, ascending.
    template <typename F>
    void for_each(F&& f) const {
        for (const auto& [universe, block] : blocks_) {
            for (std::size_t i = 0; i < varnel::model::channels_per_universe; ++i) {
                if (block.mask[i] != 0) {
                    f(ChannelAddress{universe, static_cast<std::uint16_t>(i + 1)}, block.levels[i]);
                }
            }
        }
    }

    bool operator==(const HeldLevels&) const = default;

  private:
    std::map<std::uint16_t, Block> blocks_;
    std::size_t count_ = 0;
};

}  // namespace quillmark
