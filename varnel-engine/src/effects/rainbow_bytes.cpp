// The rainbow as DMX bytes over many pixels. Along offsets that never turn back, x = offset ×
// scale − time never turns back either (each IEEE step is monotonic), so within one turn of
// the wheel and one sector every byte moves one way only: the varying channel rises or falls
// with the fraction and the others are constants. Two pixels of such a run that agree on the
// turn, the sector and every byte therefore have every pixel between them agree too, and a run
// is written by halving it until its two ends agree and copying the ends' bytes in between.
// Each pixel that is worked out goes through the one-pixel code, so the bytes are that code's.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "varnel/engine/pixel_bytes.hpp"
#include "varnel/engine/rainbow.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace varnel::engine {
namespace {

// One worked-out pixel: its bytes, and where its hue lies: the turn (the truncated x and
// whether fract adds one to it) and the sector.
struct Sample {
    alignas(4) std::uint8_t bytes[4] = {};
    std::int32_t turn = 0;
    bool below = false;
    std::uint8_t sector = 0;
    bool ordered = false;  // x finite and below 2^23, where fract works on it as above
    float level = 0.0f;    // the varying channel times 255 before rounding; only a guide
};

bool same_stretch(const Sample& a, const Sample& b) {
    return a.ordered && b.ordered && a.turn == b.turn && a.below == b.below &&
           a.sector == b.sector && a.bytes[0] == b.bytes[0] && a.bytes[1] == b.bytes[1] &&
           a.bytes[2] == b.bytes[2] && a.bytes[3] == b.bytes[3];
}

// True when the offsets never fall or never rise (a NaN breaks both). Every pixel of a run is
// looked at here, four at a time where the processor allows.
bool one_way(const float* offsets, std::size_t count) {
    bool rising = true, falling = true;
    std::size_t j = 1;
#if defined(__SSE2__)
    __m128 up = _mm_castsi128_ps(_mm_set1_epi32(-1)), down = up;
    for (; j + 4 <= count; j += 4) {
        const __m128 before = _mm_loadu_ps(offsets + j - 1), after = _mm_loadu_ps(offsets + j);
        up = _mm_and_ps(up, _mm_cmple_ps(before, after));
        down = _mm_and_ps(down, _mm_cmpge_ps(before, after));
    }
    rising = _mm_movemask_ps(up) == 0xF;
    falling = _mm_movemask_ps(down) == 0xF;
#endif
    for (; j < count; ++j) {
        rising &= offsets[j - 1] <= offsets[j];
        falling &= offsets[j - 1] >= offsets[j];
    }
    return rising || falling;
}

// A run of `Width`-byte pixels whose offsets run one way; `pixel` (offset, bytes) is the
// one-pixel code.
template <std::size_t Width, class Pixel>
class OneWayRun {
  public:
    OneWayRun(const float* offsets, float scale, float saturation, float brightness,
              float shaped_time, std::uint8_t* out, const Pixel& pixel)
        : offsets_(offsets),
          scale_(scale),
          s_(saturation),
          v_(brightness),
          t_(shaped_time),
          out_(out),
          pixel_(pixel) {}

    void write(std::size_t count) {
        const Sample first = sample(0);
        if (count == 1) {
            put(0, first);
            return;
        }
        between(0, first, count - 1, sample(count - 1));
    }

  private:
    // Below this many pixels between two ends that differ, each is worked out.
    static constexpr std::size_t kFew = 4;

    // As fract and the sector of rainbow_color take them.
    Sample sample(std::size_t j) const {
        Sample s;
        pixel_(offsets_[j], s.bytes);
        const float x = offsets_[j] * scale_ - t_;
        if (std::fabs(x) < 8388608.0f) {
            s.ordered = true;
            s.turn = static_cast<std::int32_t>(x);
            float h = x - static_cast<float>(s.turn);
            s.below = h < 0.0f;
            if (s.below) {
                h += 1.0f;
            }
            const float h6 = 6.0f * h;
            s.sector = sat_byte(floor_f(h6));
            const float f = h6 - floor_f(h6);
            const float level = s.sector % 2 == 0 && s.sector < 6 ? (1.0f - s_ * (1.0f - f)) * v_
                                                                  : (1.0f - s_ * f) * v_;
            s.level = 255.0f * (Width == 4 ? level - (1.0f - s_) * v_ : level);
        }
        return s;
    }

