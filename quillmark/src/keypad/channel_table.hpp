#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace quillmark::keypad {

// What the selection keeps per channel, found by linear index.
struct ChannelEntry {
    std::uint32_t cut = 0;         // entries of this channel before this position are removed
    std::uint32_t live : 31 = 0;   // entries of this channel at or after the cut
    std::uint32_t listed : 1 = 0;  // already written to the result

    bool present() const { return live > 0 || cut > 0; }
};

// From linear index to ChannelEntry. Dense (one entry per index between the lowest and the
// highest) while the channels lie close together, as ranges bring them; a flat hash table
// (open addressing, linear probing) once they do not.
class ChannelTable {
  public:
    // Starts afresh with one live entry per index of the list.
    void assign(std::span<const std::uint32_t> indexes);
    // The entry of an index, made present (callers add a live entry at once).
    ChannelEntry& at(std::uint32_t index);
    ChannelEntry* find(std::uint32_t index);
    // Channels present.
    std::size_t size() const { return present_; }
    // Makes room for this many channels more, so a range grows the table at most once.
    void reserve(std::size_t more);

    template <typename Visit>
    void for_each(Visit&& visit) {
        if (dense_) {
            for (std::size_t i = 0; i < dense_entries_.size(); ++i) {
                if (dense_entries_[i].present()) {
                    visit(base_ + static_cast<std::uint32_t>(i), dense_entries_[i]);
                }
            }
            return;
        }
        for (Slot& slot : slots_) {
            if (slot.key != kEmpty) {
                visit(slot.key, slot.entry);
            }
        }
    }

    // Forgets the channels with no live entries and resets every cut to 0.
    void keep_live_only();

  private:
    static constexpr std::uint32_t kEmpty = 0xFFFFFFFF;
    struct Slot {
        std::uint32_t key = kEmpty;
        ChannelEntry entry;
    };
    std::size_t home(std::uint32_t index) const;
    ChannelEntry& insert_hashed(std::uint32_t index);
    void rehash(std::size_t slot_count, bool live_only);
    void make_hashed(std::size_t room);

    bool dense_ = false;
    std::uint32_t base_ = 0;
    std::vector<ChannelEntry> dense_entries_;
    std::vector<Slot> slots_;
    std::size_t present_ = 0;
    int shift_ = 64;  // keeps the top bits of the product: as many as the table has slots
};

}  // namespace quillmark::keypad
