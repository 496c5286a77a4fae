/*
 * Collects the linear channel indices a keypad line selects, as an append-only list of entries
 * plus, after the first removal, a per-channel table. add_range appends entries and counts them
 * live. remove_range marks each hit channel's cut at the current list length, so the channel's
 * earlier entries are dead and its later ones live. take_channels then lists each channel once at
 * its first live entry. With no table it does so by a bitset over the index span, and with a table
 * by the cut and listed flags.
 */
#include "keypad/selection.hpp"

#include <algorithm>

namespace quillmark::keypad {

void Selection::add_range(std::uint32_t from, std::uint32_t to) {
    // Walks downward when from is above to: from 7 to 5 gives step -1, count 3 and entries 7, 6,
    // 5.
    const std::int64_t step = from <= to ? 1 : -1;
    const std::size_t count = (from <= to ? to - from : from - to) + 1;
    // Drop removed entries once they outnumber the live ones, so a line that keeps adding
    // and removing does not grow without end.
    if (entries_.size() - live_ > live_ + count + KEYPAD_LIMIT) {
        // Dead entries exist only after remove_range, which builds the table first, so compact can
        // read each entry's cut from it.
        compact();
    }
    entries_.reserve(entries_.size() + count);
    if (has_table_) {
        by_index_.reserve(by_index_.size() + count);
    }
    std::int64_t index = from;
    for (std::size_t i = 0; i < count; ++i, index += step) {
        entries_.push_back(static_cast<std::uint32_t>(index));
        if (has_table_) {
            ++by_index_.at(static_cast<std::uint32_t>(index)).live;
        }
    }
    live_ += count;
}

void Selection::remove_range(std::uint32_t lo, std::uint32_t hi) {
    if (live_ == 0) {
        return;
    }
    if (!has_table_) {
        build_table();
    }
    // Visit whichever is smaller: the channels of the range or the channels seen so far.
    if (static_cast<std::size_t>(hi - lo) + 1 <= by_index_.size()) {
        // A 64-bit counter, so a range ending at the largest 32-bit index still stops.
        for (std::uint64_t index = lo; index <= hi; ++index) {
            if (ChannelEntry* channel = by_index_.find(static_cast<std::uint32_t>(index))) {
                remove(*channel);
            }
        }
    } else {
        by_index_.for_each([&](std::uint32_t index, ChannelEntry& channel) {
            if (index >= lo && index <= hi) {
                remove(channel);
            }
        });
    }
}

void Selection::build_table() {
    by_index_.assign(entries_);
    has_table_ = true;
}

void Selection::remove(ChannelEntry& channel) {
    live_ -= channel.live;
    channel.live = 0;
    // Every entry of this channel below the cut is now dead; entries added later sit at or past it
    // and stay live. Example: with 4 entries, a cut of 4 kills positions 0..3 of the channel.
    channel.cut = static_cast<std::uint32_t>(entries_.size());
}

void Selection::compact() {
    std::vector<std::uint32_t> kept;
    kept.reserve(live_);
    for (std::size_t position = 0; position < entries_.size(); ++position) {
        if (position >= by_index_.find(entries_[position])->cut) {
            kept.push_back(entries_[position]);
        }
    }
    entries_ = std::move(kept);
    by_index_.keep_live_only();
}

// Without exceptions every entry is live; repeats are found with one bit per channel between
// the lowest and the highest, or with the table when they lie far apart.
std::vector<ChannelAddress> Selection::distinct_in_order() const {
    std::vector<ChannelAddress> result;
    if (entries_.empty()) {
        return result;
    }
    const auto [low, high] = std::minmax_element(entries_.begin(), entries_.end());
    const std::size_t span = static_cast<std::size_t>(*high - *low) + 1;
    // Too sparse for a bitset: entries 0 and 1000000 give a span of 1000001, above 64*2+4096, so
    // an empty list goes back and take_channels falls back to the table.
    if (span > 64 * entries_.size() + 4096) {
        return {};
    }
    std::vector<std::uint64_t> seen((span + 63) / 64);
    result.reserve(entries_.size());
    for (std::uint32_t index : entries_) {
        const std::size_t bit = index - *low;
        std::uint64_t& word = seen[bit / 64];
        const std::uint64_t mask = std::uint64_t{1} << (bit % 64);
        if ((word & mask) == 0) {
            word |= mask;
            // Entries 5, 3, 5 give low 3 and bits 2, 0, 2, so the result is channels 5 then 3.
            result.push_back(channel_at_index(index));
        }
    }
    return result;
}

std::vector<ChannelAddress> Selection::take_channels() {
    if (!has_table_) {
        std::vector<ChannelAddress> result = distinct_in_order();
        if (!result.empty() || entries_.empty()) {
            return result;
        }
        build_table();
    }
    std::vector<ChannelAddress> result;
    result.reserve(by_index_.size());
    for (std::size_t position = 0; position < entries_.size(); ++position) {
        ChannelEntry* channel = by_index_.find(entries_[position]);
        // The listed flag stays set, so on this path a second call lists nothing.
        if (position >= channel->cut && !channel->listed) {
            channel->listed = true;
            result.push_back(channel_at_index(entries_[position]));
        }
    }
    return result;
}

}  // namespace quillmark::keypad
