/*
 * Keeps one entry per channel, keyed by linear index, in one of two layouts. The dense layout is a
 * vector covering the lowest to the highest index. The hashed layout is a power-of-two table with
 * linear probing. assign picks the layout; at switches dense to hashed when an index falls outside
 * the dense span, and grows the hashed table to keep it no more than half full. present_ counts
 * present entries in both layouts.
 */
#include "keypad/channel_table.hpp"

#include <algorithm>
#include <bit>
#include <utility>

namespace quillmark::keypad {
namespace {

// Dense while it costs at most a few entries per channel.
bool dense_fits(std::size_t span, std::size_t channels) {
    // For 10 channels, for example, the dense layout is used while the span is at most 4136.
    return span <= 4 * channels + 4096;
}

}  // namespace

void ChannelTable::assign(std::span<const std::uint32_t> indexes) {
    dense_entries_.clear();
    slots_.clear();
    present_ = 0;
    dense_ = false;
    if (indexes.empty()) {
        return;
    }
    const auto [low, high] = std::minmax_element(indexes.begin(), indexes.end());
    // The span is inclusive, so indexes 5 and 9 give 5 entries.
    const std::size_t span = static_cast<std::size_t>(*high - *low) + 1;
    if (dense_fits(span, indexes.size())) {
        dense_ = true;
        base_ = *low;
        dense_entries_.assign(span, ChannelEntry{});
    } else {
        // Sizes the table to twice the count plus two, rounded up to a power of two: 10 indexes
        // give 22, which becomes 32.
        rehash(std::bit_ceil(2 * indexes.size() + 2), false);
    }
    for (std::uint32_t index : indexes) {
        // A repeated index adds a second live entry but is counted present only once.
        ++at(index).live;
    }
}

std::size_t ChannelTable::home(std::uint32_t index) const {
    // Fibonacci hashing spreads the runs of neighbouring indexes a range brings.
    return static_cast<std::size_t>((index * 0x9E3779B97F4A7C15ull) >> shift_);
}

ChannelEntry* ChannelTable::find(std::uint32_t index) {
    if (dense_) {
        if (index < base_ || index - base_ >= dense_entries_.size()) {
            return nullptr;
        }
        ChannelEntry& entry = dense_entries_[index - base_];
        // An entry with neither live entries nor a cut counts as absent.
        return entry.present() ? &entry : nullptr;
    }
    if (slots_.empty()) {
        return nullptr;
    }
    // The mask wraps the probe because the size is a power of two. Since the table stays at most
    // half full, the probe reaches an empty slot and ends.
    for (std::size_t i = home(index);; i = (i + 1) & (slots_.size() - 1)) {
        if (slots_[i].key == index) {
            return &slots_[i].entry;
        }
        if (slots_[i].key == kEmpty) {
            return nullptr;
        }
    }
}

ChannelEntry& ChannelTable::at(std::uint32_t index) {
    if (dense_) {
        if (index >= base_ && index - base_ < dense_entries_.size()) {
            ChannelEntry& entry = dense_entries_[index - base_];
            // The entry counts as present from its first touch, because callers add a live entry
            // right away.
            present_ += entry.present() ? 0 : 1;
            return entry;
        }
        // An index outside the dense span moves the whole table to the hashed layout, leaving room
        // for this one.
        make_hashed(1);
    }
    // Grows by doubling, from 64 slots, before the table would pass half full.
    if (2 * (present_ + 1) > slots_.size()) {
        rehash(slots_.empty() ? 64 : slots_.size() * 2, false);
    }
    return insert_hashed(index);
}

ChannelEntry& ChannelTable::insert_hashed(std::uint32_t index) {
    for (std::size_t i = home(index);; i = (i + 1) & (slots_.size() - 1)) {
        if (slots_[i].key == index) {
            return slots_[i].entry;
        }
        if (slots_[i].key == kEmpty) {
            slots_[i].key = index;
            ++present_;
            return slots_[i].entry;
        }
    }
}

void ChannelTable::reserve(std::size_t more) {
    // The dense layout ignores reserve; a later at() switches it to hashed if needed.
    if (!dense_ && 2 * (present_ + more) > slots_.size()) {
        rehash(std::bit_ceil(2 * (present_ + more)), false);
    }
}

void ChannelTable::make_hashed(std::size_t room) {
    std::vector<ChannelEntry> dense = std::move(dense_entries_);
    dense_entries_.clear();
    dense_ = false;
    // Saved because rehash resets present_ to 0.
    const std::size_t present = present_;
    slots_.clear();
    present_ = 0;
    rehash(std::bit_ceil(2 * (present + room) + 2), false);
    for (std::size_t i = 0; i < dense.size(); ++i) {
        if (dense[i].present()) {
            // Dense entries carry no key, so each key is rebuilt as base_ plus its position.
            insert_hashed(base_ + static_cast<std::uint32_t>(i)) = dense[i];
        }
    }
}

void ChannelTable::keep_live_only() {
    if (dense_) {
        present_ = 0;
        for (ChannelEntry& entry : dense_entries_) {
            // Clearing the cut leaves entries with no live entries absent, which is how the dense
            // layout drops them.
            entry.cut = 0;
            present_ += entry.live > 0 ? 1 : 0;
        }
        return;
    }
    // Rebuilds at the same size, skipping entries with no live entries. Rebuilding is the only way
    // entries leave a linear-probing table.
    rehash(slots_.size(), true);
}

void ChannelTable::rehash(std::size_t slot_count, bool live_only) {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(slot_count, Slot{});
    // slot_count must be a power of two. With 64 slots, countr_zero gives 6 and shift_ becomes 58.
    shift_ = 64 - std::countr_zero(slot_count);
    present_ = 0;
    for (const Slot& slot : old) {
        if (slot.key == kEmpty || (live_only && slot.entry.live == 0)) {
            continue;
        }
        ChannelEntry& entry = insert_hashed(slot.key);
        entry = slot.entry;
        if (live_only) {
            entry.cut = 0;
        }
    }
}

}  // namespace quillmark::keypad
