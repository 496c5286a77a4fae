#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "keypad/channel_table.hpp"
#include "quillmark/keypad.hpp"

namespace quillmark::keypad {

// The channels a line selects while it is read: additions append in order (repeats allowed),
// exceptions remove every entry of their channels. Removal marks a cut per channel instead of
// scanning the list, so a long run of exceptions costs each one only its own channels. The
// per-channel table is built at the first exception: lines without one only need a list.
class Selection {
  public:
    // Appends every linear index from `from` to `to` inclusive, in that direction.
    void add_range(std::uint32_t from, std::uint32_t to);
    // Removes every entry whose linear index lies in lo..hi.
    void remove_range(std::uint32_t lo, std::uint32_t hi);
    // Entries, repeats counted.
    std::size_t size() const { return live_; }
    // The selected channels in order, each once (its first entry kept). Call once, at the end.
    std::vector<ChannelAddress> take_channels();

  private:
    void remove(ChannelEntry& channel);
    void compact();
    void build_table();
    std::vector<ChannelAddress> distinct_in_order() const;

    std::vector<std::uint32_t> entries_;
    ChannelTable by_index_;
    std::size_t live_ = 0;
    bool has_table_ = false;
};

}  // namespace quillmark::keypad
