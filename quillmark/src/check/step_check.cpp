/*
 * Moves the check one step forward or back. Channel mode treats every address of every universe as
 * one ring ordered by linear index, and wraps at both ends. Pixel mode steps through the positions
 * in the patched-pixel list and wraps the same way. With no patched pixels it resets the position
 * to 0.
 */
#include <algorithm>

#include "quillmark/chase.hpp"
#include "quillmark/check.hpp"
#include "quillmark/keypad.hpp"

namespace quillmark {
namespace {

constexpr std::uint32_t all_channels =
    std::uint32_t{varnel::model::last_universe} * varnel::model::channels_per_universe;

void step_channel(Check& check, bool forward) {
    // A zero universe or address counts as 1, and an address above 512 is clamped, so the step
    // always starts from a valid channel.
    const std::uint16_t universe = check.universe == 0 ? 1 : check.universe;
    const std::uint16_t address =
        check.address == 0
            ? 1
            : std::min<std::uint16_t>(check.address, varnel::model::channels_per_universe);
    const std::uint64_t x = linear_index(universe, address);
    const std::uint64_t next =
        forward ? (x + 1) % all_channels : (x + all_channels - 1) % all_channels;
    const ChannelAddress at = channel_at_index(next);
    check.universe = at.universe;
    check.address = at.channel;
}

}  // namespace

void step_check(Check& check, const varnel::model::Project& project, bool forward) {
    if (check.mode == CheckMode::channel) {
        step_channel(check, forward);
        return;
    }
    const std::uint64_t n = list_patched_pixels(project).size();
    if (n == 0) {
        check.pixel = 0;
        return;
    }
    // A stale position is clamped first. With 5 pixels, position 7 becomes 4, and a forward step
    // then wraps to 0.
    const std::uint64_t p = std::min<std::uint64_t>(check.pixel, n - 1);
    check.pixel = forward ? (p + 1) % n : (p + n - 1) % n;
}

}  // namespace quillmark
