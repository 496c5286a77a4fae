#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "quillmark/keypad.hpp"

namespace quillmark::keypad {

// The channels a line selects while it is read: additions append in order (repeats allowed),
// exceptions remove every entry of their channels. Removal marks a cut per channel instead of
// scanning the list, so a long run of exceptions costs each one only its own channels.
class Selection {
  public:
    // Appends every linear index from `from` to `to` inclusive, in that direction.
    void add_range(std::uint32_t from, std::uint32_t to);
    // Removes every entry whose linear index lies in lo..hi.
    void remove_range(std::uint32_t lo, std::uint32_t hi);
    // Entries, repeats counted.
    std::size_t size() const { return live_; }
    // The selected channels in order, each once (its first entry kept).
    std::vector<ChannelAddress> channels() const;

  private:
    struct Channel {
        std::uint32_t cut = 0;   // entries of this channel before this position are removed
        std::uint32_t live = 0;  // entries of this channel at or after the cut
    };
    bool is_live(std::size_t position) const;
    void remove(Channel& channel);
    void compact();

    std::vector<std::uint32_t> entries_;
    std::unordered_map<std::uint32_t, Channel> by_index_;
    std::size_t live_ = 0;
};

}  // namespace quillmark::keypad
