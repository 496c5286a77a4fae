/*
 * Computes where a fixture's channels land in DMX universes from a starting patch, returning a
 * `PatchError` variant when they cannot. Both public listings check the start first. For pixel
 * bodies they build a `PixelRun`, in which no pixel is ever split across universes. A DMX body
 * must fit entirely within its start universe. `list_pixel_addresses` gives each pixel's first
 * channel (one entry for DMX), and `list_channel_ranges` gives one contiguous range per universe
 * used.
 */
#include "varnel/model/footprint.hpp"

#include <algorithm>

namespace varnel::model {
namespace {

bool valid_start(std::uint16_t universe, std::uint16_t address) {
    // Addresses are 1-based and must lie within one universe.
    return universe >= first_universe && universe <= last_universe && address >= 1 &&
           address <= channels_per_universe;
}

// Where the pixels of a pixel fixture fall, worked out before anything is listed so that a
// fixture far too long for the universes fails without a per-pixel pass.
struct PixelRun {
    std::uint64_t count = 0;
    std::uint32_t width = 0;
    std::uint16_t universe = 0;      // universe of the first pixel
    std::uint16_t address = 0;       // address of the first pixel
    std::uint64_t in_first = 0;      // pixels that fit in the first universe from there
    std::uint64_t per_universe = 0;  // pixels of every further universe
};

PatchResult<PixelRun> lay_out_pixels(std::uint64_t count, std::uint32_t width,
                                     std::uint16_t universe, std::uint16_t address) {
    // `per_universe` is a floor division, so with width 3 the last `channels_per_universe` mod 3
    // channels of each further universe stay unused.
    PixelRun run{count, width, universe, address, 0, channels_per_universe / width};
    if (count == 0) {
        return run;
    }
    // If even the first pixel does not fit whole from the given address, the run starts at address
    // 1 of the next universe. On the last universe that is an error.
    if (address + width - 1 > channels_per_universe) {
        if (universe == last_universe) {
            return PatchError{PastLastUniverse{}};
        }
        run.universe = static_cast<std::uint16_t>(universe + 1);
        run.address = 1;
    }
    // This counts the whole pixels from `run.address`. With N channels per universe, width 3 and
    // address N-5: (N+1-3-(N-5))/3 + 1 = 2 pixels, at N-5 and N-2.
    run.in_first = (channels_per_universe + 1 - width - run.address) / width + 1;
    if (count > run.in_first) {
        // This is a ceiling division of the remaining pixels. For example, 10 left with 4 per
        // universe needs 3 more universes, and the run fails if the last of these would be past
        // `last_universe`.
        std::uint64_t further = (count - run.in_first + run.per_universe - 1) / run.per_universe;
        if (run.universe + further > last_universe) {
            return PatchError{PastLastUniverse{}};
        }
    }
    return run;
}

PixelAddress address_of(const PixelRun& run, std::uint64_t pixel) {
    if (pixel < run.in_first) {
        // With `in_first` 2, pixels 0 and 1 fall in the first universe, at `address` and `address
        // + width`.
        return {run.universe, static_cast<std::uint16_t>(run.address + pixel * run.width)};
    }
    std::uint64_t rest = pixel - run.in_first;
    // Continuing that example, pixel 2 gives rest 0 and lands at address 1 of the next universe.
    return {static_cast<std::uint16_t>(run.universe + 1 + rest / run.per_universe),
            static_cast<std::uint16_t>(1 + (rest % run.per_universe) * run.width)};
}

std::vector<ChannelRange> ranges_of(const PixelRun& run) {
    std::vector<ChannelRange> ranges;
    if (run.count == 0) {
        return ranges;
    }
    std::uint64_t first = std::min(run.count, run.in_first);
    // The first range ends at the last channel of the last pixel placed there. This is not always
    // the universe's end.
    ranges.push_back({run.universe, run.address,
                      static_cast<std::uint16_t>(run.address + first * run.width - 1)});
    std::uint64_t left = run.count - first;
    std::uint16_t universe = run.universe;
    while (left > 0) {
        std::uint64_t here = std::min(left, run.per_universe);
        ++universe;
        // Each further range runs from 1 to the last used channel, which leaves out the unused
        // remainder.
        ranges.push_back({universe, 1, static_cast<std::uint16_t>(here * run.width)});
        left -= here;
    }
    return ranges;
}

// The DMX fixture's one address, or why it cannot start there.
PatchResult<PixelAddress> place_dmx(std::uint64_t footprint, const Patch& start) {
    // A footprint wider than a universe is reported as `TooWide` whatever the start. Otherwise,
    // the channels must end within the start universe.
    if (footprint > channels_per_universe) {
        return PatchError{TooWide{footprint}};
    }
    if (footprint != 0 && start.address + footprint - 1 > channels_per_universe) {
        return PatchError{DoesNotFit{start.universe, start.address, footprint}};
    }
    return PixelAddress{start.universe, start.address};
}

}  // namespace

std::uint64_t dmx_footprint(const Fixture& fixture) {
    const auto* dmx = std::get_if<DmxBody>(&fixture.body);
    // Non-DMX bodies count as zero channels.
    return dmx ? dmx->mode.channels.size() : 0;
}

PatchResult<std::vector<PixelAddress>> list_pixel_addresses(const Fixture& fixture,
                                                            const Patch& start) {
    if (!valid_start(start.universe, start.address)) {
        return PatchError{InvalidStart{start.universe, start.address}};
    }
    if (const auto* pixels = std::get_if<PixelBody>(&fixture.body)) {
        auto run = lay_out_pixels(pixel_count(fixture), channels_per_pixel(pixels->color_order),
                                  start.universe, start.address);
        if (!run) {
            return run.error();
        }
        std::vector<PixelAddress> addresses;
        // `count` comes from `pixel_count`, so it is at most the 32-bit maximum.
        addresses.reserve(run->count);
        for (std::uint64_t pixel = 0; pixel < run->count; ++pixel) {
            addresses.push_back(address_of(*run, pixel));
        }
        return addresses;
    }
    // A DMX body yields a single address even when its footprint is zero.
    auto placed = place_dmx(dmx_footprint(fixture), start);
    if (!placed) {
        return placed.error();
    }
    return std::vector<PixelAddress>{*placed};
}

PatchResult<std::vector<ChannelRange>> list_channel_ranges(const Fixture& fixture,
                                                           const Patch& patch) {
    if (!valid_start(patch.universe, patch.address)) {
        return PatchError{InvalidStart{patch.universe, patch.address}};
    }
    if (const auto* pixels = std::get_if<PixelBody>(&fixture.body)) {
        auto run = lay_out_pixels(pixel_count(fixture), channels_per_pixel(pixels->color_order),
                                  patch.universe, patch.address);
        if (!run) {
            return run.error();
        }
        return ranges_of(*run);
    }
    std::uint64_t footprint = dmx_footprint(fixture);
    auto placed = place_dmx(footprint, patch);
    if (!placed) {
        return placed.error();
    }
    // A zero-channel DMX fixture is placed without error but occupies no range.
    if (footprint == 0) {
        return std::vector<ChannelRange>{};
    }
    return std::vector<ChannelRange>{{placed->universe, placed->address,
                                      static_cast<std::uint16_t>(placed->address + footprint - 1)}};
}

}  // namespace varnel::model
