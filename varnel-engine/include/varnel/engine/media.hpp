#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "quillmark/base/result.hpp"

namespace varnel::engine {

// An animated picture composed into RGBA frames of one size, shared read-only by every renderer
// that shows it.
struct DecodedMedia {
    std::vector<std::vector<std::uint8_t>> frames;  // width * height * 4 bytes, rows top down
    std::vector<float> starts;                      // seconds at which each frame begins
    std::uint32_t width = 1;
    std::uint32_t height = 1;
    float duration = 0.0f;  // total of the frame durations; 0 for a single frame
};

inline constexpr std::uint32_t kMaxGifSide = 4096;
inline constexpr std::uint32_t kMaxMediaSide = 160;
inline constexpr std::size_t kMaxGifFrames = 2000;

// Decodes and composes a GIF, scaled so its long side is at most 160 pixels.
quillmark::base::Result<DecodedMedia> decode_gif(std::span<const std::uint8_t> bytes);

}  // namespace varnel::engine
