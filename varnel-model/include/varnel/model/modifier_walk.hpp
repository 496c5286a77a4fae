#pragma once

#include <cstdint>
#include <optional>

#include "varnel/model/modifiers.hpp"

namespace varnel::model {

// Gives pixels 0, 1, ... n - 1 in turn what evaluate_modifiers gives each of them, stepping the
// group, wing and repeat counters from one pixel to the next instead of dividing them out anew.
class ModifierWalk {
  public:
    ModifierWalk(const Modifiers& modifiers, std::uint64_t n);

    // The offset of the current pixel (`precomputed` as for evaluate_modifiers); then moves on.
    std::optional<float> next(std::optional<float> precomputed) {
        const std::uint64_t i = index_;
        const bool lit = in_group_ < lit_;
        const std::uint64_t p = reverse_ ? repeat_ - 1 - in_repeat_ : in_repeat_;
        step();
        if (!lit) {
            return std::nullopt;
        }
        if (by_spread_ || (by_position_ && !precomputed)) {
            return static_cast<float>(p) / static_cast<float>(repeat_);
        }
        return evaluate_modifiers(modifiers_, i, n_, precomputed);
    }

  private:
    void step() {
        ++index_;
        if (++in_group_ < group_length_) {
            return;
        }
        in_group_ = 0;
        if (++in_wing_ == per_wing_) {
            // Odd wings run their positions backwards.
            in_wing_ = 0;
            odd_wing_ = !odd_wing_;
            in_repeat_ = odd_wing_ ? (per_wing_ - 1) % repeat_ : 0;
        } else if (odd_wing_) {
            in_repeat_ = in_repeat_ == 0 ? repeat_ - 1 : in_repeat_ - 1;
        } else if (++in_repeat_ == repeat_) {
            in_repeat_ = 0;
        }
    }

    Modifiers modifiers_;
    std::uint64_t n_ = 0;
    bool by_spread_ = false;
    bool by_position_ = false;
    bool reverse_ = false;
    std::uint64_t lit_ = 1;
    std::uint64_t group_length_ = 1;
    std::uint64_t per_wing_ = 1;
    std::uint64_t repeat_ = 1;
    // Where the current pixel stands.
    std::uint64_t index_ = 0;
    std::uint64_t in_group_ = 0;
    std::uint64_t in_wing_ = 0;
    bool odd_wing_ = false;
    std::uint64_t in_repeat_ = 0;  // position in the wing, mirrored on odd wings, mod repeat
};

}  // namespace varnel::model
