#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "varnel/model/universe_limits.hpp"

namespace quillmark {

using UniverseBytes = std::array<std::uint8_t, varnel::model::channels_per_universe>;

struct UniverseEntry {
    std::uint16_t first = 0;  // the universe
    UniverseBytes second{};   // its channels
    bool operator==(const UniverseEntry&) const = default;
};

// A frame's universes, ascending, in one flat list: a frame kept from tick to tick is reset and
// refilled without allocating, and its buffers sit next to each other in the order they are
// sent. Looks up like an ordered map.
class UniverseMap {
  public:
    using value_type = UniverseEntry;
    using iterator = std::vector<UniverseEntry>::iterator;
    using const_iterator = std::vector<UniverseEntry>::const_iterator;

    iterator begin() { return entries_.begin(); }
    iterator end() { return entries_.end(); }
    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    void clear() { entries_.clear(); }
    UniverseEntry* data() { return entries_.data(); }
    const UniverseEntry* data() const { return entries_.data(); }

    iterator lower_bound(std::uint16_t universe) {
        return std::lower_bound(entries_.begin(), entries_.end(), universe, before);
    }
    const_iterator lower_bound(std::uint16_t universe) const {
        return std::lower_bound(entries_.begin(), entries_.end(), universe, before);
    }
    iterator find(std::uint16_t universe) {
        auto it = lower_bound(universe);
        return it != end() && it->first == universe ? it : end();
    }
    const_iterator find(std::uint16_t universe) const {
        auto it = lower_bound(universe);
        return it != end() && it->first == universe ? it : end();
    }
    std::size_t count(std::uint16_t universe) const { return find(universe) != end() ? 1 : 0; }

    UniverseBytes& at(std::uint16_t universe) {
        auto it = find(universe);
        if (it == end()) {
            throw std::out_of_range("no such universe in the frame");
        }
        return it->second;
    }
    const UniverseBytes& at(std::uint16_t universe) const {
        auto it = find(universe);
        if (it == end()) {
            throw std::out_of_range("no such universe in the frame");
        }
        return it->second;
    }

    // The universe's entry, added zero-filled in its place when missing.
    iterator try_emplace(std::uint16_t universe) {
        auto it = lower_bound(universe);
        if (it == end() || it->first != universe) {
            it = entries_.insert(it, UniverseEntry{universe, {}});
        }
        return it;
    }
    // Adds an entry at `hint`, which must be lower_bound(universe) of a missing universe.
    iterator emplace_hint(iterator hint, std::uint16_t universe, const UniverseBytes& bytes) {
        return entries_.insert(hint, UniverseEntry{universe, bytes});
    }
    UniverseBytes& operator[](std::uint16_t universe) { return try_emplace(universe)->second; }

    bool operator==(const UniverseMap&) const = default;

  private:
    static bool before(const UniverseEntry& entry, std::uint16_t universe) {
        return entry.first < universe;
    }

    std::vector<UniverseEntry> entries_;
};

// One rendered output frame: every universe to send, ascending, each 512 channels
// (channel c at index c - 1).
struct Frame {
    UniverseMap universes;
    bool operator==(const Frame&) const = default;
};

// The universe's buffer, added zero-filled when the frame has none.
UniverseBytes& get_universe_buffer(Frame& frame, std::uint16_t universe);

// Sets one channel; a channel outside 1-512 is ignored.
void set_channel(Frame& frame, std::uint16_t universe, std::uint16_t channel, std::uint8_t level);

}  // namespace quillmark
