/*
 * Tests media sampling, hashing and caching. sample_media maps a position in a MediaBox to a
 * picture pixel according to the fit, picks the frame from time and speed, and returns transparent
 * outside the picture. picture() encodes each pixel's coordinates and frame in its colour so that
 * which() can name the source pixel. The cache tests check that load_media shares decoded media
 * while it is held and gives no media for undecodable bytes. The renderer tests go through
 * make_renderer, which finds a media item by id and takes its box from prepare.
 */
#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <numeric>

#include "gif_writer.hpp"
#include "varnel/engine/effects.hpp"
#include "varnel/engine/media_cache.hpp"
#include "varnel/engine/media_sample.hpp"

namespace varnel::engine {
namespace {

using model::MediaFit;
using test::Bytes;

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();

// A w x h picture whose pixel (x, y) has red x, green y, blue n and alpha 255.
DecodedMedia picture(std::uint32_t w, std::uint32_t h, std::size_t frames = 1) {
    DecodedMedia media;
    media.width = w;
    media.height = h;
    for (std::size_t n = 0; n < frames; ++n) {
        Bytes pixels;
        for (std::uint32_t y = 0; y < h; ++y) {
            for (std::uint32_t x = 0; x < w; ++x) {
                pixels.insert(pixels.end(),
                              {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
                               static_cast<std::uint8_t>(n), 255});
            }
        }
        media.frames.push_back(pixels);
    }
    return media;
}

struct Pixel {
    int x, y, frame;
};

// Which picture pixel a sample came from, or -1s for transparent.
Pixel which(const Rgba& s) {
    if (s.a == 0)
        return {-1, -1, -1};
    // Rounds each channel from 0..1 back to the byte that picture() stored.
    return {static_cast<int>(s.r * 255 + 0.5f), static_cast<int>(s.g * 255 + 0.5f),
            static_cast<int>(s.b * 255 + 0.5f)};
}

void expect_pixel(const Rgba& s, Pixel want, const char* what) {
    const Pixel got = which(s);
    EXPECT_EQ(got.x, want.x) << what;
    EXPECT_EQ(got.y, want.y) << what;
    EXPECT_EQ(got.frame, want.frame) << what;
}

TEST(MediaSample, PositionsByFit) {
    const DecodedMedia wide = picture(4, 2);
    const MediaBox box;  // -1..1 both ways
    struct Case {
        const char* what;
        MediaFit fit;
        float x, y;
        Pixel want;
    };
    // The 4x2 picture has aspect 2. Fit shrinks it into the square box so that it covers y
    // -0.5..0.5: y 0.9 lands in an empty band, while (-0.9, 0.4) reaches column 0, row 1. Fill
    // grows it to x -2..2, so x 1 lands three quarters across, on column 3, and y 1.1 is outside.
    // Stretch maps the box corners to the corner pixels.
    const Case cases[] = {
        {"centre fit", MediaFit::fit, 0, 0, {2, 1, 0}},
        {"centre fill", MediaFit::fill, 0, 0, {2, 1, 0}},
        {"centre stretch", MediaFit::stretch, 0, 0, {2, 1, 0}},
        {"stretch corner", MediaFit::stretch, -1, -1, {0, 0, 0}},
        {"stretch far corner", MediaFit::stretch, 1, 1, {3, 1, 0}},
        {"fit leaves bands", MediaFit::fit, 0, 0.9f, {-1, -1, -1}},
        {"fit inside", MediaFit::fit, -0.9f, 0.4f, {0, 1, 0}},
        {"fill crops", MediaFit::fill, 1, 0, {3, 1, 0}},
        {"fill outside", MediaFit::fill, 0, 1.1f, {-1, -1, -1}},
        {"NaN position", MediaFit::stretch, kNan, 0, {-1, -1, -1}},
    };
    for (const Case& c : cases) {
        expect_pixel(sample_media(&wide, box, c.fit, 1, c.x, c.y, 0), c.want, c.what);
    }
    expect_pixel(sample_media(nullptr, box, MediaFit::fit, 1, 0, 0, 0), {-1, -1, -1}, "none");
    const MediaBox flat{0.5f, -1, 0.5f, 1};  // no width: scaled by height
    // The flat box is 0 wide and 2 tall, so the picture is sized by height to 4 wide and spans x
    // -1.5..2.5; (0.5, -0.9) then reaches column 2, row 0.
    expect_pixel(sample_media(&wide, flat, MediaFit::fit, 1, 0.5f, -0.9f, 0), {2, 0, 0}, "flat");
    const MediaBox point{0.5f, 0.5f, 0.5f, 0.5f};
    // With no size in either direction, any position maps to the centre pixel.
    expect_pixel(sample_media(&wide, point, MediaFit::fill, 1, 9, 9, 0), {2, 1, 0}, "point");
}

TEST(MediaSample, FrameByTime) {
    DecodedMedia media = picture(1, 1, 3);
    media.starts = {0.0f, 0.1f, 0.12f};
    media.duration = 0.62f;
    struct Case {
        float speed, t;
        int frame;
    };
    // Time is t times speed, wrapped into the 0.62 s loop. 0.65 wraps to 0.03 (frame 0), and 0.5 *
    // 0.22 gives 0.11 (frame 1). -0.05 wraps to 0.57 (frame 2), and -0.53 wraps to 0.09 (frame 0).
    // A NaN time and a speed of 0 both give frame 0.
    const Case cases[] = {{1, 0.65f, 0},  {1, 0.11f, 1},  {0.5f, 0.22f, 1}, {1, 0.3f, 2},
                          {1, -0.05f, 2}, {1, -0.53f, 0}, {1, kNan, 0},     {0, 5, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(which(sample_media(&media, MediaBox{}, MediaFit::fit, c.speed, 0, 0, c.t)).frame,
                  c.frame)
            << c.t;
    }
    DecodedMedia still = picture(1, 1, 1);
    still.starts = {0.0f};
    // A single frame is shown at any time.
    EXPECT_EQ(which(sample_media(&still, MediaBox{}, MediaFit::fit, 1, 0, 0, 7.3f)).frame, 0);
}

TEST(MediaSample, NonFiniteInputsGiveTransparentOrTheFirstFrame) {
    DecodedMedia media = picture(4, 2, 2);
    media.starts = {0.0f, 0.5f};
    media.duration = 1.0f;
    const float inf = std::numeric_limits<float>::infinity();
    for (MediaFit fit : {MediaFit::fit, MediaFit::fill, MediaFit::stretch}) {
        for (float v : {kNan, inf, -inf, 1e30f, -1e30f}) {
            // Box edges that are NaN, infinite or huge must still give an alpha of exactly 0 or 1.
            const MediaBox odd{v, -1, 1, v};
            const Rgba s = sample_media(&media, odd, fit, 1, 0.5f, 0.5f, 0);
            EXPECT_TRUE(s.a == 0 || s.a == 1) << v;
            // A non-finite or huge speed falls back to frame 0, and the same values used as a
            // position give transparent.
            EXPECT_EQ(which(sample_media(&media, MediaBox{}, fit, v, 0, 0, 0.75f)).frame, 0) << v;
            EXPECT_EQ(which(sample_media(&media, MediaBox{}, fit, 1, v, v, 0)).frame, -1) << v;
        }
    }
}

TEST(MediaSample, SipHashMatchesReference) {
    Bytes key_message(15);
    std::iota(key_message.begin(), key_message.end(), 0);
    const std::uint64_t k0 = 0x0706050403020100ULL, k1 = 0x0f0e0d0c0b0a0908ULL;
    EXPECT_EQ(siphash(2, 4, k0, k1, key_message), 0xa129ca6149be45e5ULL);
    EXPECT_EQ(siphash(2, 4, k0, k1, {}), 0x726fdb47dd0e0e31ULL);
    // The content hash covers the length before the bytes.
    const Bytes prefixed{3, 0, 0, 0, 0, 0, 0, 0, 'a', 'b', 'c'};
    // The length 3 is written as eight little-endian bytes, followed by the content.
    EXPECT_EQ(media_content_hash(Bytes{'a', 'b', 'c'}), siphash(1, 3, 0, 0, prefixed));
}

const Bytes kPalette{255, 0, 0, 0, 255, 0};

// A 2x1 GIF filled with one index, 0 for red or 1 for green.
Bytes small_gif(std::uint8_t index) {
    test::GifFrame f;
    f.width = 2;
    f.pixels = {index, index};
    return test::make_gif(2, 1, kPalette, {f});
}

TEST(MediaCache, SharesLiveMediaAndCachesNoErrors) {
    MediaCache cache;
    const Bytes gif = small_gif(1);
    SharedMedia first = load_media(gif, cache);
    ASSERT_NE(first, nullptr);
    // The same bytes return the same shared object, while different bytes are decoded separately.
    EXPECT_EQ(load_media(gif, cache), first);
    EXPECT_NE(load_media(small_gif(0), cache), first);
    const std::weak_ptr<const DecodedMedia> watch = first;
    first.reset();
    EXPECT_TRUE(watch.expired());  // the cache keeps nothing alive
    // Once the media is released, the same bytes decode again.
    EXPECT_NE(load_media(gif, cache), nullptr);

    const Bytes junk{'n', 'o', 'p', 'e'};
    // get_media keeps the decoder's message, while load_media turns the failure into a null
    // pointer.
    const auto failed = cache.get_media(junk);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.message().rfind("that isn't a GIF this can read (", 0), 0u);
    EXPECT_EQ(load_media(junk, cache), nullptr);
}

TEST(MediaSample, DecodedAnimationLoops) {
    const Bytes palette{255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    std::vector<test::GifFrame> frames;
    for (int n = 0; n < 3; ++n) {
        test::GifFrame f;
        f.pixels = {static_cast<std::uint8_t>(n)};
        f.delay = std::array<int, 3>{0, 1, 50}[n];
        frames.push_back(f);
    }
    const auto media = decode_gif(test::make_gif(1, 1, palette, frames));
    ASSERT_TRUE(media.ok());
    struct Case {
        float speed, t;
        Rgba want;
    };
    // Decoded from real delays, the starts are 0, 0.1 and 0.12 with a 0.62 loop. Speed 2 at 0.15
    // gives 0.3 (blue), and 1.35 wraps to 0.11 (green).
    const Case cases[] = {{1, 0.65f, {1, 0, 0, 1}},
                          {1, 0.11f, {0, 1, 0, 1}},
                          {2, 0.15f, {0, 0, 1, 1}},
                          {1, -0.05f, {0, 0, 1, 1}},
                          {1, 1.35f, {0, 1, 0, 1}}};
    for (const Case& c : cases) {
        EXPECT_EQ(sample_media(&media.value(), MediaBox{}, MediaFit::fit, c.speed, 0, 0, c.t),
                  c.want)
            << c.t;
    }
}

TEST(MediaRenderer, FindsItsItemAndFallsBackToTransparent) {
    MediaCache cache;
    model::Media good;
    good.id.bytes[15] = 1;
    good.data = small_gif(1);
    model::Media broken;
    broken.id.bytes[15] = 2;
    broken.data = {1, 2, 3};
    // broken comes first, so getting green for good.id shows the item is found by id rather than
    // by position.
    const std::vector<model::Media> items{broken, good};
    SampleContext centre;
    auto sample = [&](std::optional<model::Id> id) {
        const auto renderer =
            make_renderer(model::MediaEffect{id, MediaFit::stretch, 1}, items, cache);
        return renderer->sample_rgba(centre);
    };
    // The picture is solid green, so any pixel sampled inside it gives (0, 1, 0, 1).
    EXPECT_EQ(sample(good.id), (Rgba{0, 1, 0, 1}));
    // An undecodable item, no id, and an id that matches no item all give transparent.
    EXPECT_EQ(sample(broken.id), Rgba{});
    EXPECT_EQ(sample(std::nullopt), Rgba{});
    model::Id missing;
    missing.bytes[0] = 9;
    EXPECT_EQ(sample(missing), Rgba{});
}

TEST(MediaRenderer, PrepareFitsTheBoxToThePositions) {
    DecodedMedia wide = picture(4, 2);
    MediaCache cache;
    // Through sample_media directly: the box prepare would set for x 0..4, y 0..2.
    const MediaBox box{0, 0, 4, 2};
    expect_pixel(sample_media(&wide, box, MediaFit::stretch, 1, 3.9f, 0.1f, 0), {3, 0, 0},
                 "stretch");
    model::Media item;
    item.data = small_gif(0);
    const std::vector<model::Media> items{item};
    auto renderer = make_renderer(model::MediaEffect{item.id, MediaFit::stretch, 1}, items, cache);
    const std::vector<model::Position> positions{{10, 10, 0}, {12, 11, 0}};
    // prepare takes the box from the positions, x 10..12 and y 10..11, and sampling compares each
    // context's normalised field against that box.
    renderer->prepare(positions);
    SampleContext c;
    c.normalised = {11.5f, 10.5f, 0};
    EXPECT_EQ(renderer->sample_rgba(c), (Rgba{1, 0, 0, 1}));
    c.normalised = {0, 0, 0};  // outside the prepared box
    EXPECT_EQ(renderer->sample_rgba(c), Rgba{});
    renderer->prepare({});  // an empty list keeps the box
    c.normalised = {11.5f, 10.5f, 0};
    EXPECT_EQ(renderer->sample_rgba(c), (Rgba{1, 0, 0, 1}));
}

}  // namespace
}  // namespace varnel::engine
