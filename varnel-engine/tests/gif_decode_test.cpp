/*
 * Tests decode_gif by building GIFs in memory with make_gif and checking the RGBA frames, frame
 * start times, scaled size and error messages it returns. Each decoded frame covers the whole
 * screen as four bytes per pixel, so expectations are written as rows of the four-byte colours
 * below, with palette index 0 red, 1 green, 2 blue and 3 white. Error cases are matched by the
 * opening of the message, and a bracketed detail must be closed.
 */
#include <gtest/gtest.h>

#include <string>

#include "gif_writer.hpp"
#include "varnel/engine/media.hpp"

namespace varnel::engine {
namespace {

using test::Bytes;
using test::GifFrame;
using test::make_gif;

// Red, green, blue, white.
const Bytes kPalette{255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
// Opaque colours as decoded; kClear is what an untouched or cleared canvas pixel holds, and kBlack
// is what an index past the colour table decodes to.
const Bytes kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255},
    kWhite{255, 255, 255, 255}, kClear{0, 0, 0, 0}, kBlack{0, 0, 0, 255};

// Joins four-byte pixels into one byte run, the layout of a decoded frame read row by row.
Bytes row(std::initializer_list<Bytes> pixels) {
    Bytes out;
    for (const Bytes& p : pixels)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Builds a frame at the screen origin with the GifFrame defaults: a control extension is written,
// with delay 0 and no transparency. Height defaults to 1 because most cases are single rows.
GifFrame frame(Bytes pixels, std::uint16_t width, std::uint16_t height = 1) {
    GifFrame f;
    f.width = width;
    f.height = height;
    f.pixels = std::move(pixels);
    return f;
}

// On failure this records a non-fatal failure carrying the decoder's message and returns an empty
// DecodedMedia, so the caller's size assertions fail instead of reading a value that isn't there.
DecodedMedia decode_ok(const Bytes& gif) {
    auto media = decode_gif(gif);
    EXPECT_TRUE(media.ok()) << (media.ok() ? "" : media.message());
    return media.ok() ? std::move(media).value() : DecodedMedia{};
}

TEST(GifDecode, SingleFrameKeepsItsColoursAndHasNoDuration) {
    const DecodedMedia media = decode_ok(make_gif(3, 1, kPalette, {frame({0, 1, 3}, 3)}));
    ASSERT_EQ(media.frames.size(), 1u);
    EXPECT_EQ(media.width, 3u);
    EXPECT_EQ(media.height, 1u);
    EXPECT_EQ(media.frames[0], row({kRed, kGreen, kWhite}));
    // A lone frame starts at 0 and gives a duration of 0, although a delay of 0 counts as 0.1 s in
    // the animated case below.
    EXPECT_EQ(media.starts, std::vector<float>{0.0f});
    EXPECT_EQ(media.duration, 0.0f);
}

TEST(GifDecode, DelaysGiveStartsAndDuration) {
    std::vector<GifFrame> frames;
    for (int delay : {0, 1, 50}) {
        GifFrame f = frame({0}, 1);
        f.delay = delay;
        frames.push_back(f);
    }
    const DecodedMedia media = decode_ok(make_gif(1, 1, kPalette, frames));
    // Delays are in hundredths of a second: 50 lasts 0.5 s, while a delay of 0 is given 0.1 s and
    // a delay of 1 is given 0.02 s. So starts run 0, 0.1 and 0.12, and the total is 0.12 + 0.5 =
    // 0.62.
    ASSERT_EQ(media.starts.size(), 3u);
    EXPECT_FLOAT_EQ(media.starts[0], 0.0f);
    EXPECT_FLOAT_EQ(media.starts[1], 0.1f);
    EXPECT_FLOAT_EQ(media.starts[2], 0.12f);
    EXPECT_FLOAT_EQ(media.duration, 0.62f);
}

TEST(GifDecode, TransparencyAndDisposal) {
    struct Case {
        const char* what;
        std::vector<GifFrame> frames;
        Bytes last;
    };
    // Sets disposal (2 restores the background, 3 restores the previous canvas, as in GIF), the
    // transparent index (-1 for none) and the left offset on a copy of the frame.
    auto with = [](GifFrame f, int disposal, int transparent, std::uint16_t left = 0) {
        f.disposal = disposal;
        f.transparent = transparent;
        f.left = left;
        return f;
    };
    // The screen is 2x1. In the third case red red is drawn, then green lands at x 1 and is
    // cleared to transparent, not to the red of background index 0. The final white-transparent
    // frame therefore leaves red and clear. In the fourth case green green is undone back to red
    // red. In the fifth, a three-wide frame at x 1 only reaches x 1.
    const Case cases[] = {
        {"transparent pixels keep the canvas",
         {frame({0, 1}, 2), with(frame({2, 3}, 2), 0, 3)},
         row({kBlue, kGreen})},
        {"transparent on an empty canvas", {with(frame({3, 0}, 2), 0, 3)}, row({kClear, kRed})},
        {"restore background clears the rectangle",
         {frame({0, 0}, 2), with(frame({1}, 1), 2, -1, 1), with(frame({3}, 1), 0, 3)},
         row({kRed, kClear})},
        {"restore previous puts the canvas back",
         {frame({0, 0}, 2), with(frame({1, 1}, 2), 3, -1), with(frame({3, 3}, 2), 0, 3)},
         row({kRed, kRed})},
        {"frames are clipped to the screen",
         {frame({0, 0}, 2), with(frame({2, 2, 2}, 3), 0, -1, 1)},
         row({kRed, kBlue})},
    };
    for (const Case& c : cases) {
        const DecodedMedia media = decode_ok(make_gif(2, 1, kPalette, c.frames));
        // Each input frame yields one output frame, and the last one holds the composite left by
        // all the earlier disposals.
        ASSERT_EQ(media.frames.size(), c.frames.size()) << c.what;
        EXPECT_EQ(media.frames.back(), c.last) << c.what;
    }
}

TEST(GifDecode, InterlacedRowsLandInPlace) {
    // Row y holds index y mod 4. make_gif stores the rows in interlaced pass order, so this only
    // comes out in sequence if the decoder puts each row back at its own y.
    GifFrame f = frame({0, 1, 2, 3, 0, 1, 2, 3, 0, 1}, 1, 10);
    f.interlaced = true;
    const DecodedMedia media = decode_ok(make_gif(1, 10, kPalette, {f}));
    ASSERT_EQ(media.frames.size(), 1u);
    EXPECT_EQ(media.frames[0],
              row({kRed, kGreen, kBlue, kWhite, kRed, kGreen, kBlue, kWhite, kRed, kGreen}));
}

TEST(GifDecode, LongSideScaledTo160) {
    struct Case {
        std::uint16_t w, h;
        std::uint32_t want_w, want_h;
    };
    // The longer side is brought down to 160 and the other is scaled in proportion: 320x100
    // becomes 160x50. 100x40 is under the limit and stays as it is, and 1x4096 keeps its width of
    // 1 rather than shrinking to 0.
    for (const Case& c : {Case{320, 100, 160, 50}, Case{100, 40, 100, 40}, Case{1, 4096, 1, 160}}) {
        const Bytes pixels(static_cast<std::size_t>(c.w) * c.h, 0);
        const DecodedMedia media =
            decode_ok(make_gif(c.w, c.h, kPalette, {frame(pixels, c.w, c.h)}));
        EXPECT_EQ(media.width, c.want_w);
        EXPECT_EQ(media.height, c.want_h);
        ASSERT_EQ(media.frames.size(), 1u);
        EXPECT_EQ(media.frames[0].size(), std::size_t{c.want_w} * c.want_h * 4);
        // Every source pixel is index 0, so the first scaled pixel is still pure red.
        EXPECT_EQ(Bytes(media.frames[0].begin(), media.frames[0].begin() + 4), kRed);
    }
}

TEST(GifDecode, ScalingWeightsColourByCoverage) {
    // 320 x 1 of red and transparent pairs, halved: every block holds one of each.
    Bytes pixels;
    for (int i = 0; i < 160; ++i)
        pixels.insert(pixels.end(), {0, 3});
    GifFrame f = frame(pixels, 320);
    f.transparent = 3;
    const DecodedMedia media = decode_ok(make_gif(320, 1, kPalette, {f}));
    ASSERT_EQ(media.width, 160u);
    // Each output pixel averages one opaque red source and one transparent source. Alpha comes to
    // 127, half of 255, while the colour stays full red because the transparent pixel adds no
    // colour weight.
    EXPECT_EQ(Bytes(media.frames[0].begin(), media.frames[0].begin() + 4), (Bytes{255, 0, 0, 127}));
}

TEST(GifDecode, StopsAtTheFrameLimit) {
    // This is one frame over the limit: the decoder keeps kMaxGifFrames frames and still reports
    // success.
    std::vector<GifFrame> frames(kMaxGifFrames + 1, frame({1}, 1));
    const DecodedMedia media = decode_ok(make_gif(1, 1, kPalette, frames));
    EXPECT_EQ(media.frames.size(), kMaxGifFrames);
}

TEST(GifDecode, IndexPastTheColourTableIsOpaqueBlack) {
    const Bytes two_colours{255, 0, 0, 0, 255, 0};
    // In a two-entry table index 1 is green, while 7 and 255 fall outside it and decode as opaque
    // black rather than failing.
    const DecodedMedia media = decode_ok(make_gif(3, 1, two_colours, {frame({1, 7, 255}, 3)}));
    ASSERT_EQ(media.frames.size(), 1u);
    EXPECT_EQ(media.frames[0], row({kGreen, kBlack, kBlack}));
}

TEST(GifDecode, LocalTableWinsOverGlobal) {
    GifFrame f = frame({0, 1}, 2);
    // The two local entries, blue then white, replace the four global ones for this frame.
    f.local_palette = {0, 0, 255, 255, 255, 255};
    const DecodedMedia media = decode_ok(make_gif(2, 1, kPalette, {f}));
    EXPECT_EQ(media.frames[0], row({kBlue, kWhite}));
}

TEST(GifDecode, MalformedInputGivesClearErrors) {
    const Bytes good = make_gif(2, 1, kPalette, {frame({0, 1}, 2), frame({1, 0}, 2)});
    const Bytes one = make_gif(2, 1, kPalette, {frame({0, 1}, 2)});
    // The single-frame GIF shares its header and first frame with good, so this offset in good is
    // the first byte after the first frame.
    const std::size_t first_end = one.size() - 1;  // before the trailer
    GifFrame huge = frame({}, 1);
    huge.width = 5000;
    huge.height = 5000;
    struct Case {
        const char* what;
        Bytes bytes;
        std::string prefix;
    };
    // The header is 13 bytes and the palette 12, so cutting at 8 ends just after the width, and
    // cutting at 16 ends three bytes into the table. Adding the 8-byte control extension, byte 40
    // falls inside the first frame's 10-byte image descriptor.
    const Case cases[] = {
        {"not a GIF", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '!'},
         "that isn't a GIF this can read ("},
        {"empty", Bytes{}, "that isn't a GIF this can read ("},
        {"header only", Bytes(good.begin(), good.begin() + 8), "that isn't a GIF this can read ("},
        {"cut in the global table", Bytes(good.begin(), good.begin() + 16),
         "that isn't a GIF this can read ("},
        {"too wide", make_gif(4097, 10, kPalette, {}),
         "the picture is 4097\u00d710; the most is 4096 on a side"},
        {"zero wide", make_gif(0, 10, kPalette, {}),
         "the picture is 0\u00d710; the most is 4096 on a side"},
        {"no pictures", make_gif(2, 1, kPalette, {}), "the GIF has no pictures in it"},
        {"no colour table", make_gif(2, 1, {}, {frame({0, 1}, 2)}), "the GIF is damaged ("},
        {"cut inside the first frame", Bytes(one.begin(), one.begin() + 40),
         "the GIF is damaged ("},
        {"cut after the first frame", Bytes(good.begin(), good.begin() + first_end),
         "the GIF is damaged ("},
        {"cut inside the second frame", Bytes(good.begin(), good.end() - 6),
         "the GIF is damaged ("},
        {"frame larger than the limit", make_gif(2, 1, kPalette, {huge}),
         "the GIF is damaged (a frame is more than 4096 pixels on a side)"},
    };
    for (const Case& c : cases) {
        const auto media = decode_gif(c.bytes);
        ASSERT_FALSE(media.ok()) << c.what;
        EXPECT_EQ(media.message().substr(0, c.prefix.size()), c.prefix) << c.what;
        // A message that opens a bracket carries a detail and must close it at its end.
        if (c.prefix.back() == '(') {
            EXPECT_EQ(media.message().back(), ')') << c.what;
        }
    }
}

}  // namespace
}  // namespace varnel::engine
