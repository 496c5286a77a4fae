// The rainbow as DMX bytes over many pixels. The four-wide path repeats the scalar arithmetic
// operation for operation (single-precision IEEE steps, truncating conversions) and takes only
// groups whose values are finite and small, where every step is exact or rounds the same way;
// the rest goes through the scalar path.
#include "varnel/engine/rainbow.hpp"

#include <cstring>

#include "varnel/engine/pixel_bytes.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace varnel::engine {

#if defined(__SSE2__)
namespace {

// trunc for |x| < 2^23, as the scalar helpers do it: through a 32-bit integer.
inline __m128 trunc_small(__m128 x) {
    return _mm_cvtepi32_ps(_mm_cvttps_epi32(x));
}

// round_half_up(x * 255) for x in [0, 1]: floor(z + 0.5) taken exactly as the integer part
// plus one when the (exact) fraction is at least one half.
inline __m128i dmx_bytes(__m128 x) {
    const __m128 z = _mm_mul_ps(_mm_max_ps(_mm_min_ps(x, _mm_set1_ps(1.0f)), _mm_setzero_ps()),
                                _mm_set1_ps(255.0f));
    const __m128i whole = _mm_cvttps_epi32(z);
    const __m128 fraction = _mm_sub_ps(z, _mm_cvtepi32_ps(whole));
    const __m128i up = _mm_castps_si128(_mm_cmpge_ps(fraction, _mm_set1_ps(0.5f)));
    return _mm_sub_epi32(whole, up);  // the mask is -1 where it rounds up
}

// Four pixels' place on the hue wheel as the scalar path works it out: the fraction within the
// sector and the sector (6 only when the hue rounds up to a whole turn). False when an input is
// not finite or not small, for the scalar path to take.
struct Hue {
    __m128 f;
    __m128i sector;
};

inline bool hue_of(__m128 offsets, __m128 scale, __m128 t, Hue& hue) {
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 sign = _mm_set1_ps(-0.0f);
    const __m128 x = _mm_sub_ps(_mm_mul_ps(offsets, scale), t);
    // NaN fails the comparison too.
    if (_mm_movemask_ps(_mm_cmplt_ps(_mm_andnot_ps(sign, x), _mm_set1_ps(8388608.0f))) != 0xF) {
        return false;
    }
    __m128 h = _mm_sub_ps(x, trunc_small(x));
    h = _mm_add_ps(h, _mm_and_ps(_mm_cmplt_ps(h, _mm_setzero_ps()), one));
    const __m128 h6 = _mm_mul_ps(_mm_set1_ps(6.0f), h);
    __m128 whole = trunc_small(h6);
    whole = _mm_sub_ps(whole, _mm_and_ps(_mm_cmpgt_ps(whole, h6), one));
    whole = _mm_or_ps(_mm_andnot_ps(sign, whole), _mm_and_ps(sign, h6));  // copysign
    hue.f = _mm_sub_ps(h6, whole);
    // sat_byte: below zero (never, h6 >= 0) counts as sector 0.
    hue.sector = _mm_cvttps_epi32(_mm_max_ps(whole, _mm_setzero_ps()));
    return true;
}

inline __m128 pick_f(__m128i mask, __m128 a, __m128 b) {
    const __m128 m = _mm_castsi128_ps(mask);
    return _mm_or_ps(_mm_and_ps(m, a), _mm_andnot_ps(m, b));
}

// Within one sector: the varying channel (rising or falling, and its shift in the pixel's
// bytes) and the two constant ones already shifted into place.
struct SectorForm {
    bool rising;
    int shift;
    std::uint32_t constant;
};

inline __m128i pick(__m128i mask, __m128i a, __m128i b) {
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

}  // namespace
#endif

void RainbowBytes::write_run(const float* offsets, std::size_t count, float shaped_time,
                             std::uint8_t* out, const std::size_t (&at)[3]) const {
    std::size_t j = 0;
#if defined(__SSE2__)
    const __m128 scale = _mm_set1_ps(scale_);
    const __m128 t = _mm_set1_ps(shaped_time);
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 s = _mm_set1_ps(s_);
    const __m128 v = _mm_set1_ps(v_);
    const __m128i top = _mm_set1_epi32(top_);
    const __m128i low = _mm_set1_epi32(floor_);
    const int shift_r = static_cast<int>(8 * at[0]);
    const int shift_g = static_cast<int>(8 * at[1]);
    const int shift_b = static_cast<int>(8 * at[2]);
    const std::uint32_t top_r = std::uint32_t{top_} << shift_r,
                        low_r = std::uint32_t{floor_} << shift_r;
    const std::uint32_t top_g = std::uint32_t{top_} << shift_g,
                        low_g = std::uint32_t{floor_} << shift_g;
    const std::uint32_t top_b = std::uint32_t{top_} << shift_b,
                        low_b = std::uint32_t{floor_} << shift_b;
    // Per sector as write() lays it out: which channel varies and the other two in place.
    const SectorForm forms[6] = {{true, shift_g, top_r | low_b}, {false, shift_r, top_g | low_b},
                                 {true, shift_b, low_r | top_g}, {false, shift_g, low_r | top_b},
                                 {true, shift_r, low_g | top_b}, {false, shift_b, top_r | low_g}};
    for (; j + 4 <= count; j += 4) {
        Hue hue;
        if (!hue_of(_mm_loadu_ps(offsets + j), scale, t, hue)) {
            break;
        }
        const __m128 f = hue.f;
        const __m128i sector = hue.sector;
        const int first = _mm_cvtsi128_si32(sector);
        __m128i packed;
        if (_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(sector, _mm_set1_epi32(first)))) ==
            0xF) {
            // One sector for all four, as nearly always (six sectors over the whole rig):
            // only the varying channel is worked out.
            const SectorForm& form = forms[first < 5 ? first : 5];
            const __m128 value =
                form.rising ? _mm_mul_ps(_mm_sub_ps(one, _mm_mul_ps(s, _mm_sub_ps(one, f))), v)
                            : _mm_mul_ps(_mm_sub_ps(one, _mm_mul_ps(s, f)), v);
            packed = _mm_or_si128(_mm_set1_epi32(static_cast<int>(form.constant)),
                                  _mm_sll_epi32(dmx_bytes(value), _mm_cvtsi32_si128(form.shift)));
        } else {
            const __m128i rising =
                dmx_bytes(_mm_mul_ps(_mm_sub_ps(one, _mm_mul_ps(s, _mm_sub_ps(one, f))), v));
            const __m128i falling = dmx_bytes(_mm_mul_ps(_mm_sub_ps(one, _mm_mul_ps(s, f)), v));
            const __m128i s0 = _mm_cmpeq_epi32(sector, _mm_set1_epi32(0));
            const __m128i s1 = _mm_cmpeq_epi32(sector, _mm_set1_epi32(1));
            const __m128i s2 = _mm_cmpeq_epi32(sector, _mm_set1_epi32(2));
            const __m128i s3 = _mm_cmpeq_epi32(sector, _mm_set1_epi32(3));
            const __m128i s4 = _mm_cmpeq_epi32(sector, _mm_set1_epi32(4));
            // By sector: r = top, F, low, low, R, top; g = R, top, top, F, low, low;
            // b = low, low, R, top, top, F.
            const __m128i r =
                pick(s1, falling, pick(_mm_or_si128(s2, s3), low, pick(s4, rising, top)));
            const __m128i g =
                pick(s0, rising, pick(_mm_or_si128(s1, s2), top, pick(s3, falling, low)));
            const __m128i b = pick(_mm_or_si128(s0, s1), low,
                                   pick(s2, rising, pick(_mm_or_si128(s3, s4), top, falling)));
            packed = _mm_or_si128(_mm_or_si128(_mm_sll_epi32(r, _mm_cvtsi32_si128(shift_r)),
                                               _mm_sll_epi32(g, _mm_cvtsi32_si128(shift_g))),
                                  _mm_sll_epi32(b, _mm_cvtsi32_si128(shift_b)));
        }
        // Each pixel's three bytes in one lane, in channel order; the first three lanes are
        // stored four bytes wide (the next lane overwrites the spare byte), the last three.
        alignas(16) std::uint8_t lanes[16];
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes), packed);
        std::uint8_t* pixel = out + 3 * j;
        std::memcpy(pixel, lanes, 4);
        std::memcpy(pixel + 3, lanes + 4, 4);
        std::memcpy(pixel + 6, lanes + 8, 4);
        std::memcpy(pixel + 9, lanes + 12, 3);
    }
