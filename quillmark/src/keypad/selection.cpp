#include "keypad/selection.hpp"

#include <unordered_set>

namespace quillmark::keypad {
namespace {

ChannelAddress address_of(std::uint32_t index) {
    return ChannelAddress{static_cast<std::uint16_t>(index / 512 + 1),
                          static_cast<std::uint16_t>(index % 512 + 1)};
}

}  // namespace

void Selection::add_range(std::uint32_t from, std::uint32_t to) {
    const std::int64_t step = from <= to ? 1 : -1;
    const std::size_t count = (from <= to ? to - from : from - to) + 1;
    if (entries_.size() + count > 2 * (live_ + count) + KEYPAD_LIMIT) {
        compact();
    }
    entries_.reserve(entries_.size() + count);
    std::int64_t index = from;
    for (std::size_t i = 0; i < count; ++i, index += step) {
        entries_.push_back(static_cast<std::uint32_t>(index));
        ++by_index_[static_cast<std::uint32_t>(index)].live;
    }
    live_ += count;
}

void Selection::remove_range(std::uint32_t lo, std::uint32_t hi) {
    if (live_ == 0) {
        return;
    }
    // Visit whichever is smaller: the channels of the range or the channels seen so far.
    if (static_cast<std::size_t>(hi - lo) + 1 <= by_index_.size()) {
        for (std::uint64_t index = lo; index <= hi; ++index) {
            auto found = by_index_.find(static_cast<std::uint32_t>(index));
            if (found != by_index_.end()) {
                remove(found->second);
            }
        }
    } else {
        for (auto& [index, channel] : by_index_) {
            if (index >= lo && index <= hi) {
                remove(channel);
            }
        }
    }
}

void Selection::remove(Channel& channel) {
    live_ -= channel.live;
    channel.live = 0;
    channel.cut = static_cast<std::uint32_t>(entries_.size());
}

bool Selection::is_live(std::size_t position) const {
    return position >= by_index_.at(entries_[position]).cut;
}

// Drops removed entries, so a line that keeps adding and removing does not grow without end.
void Selection::compact() {
    std::vector<std::uint32_t> kept;
    kept.reserve(live_);
    for (std::size_t position = 0; position < entries_.size(); ++position) {
        if (is_live(position)) {
            kept.push_back(entries_[position]);
        }
    }
    entries_ = std::move(kept);
    for (auto it = by_index_.begin(); it != by_index_.end();) {
        if (it->second.live == 0) {
            it = by_index_.erase(it);
        } else {
            it->second.cut = 0;
            ++it;
        }
    }
}

std::vector<ChannelAddress> Selection::channels() const {
    std::vector<ChannelAddress> result;
    result.reserve(by_index_.size());
    std::unordered_set<std::uint32_t> seen;
    seen.reserve(by_index_.size());
    for (std::size_t position = 0; position < entries_.size(); ++position) {
        if (is_live(position) && seen.insert(entries_[position]).second) {
            result.push_back(address_of(entries_[position]));
        }
    }
    return result;
}

}  // namespace quillmark::keypad
