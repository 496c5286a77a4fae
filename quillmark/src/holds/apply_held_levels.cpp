#include "quillmark/chase.hpp"

namespace quillmark {

void apply_held_levels(const HeldLevels& held, Frame& frame) {
    for (const auto& [universe, block] : held.blocks()) {
        // One lookup and one 512-byte merge per held universe, however many channels it holds.
        auto hint = frame.universes.lower_bound(universe);
        if (hint == frame.universes.end() || hint->first != universe) {
            hint = frame.universes.emplace_hint(hint, universe, UniverseBytes{});
        }
        UniverseBytes& bytes = hint->second;
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = static_cast<std::uint8_t>((bytes[i] & ~block.mask[i]) | block.levels[i]);
        }
    }
}

}  // namespace quillmark