    // Where to split pixels i to j whose ends differ: where the varying channel's first change
    // after i is expected when both ends share a sector (the bytes change along the run about
    // evenly), else the middle. Only the speed depends on it.
    std::size_t split(std::size_t i, const Sample& a, std::size_t j, const Sample& b) const {
        std::size_t m = i + (j - i) / 2;
        if (a.ordered && b.ordered && a.turn == b.turn && a.below == b.below &&
            a.sector == b.sector && a.level != b.level) {
            const float edge = std::floor(a.level + 0.5f) + (b.level > a.level ? 0.5f : -0.5f);
            const float part = (edge - a.level) / (b.level - a.level);
            if (part > 0.0f && part <= 1.0f) {
                m = i + static_cast<std::size_t>(std::ceil(part * static_cast<float>(j - i))) - 1;
            }
        }
        return std::clamp(m, i + 1, j - 1);
    }

    void put(std::size_t j, const Sample& s) { std::memcpy(out_ + Width * j, s.bytes, Width); }

    // Pixels i to j, both ends included, all as `s`: 16 pixels at a time, then one by one.
    void fill(std::size_t i, std::size_t j, const Sample& s) {
        constexpr std::size_t kBlock = 16;
        std::size_t k = i;
        if (j - i + 1 >= kBlock) {
            std::uint8_t block[kBlock * Width];
            for (std::size_t n = 0; n < kBlock; ++n) {
                std::memcpy(block + Width * n, s.bytes, Width);
            }
            for (; k + kBlock <= j + 1; k += kBlock) {
                std::memcpy(out_ + Width * k, block, sizeof block);
            }
        }
        for (; k <= j; ++k) {
            put(k, s);
        }
    }

    // Pixels i to j, both ends included and already worked out. The right part is taken in the
    // loop and the left by recursion, every other level split in the middle: the depth stays
    // within twice the bits of the run's length whatever the guesses.
    void between(std::size_t i, Sample a, std::size_t j, const Sample& b, unsigned depth = 0) {
        for (;;) {
            if (same_stretch(a, b)) {
                fill(i, j, a);
                return;
            }
            if (j - i <= kFew) {
                put(i, a);
                for (std::size_t k = i + 1; k < j; ++k) {
                    put(k, sample(k));
                }
                put(j, b);
                return;
            }
            const std::size_t m = depth % 2 == 0 ? split(i, a, j, b) : i + (j - i) / 2;
            const Sample middle = sample(m);
            between(i, a, m, middle, depth + 1);
            i = m;
            a = middle;
        }
    }

    const float* offsets_;
    float scale_;
    float s_;
    float v_;
    float t_;
    std::uint8_t* out_;
    const Pixel& pixel_;
};

template <std::size_t Width, class Pixel>
void write_pixels(const float* offsets, std::size_t count, float scale, float saturation,
                  float brightness, float shaped_time, std::uint8_t* out, const Pixel& pixel) {
    if (count == 0) {
        return;
    }
    if (one_way(offsets, count)) {
        OneWayRun<Width, Pixel>(offsets, scale, saturation, brightness, shaped_time, out, pixel)
            .write(count);
        return;
    }
    for (std::size_t j = 0; j < count; ++j) {
        pixel(offsets[j], out + Width * j);
    }
}

}  // namespace

void RainbowBytes::write_run(const float* offsets, std::size_t count, float shaped_time,
                             std::uint8_t* out, const std::size_t (&at)[3]) const {
    const auto pixel = [&](float offset, std::uint8_t* bytes) {
        write(offset, shaped_time, bytes, at);
    };
    write_pixels<3>(offsets, count, scale_, s_, v_, shaped_time, out, pixel);
}

void RainbowBytes::write_white_run(const float* offsets, std::size_t count, float shaped_time,
                                   std::uint8_t* out,
                                   std::span<const model::ColorChannel> layout) const {
    const auto pixel = [&](float offset, std::uint8_t* bytes) {
        write_pixel_bytes(layout, true, rainbow_color(effect_, offset, shaped_time), bytes);
    };
    if (layout.size() == 4) {
        write_pixels<4>(offsets, count, scale_, s_, v_, shaped_time, out, pixel);
        return;
    }
    for (std::size_t j = 0; j < count; ++j) {
        pixel(offsets[j], out + layout.size() * j);
    }
}

}  // namespace varnel::engine
