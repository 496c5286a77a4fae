/*
 * Tests the footprint functions and the patch error texts. It checks each PatchError message and
 * the errors list_pixel_addresses and list_channel_ranges return for bad starts and overflow. It
 * also checks how pixels move to a new universe one at a time, and that channel ranges agree with
 * merging the per-pixel list.
 */
#include "varnel/model/footprint.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_rigs.hpp"

namespace varnel::model {
namespace {

using test::at;
using test::dmx;
using test::strip;

// Covers each alternative once; the en dashes here must match the escapes in the formatter.
TEST(PatchError, Texts) {
    struct Case {
        PatchError error;
        std::string text;
    };
    const Case cases[] = {
        {InvalidStart{1, 513},
         "1/513 is not a valid start; universes are 1\u201363999, addresses 1\u2013512"},
        {InvalidStart{0, 0},
         "0/0 is not a valid start; universes are 1\u201363999, addresses 1\u2013512"},
        {DoesNotFit{1, 512, 2}, "2 channels from 1/512 run past the end of the universe"},
        {PastLastUniverse{}, "runs past universe 63999"},
        {TooWide{513}, "513 channels won't fit in one universe"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format_patch_error(c.error), c.text);
    }
}

TEST(Footprint, ErrorsOfEveryKind) {
    Fixture matrix;
    matrix.body = PixelBody{MatrixShape{70000, 70000}, ColorOrder::rgb};
    struct Case {
        const char* what;
        Fixture fixture;
        Patch start;
        PatchError error;
    };
    // Start validation comes first: the empty strip and the 513-channel dmx fixture with bad
    // starts report InvalidStart. An rgb pixel at 63999/511 needs 511–513 and would have to move
    // to universe 64000. From 63999/1, 170 pixels fill 510 channels and the 171st has nowhere to
    // go. An rgbw pixel at 63998/512 moves to 63999 before the strip runs out.
    const Case cases[] = {
        {"universe 0", strip(1, 3), at(0, 1), InvalidStart{0, 1}},
        {"address 0", strip(1, 3), at(1, 0), InvalidStart{1, 0}},
        {"universe 64000", strip(1, 3), at(64000, 1), InvalidStart{64000, 1}},
        {"address 513", strip(1, 3), at(1, 513), InvalidStart{1, 513}},
        {"empty strip, bad start", strip(1, 0), at(0, 1), InvalidStart{0, 1}},
        {"dmx bad start before width", dmx(1, 513), at(0, 0), InvalidStart{0, 0}},
        {"dmx 513 channels", dmx(1, 513), at(1, 1), TooWide{513}},
        {"dmx 2 channels at 512", dmx(1, 2), at(1, 512), DoesNotFit{1, 512, 2}},
        {"first pixel past last", strip(1, 1), at(63999, 511), PastLastUniverse{}},
        {"later pixel past last", strip(1, 171), at(63999, 1), PastLastUniverse{}},
        {"huge matrix", matrix, at(1, 1), PastLastUniverse{}},
        {"longest strip", strip(1, 4294967295u), at(1, 1), PastLastUniverse{}},
        {"longest rgbw strip", strip(1, 4294967295u, ColorOrder::rgbw), at(63998, 512),
         PastLastUniverse{}},
    };
    // Both functions must report the same error for every case.
    for (const auto& c : cases) {
        auto addresses = list_pixel_addresses(c.fixture, c.start);
        ASSERT_FALSE(addresses.ok()) << c.what;
        EXPECT_EQ(addresses.error(), c.error) << c.what;
        auto ranges = list_channel_ranges(c.fixture, c.start);
        ASSERT_FALSE(ranges.ok()) << c.what;
        EXPECT_EQ(ranges.error(), c.error) << c.what;
    }
}

TEST(Footprint, PixelsMoveOnOneByOne) {
    // rgb pixels take 3 channels, so pixel k starts at 1 + 3k. Pixel 169 uses 508–510, and pixel
    // 170 would need 511–513, so it moves to 2/1.
    auto addresses = list_pixel_addresses(strip(1, 171), at(1, 1));
    ASSERT_TRUE(addresses.ok());
    ASSERT_EQ(addresses->size(), 171u);
    EXPECT_EQ(addresses->at(0), (PixelAddress{1, 1}));
    EXPECT_EQ(addresses->at(1), (PixelAddress{1, 4}));
    EXPECT_EQ(addresses->at(169), (PixelAddress{1, 508}));
    EXPECT_EQ(addresses->at(170), (PixelAddress{2, 1}));

    // rgbw pixels take 4 channels, so pixel 127 uses 509–512 and pixel 128 starts universe 2.
    auto rgbw = list_pixel_addresses(strip(1, 129, ColorOrder::rgbw), at(1, 1));
    ASSERT_TRUE(rgbw.ok());
    EXPECT_EQ(rgbw->at(127), (PixelAddress{1, 509}));
    EXPECT_EQ(rgbw->at(128), (PixelAddress{2, 1}));

    // The last pixel that still fits, in the last universe.
    auto last = list_pixel_addresses(strip(1, 2), at(63999, 507));
    ASSERT_TRUE(last.ok());
    EXPECT_EQ(*last, (std::vector<PixelAddress>{{63999, 507}, {63999, 510}}));

    // From 510 the first pixel fits at 510–512 and the second moves on.
    auto from_510 = list_pixel_addresses(strip(1, 2), at(1, 510));
    ASSERT_TRUE(from_510.ok());
    EXPECT_EQ(*from_510, (std::vector<PixelAddress>{{1, 510}, {2, 1}}));
}

TEST(Footprint, Ranges) {
    struct Case {
        const char* what;
        Fixture fixture;
        Patch start;
        std::vector<ChannelRange> ranges;
        std::vector<PixelAddress> first_addresses;
    };
    // Ranges merge each universe's contiguous pixels: 400 rgb pixels split 170, 170 and 60, so the
    // third range ends at 180. An empty strip gives no ranges or addresses even at 63999/511. A
    // dmx fixture with no channels gives no range but still reports its start address.
    const Case cases[] = {
        {"171 rgb pixels", strip(1, 171), at(1, 1), {{1, 1, 510}, {2, 1, 3}}, {{1, 1}}},
        {"128 rgbw pixels", strip(1, 128, ColorOrder::rgbw), at(1, 1), {{1, 1, 512}}, {{1, 1}}},
        {"strip at 1/511", strip(1, 1), at(1, 511), {{2, 1, 3}}, {{2, 1}}},
        {"three universes",
         strip(1, 400),
         at(1, 1),
         {{1, 1, 510}, {2, 1, 510}, {3, 1, 180}},
         {{1, 1}}},
        {"empty strip", strip(1, 0), at(63999, 511), {}, {}},
        {"dmx 1 at 512", dmx(1, 1), at(1, 512), {{1, 512, 512}}, {{1, 512}}},
        {"dmx 512 at 1", dmx(1, 512), at(7, 1), {{7, 1, 512}}, {{7, 1}}},
        {"dmx no channels", dmx(1, 0), at(5, 300), {}, {{5, 300}}},
    };
    for (const auto& c : cases) {
        auto ranges = list_channel_ranges(c.fixture, c.start);
        ASSERT_TRUE(ranges.ok()) << c.what;
        EXPECT_EQ(*ranges, c.ranges) << c.what;
        auto addresses = list_pixel_addresses(c.fixture, c.start);
        ASSERT_TRUE(addresses.ok()) << c.what;
        // Only the leading addresses listed in each case are compared.
        ASSERT_GE(addresses->size(), c.first_addresses.size()) << c.what;
        EXPECT_EQ(std::vector<PixelAddress>(addresses->begin(),
                                            addresses->begin() + c.first_addresses.size()),
                  c.first_addresses)
            << c.what;
    }
}

// The ranges must agree with merging the per-pixel list, wherever the strip starts.
TEST(Footprint, RangesMatchPixelList) {
    for (ColorOrder order : {ColorOrder::rgb, ColorOrder::grbw}) {
        // Starts near 512 make the first pixel or a later one cross into universe 4, for both
        // widths.
        for (std::uint16_t address : {1, 2, 255, 509, 510, 511, 512}) {
            for (std::uint32_t count : {1u, 2u, 170u, 171u, 300u}) {
                auto fixture = strip(1, count, order);
                auto addresses = list_pixel_addresses(fixture, at(3, address));
                auto ranges = list_channel_ranges(fixture, at(3, address));
                ASSERT_TRUE(addresses.ok() && ranges.ok());
                std::uint16_t width = order == ColorOrder::rgb ? 3 : 4;
                std::vector<ChannelRange> merged;
                // Joins a pixel onto the previous range when it is in the same universe and starts
                // right after it; otherwise it opens a new range.
                for (const auto& a : *addresses) {
                    if (!merged.empty() && merged.back().universe == a.universe &&
                        merged.back().end + 1 == a.address) {
                        merged.back().end = static_cast<std::uint16_t>(a.address + width - 1);
                    } else {
                        merged.push_back({a.universe, a.address,
                                          static_cast<std::uint16_t>(a.address + width - 1)});
                    }
                }
                EXPECT_EQ(*ranges, merged) << address << " " << count;
            }
        }
    }
}

}  // namespace
}  // namespace varnel::model
