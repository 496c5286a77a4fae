#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "quillmark/base/result.hpp"

namespace quillmark::base {

// Fills every byte from the system's secure random source (getrandom), or gives its os error.
Result<void> fill_secure_random(std::span<std::uint8_t> bytes);

// 16 bytes marked as a version-4 UUID: version nibble 4 in byte 6, variant bits 10 atop
// byte 8, the other 122 bits kept.
inline void set_v4_bits(std::span<std::uint8_t, 16> bytes) {
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0f) | 0x40);
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3f) | 0x80);
}

}  // namespace quillmark::base