#endif
    for (; j < count; ++j) {
        write(offsets[j], shaped_time, out + 3 * j, at);
    }
}

void RainbowBytes::write_white_run(const float* offsets, std::size_t count, float shaped_time,
                                   std::uint8_t* out,
                                   std::span<const model::ColorChannel> layout) const {
    std::size_t j = 0;
#if defined(__SSE2__)
    if (layout.size() == 4) {
        int shift[4] = {};  // where red, green, blue and white go within the pixel
        for (std::size_t n = 0; n < 4; ++n) {
            shift[static_cast<std::size_t>(layout[n])] = static_cast<int>(8 * n);
        }
        const __m128 scale = _mm_set1_ps(scale_);
        const __m128 t = _mm_set1_ps(shaped_time);
        const __m128 one = _mm_set1_ps(1.0f);
        const __m128 s = _mm_set1_ps(s_);
        const __m128 v = _mm_set1_ps(v_);
        const __m128 p = _mm_set1_ps((1.0f - s_) * v_);
        for (; j + 4 <= count; j += 4) {
            Hue hue;
            if (!hue_of(_mm_loadu_ps(offsets + j), scale, t, hue)) {
                break;
            }
            const __m128 f = hue.f;
            const __m128 rising = _mm_mul_ps(_mm_sub_ps(one, _mm_mul_ps(s, _mm_sub_ps(one, f))), v);
            const __m128 falling = _mm_mul_ps(_mm_sub_ps(one, _mm_mul_ps(s, f)), v);
            const __m128i s0 = _mm_cmpeq_epi32(hue.sector, _mm_set1_epi32(0));
            const __m128i s1 = _mm_cmpeq_epi32(hue.sector, _mm_set1_epi32(1));
            const __m128i s2 = _mm_cmpeq_epi32(hue.sector, _mm_set1_epi32(2));
            const __m128i s3 = _mm_cmpeq_epi32(hue.sector, _mm_set1_epi32(3));
            const __m128i s4 = _mm_cmpeq_epi32(hue.sector, _mm_set1_epi32(4));
            // rainbow_color by sector, as in write_run.
            __m128 r = pick_f(s1, falling, pick_f(_mm_or_si128(s2, s3), p, pick_f(s4, rising, v)));
            __m128 g = pick_f(s0, rising, pick_f(_mm_or_si128(s1, s2), v, pick_f(s3, falling, p)));
            __m128 b = pick_f(_mm_or_si128(s0, s1), p,
                              pick_f(s2, rising, pick_f(_mm_or_si128(s3, s4), v, falling)));
            // write_pixel_bytes's white: max(min(min(r, g), b), 0), taken out of each. minps and
            // maxps answer the second operand unless the first is strictly smaller or larger,
            // as min_f and max_f do for numbers.
            const __m128 w = _mm_max_ps(_mm_min_ps(_mm_min_ps(r, g), b), _mm_setzero_ps());
            r = _mm_sub_ps(r, w);
            g = _mm_sub_ps(g, w);
            b = _mm_sub_ps(b, w);
            const __m128i packed = _mm_or_si128(
                _mm_or_si128(_mm_sll_epi32(dmx_bytes(r), _mm_cvtsi32_si128(shift[0])),
                             _mm_sll_epi32(dmx_bytes(g), _mm_cvtsi32_si128(shift[1]))),
                _mm_or_si128(_mm_sll_epi32(dmx_bytes(b), _mm_cvtsi32_si128(shift[2])),
                             _mm_sll_epi32(dmx_bytes(w), _mm_cvtsi32_si128(shift[3]))));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * j), packed);
        }
    }
#endif
    for (; j < count; ++j) {
        write_pixel_bytes(layout, true, rainbow_color(effect_, offsets[j], shaped_time),
                          out + layout.size() * j);
    }
}

}  // namespace varnel::engine
