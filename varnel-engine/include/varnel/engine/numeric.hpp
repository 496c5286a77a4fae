#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

// The engine's numeric helpers. Every conversion saturates or wraps on purpose, so that no input
// (NaN, infinities, huge values) reaches undefined behaviour.
namespace varnel::engine {

inline constexpr std::uint64_t kGolden = 0x9e3779b97f4a7c15ULL;
inline constexpr std::uint64_t kKey0 = 0x6a09e667f3bcc908ULL;
inline constexpr std::uint64_t kKey1 = kKey0 + 1;
inline constexpr float kPi = 3.1415927f;
inline constexpr float kTwoPi = 6.2831855f;
inline constexpr float kEpsilon = 1.1920929e-7f;

// Larger / smaller of two floats; a NaN argument yields the other one.
inline float max_f(float a, float b) {
    if (std::isnan(a))
        return b;
    if (std::isnan(b))
        return a;
    return a > b ? a : b;
}
inline float min_f(float a, float b) {
    if (std::isnan(a))
        return b;
    if (std::isnan(b))
        return a;
    return a < b ? a : b;
}
// min(hi, max(lo, x)): NaN gives lo.
inline float clamp_f(float x, float lo, float hi) {
    return min_f(hi, max_f(lo, x));
}

// Remainder of x by 1 that is never negative: fract(-0.25) = 0.75. Below 2^23 the subtraction
// of the truncated value is exact, so this equals fmod(x, 1) without a library call; above it
// every finite float is whole, and infinities and NaN give NaN.
inline float fract(float x) {
    float r;
    if (std::fabs(x) < 8388608.0f) {
        r = x - static_cast<float>(static_cast<std::int32_t>(x));
    } else {
        r = x - x;
    }
    if (r < 0.0f)
        r += 1.0f;
    return r;
}

// std::floor without the library call: below 2^23 the truncated value is exact and one below it
// when that lies above x; the sign is x's, so -0 stays -0. Above it, infinities and NaN are
// returned as they are, as std::floor does.
inline float floor_f(float x) {
    if (!(std::fabs(x) < 8388608.0f))
        return x;
    float t = static_cast<float>(static_cast<std::int32_t>(x));
    if (t > x)
        t -= 1.0f;
    return std::copysign(t, x);
}

// Float to unsigned 64-bit: NaN and negatives give 0, too large gives the maximum.
inline std::uint64_t sat_index(float x) {
    if (!(x > 0.0f))
        return 0;
    if (x >= 18446744073709551616.0f)
        return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(x);
}

// Float to signed 64-bit: NaN gives 0, out of range gives the nearest limit.
inline std::int64_t sat_index_signed(float x) {
    if (std::isnan(x))
        return 0;
    if (x >= 9223372036854775808.0f)
        return std::numeric_limits<std::int64_t>::max();
    if (x < -9223372036854775808.0f)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(x);
}

// Float to a byte by truncation, saturating; NaN gives 0.
inline std::uint8_t sat_byte(float x) {
    if (!(x > 0.0f))
        return 0;
    if (x >= 255.0f)
        return 255;
    return static_cast<std::uint8_t>(x);
}

// Wrapping addition of a signed value to an unsigned hash state.
inline std::uint64_t wrap_add(std::uint64_t a, std::int64_t b) {
    return a + static_cast<std::uint64_t>(b);
}

// The SplitMix64 finaliser without its last step.
inline std::uint64_t mix64(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z;
}

// The complete SplitMix64 output for a state.
inline std::uint64_t splitmix64(std::uint64_t z) {
    std::uint64_t m = mix64(z);
    return m ^ (m >> 31);
}

// Top 24 bits of mix64 as a fraction in [0, 1).
inline float unit24(std::uint64_t z) {
    return static_cast<float>(mix64(z) >> 40) / 16777216.0f;
}

// Rounds a non-negative float to the nearest integer, halves up; exact because the sum is taken
// in double.
inline std::uint32_t round_half_up(float v) {
    return static_cast<std::uint32_t>(static_cast<double>(v) + 0.5);
}

// A 0-1 value as a DMX byte: clamped, scaled, halves rounded away from zero, NaN as 0.
inline std::uint8_t to_dmx_byte(float value) {
    return static_cast<std::uint8_t>(round_half_up(clamp_f(value, 0.0f, 1.0f) * 255.0f));
}

// A 0-1 value as a 16-bit DMX value, same rules.
inline std::uint16_t to_dmx_word(float value) {
    return static_cast<std::uint16_t>(round_half_up(clamp_f(value, 0.0f, 1.0f) * 65535.0f));
}

}  // namespace varnel::engine
