#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "quillmark/base/result.hpp"
#include "varnel/model/fixture.hpp"
#include "varnel/model/universe_limits.hpp"

namespace varnel::model {

// Patch errors, tagged by "type" in tag order.
struct InvalidStart {
    std::uint16_t universe = 0;
    std::uint16_t address = 0;
    bool operator==(const InvalidStart&) const = default;
};

struct DoesNotFit {
    std::uint16_t universe = 0;
    std::uint16_t address = 0;
    std::uint64_t footprint = 0;
    bool operator==(const DoesNotFit&) const = default;
};

struct PastLastUniverse {
    bool operator==(const PastLastUniverse&) const = default;
};

struct TooWide {
    std::uint64_t footprint = 0;
    bool operator==(const TooWide&) const = default;
};

using PatchError = std::variant<InvalidStart, DoesNotFit, PastLastUniverse, TooWide>;

// The fixed message of a patch error.
std::string format_patch_error(const PatchError& error);

// A value, or the patch error that prevented it.
template <typename T>
using PatchResult = quillmark::base::Result<T, PatchError>;

// Where one pixel's first channel sits (or a DMX fixture's first channel).
struct PixelAddress {
    std::uint16_t universe = 0;
    std::uint16_t address = 0;
    bool operator==(const PixelAddress&) const = default;
};

// A stretch of channels of one universe, end inclusive.
struct ChannelRange {
    std::uint16_t universe = 0;
    std::uint16_t start = 0;
    std::uint16_t end = 0;
    bool operator==(const ChannelRange&) const = default;
};

// The number of channels of a DMX fixture's mode; 0 for a pixel fixture.
std::uint64_t dmx_footprint(const Fixture& fixture);

// One address per pixel in pixel order (one for a DMX fixture), starting at the universe and
// address of `start`. A pixel never straddles two universes.
PatchResult<std::vector<PixelAddress>> list_pixel_addresses(const Fixture& fixture,
                                                            const Patch& start);

// The channels the fixture takes, one range per universe it reaches, in channel order.
PatchResult<std::vector<ChannelRange>> list_channel_ranges(const Fixture& fixture,
                                                           const Patch& patch);

}  // namespace varnel::model
