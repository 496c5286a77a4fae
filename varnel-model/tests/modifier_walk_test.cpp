/*
 * Checks that stepping a ModifierWalk through pixels 0 to n-1 gives exactly what
 * evaluate_modifiers gives for each pixel alone. It runs every combination of offset mode, buddy,
 * spacing, wings, repeat, reverse and pixel count in the grids below, with a precomputed value fed
 * to both.
 */
#include "varnel/model/modifier_walk.hpp"

#include <bit>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

namespace varnel::model {
namespace {

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// Bit for bit, so NaN and -0 count too.
bool same(std::optional<float> a, std::optional<float> b) {
    if (a.has_value() != b.has_value()) {
        return false;
    }
    // Two empty optionals match; otherwise the raw bits decide, which is why both must hold a
    // value to reach the comparison.
    return !a || std::bit_cast<std::uint32_t>(*a) == std::bit_cast<std::uint32_t>(*b);
}

TEST(ModifierWalk, GivesEveryPixelWhatEvaluateGives) {
    const std::vector<std::optional<float>> precomputed_values = {
        std::nullopt, 0.0f, 0.3f, 1.0f, -0.5f, 2.5f, nan, inf, -inf};
    // Counts include 0, where the walk is built but next is never called, and counts smaller than
    // some wings and repeat values.
    const std::vector<std::uint64_t> counts = {0, 1, 2, 3, 5, 17, 64, 101};
    for (OffsetMode mode : {OffsetMode::none, OffsetMode::spread, OffsetMode::random,
                            OffsetMode::linear, OffsetMode::radial}) {
        for (std::uint32_t buddy : {0u, 1u, 3u}) {
            for (std::uint32_t spacing : {0u, 2u}) {
                for (std::uint32_t wings : {0u, 1u, 2u, 3u, 7u}) {
                    for (std::uint32_t repeat : {0u, 1u, 4u, 5u, 200u}) {
                        for (bool reverse : {false, true}) {
                            Modifiers m;
                            m.offset = mode;
                            m.buddy = buddy;
                            m.spacing = spacing;
                            m.wings = wings;
                            m.repeat = repeat;
                            m.reverse = reverse;
                            for (std::uint64_t n : counts) {
                                // A fresh walk for each setting and count; its k-th call to next
                                // is compared with pixel k, so calls follow index order from 0.
                                ModifierWalk walk(m, n);
                                for (std::uint64_t i = 0; i < n; ++i) {
                                    // Adding n shifts where each count starts in the nine-value
                                    // list, so indices meet different values, including empty, NaN
                                    // and the infinities.
                                    const auto pre =
                                        precomputed_values[(i + n) % precomputed_values.size()];
                                    ASSERT_TRUE(
                                        same(walk.next(pre), evaluate_modifiers(m, i, n, pre)))
                                        << "mode " << int(mode) << " buddy " << buddy << " spacing "
                                        << spacing << " wings " << wings << " repeat " << repeat
                                        << " reverse " << reverse << " n " << n << " i " << i;
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace varnel::model
