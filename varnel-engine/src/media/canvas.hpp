#pragma once

#include <cstdint>
#include <vector>

namespace varnel::engine::gif {

// The logical screen a GIF's frames are composed on, RGBA, rows top down.
class Canvas {
  public:
    Canvas(std::uint32_t width, std::uint32_t height);

    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }
    std::uint8_t* pixel(std::uint32_t x, std::uint32_t y) {
        return &pixels_[(static_cast<std::size_t>(y) * width_ + x) * 4];
    }

    void save() { saved_ = pixels_; }
    void restore() { pixels_.swap(saved_); }
    // Clears a rectangle, clipped to the canvas, to transparent black.
    void clear_rect(std::int64_t left, std::int64_t top, std::int64_t width, std::int64_t height);
    // The canvas as an out_width x out_height image, box-filtered with colour weighted by alpha.
    std::vector<std::uint8_t> capture(std::uint32_t out_width, std::uint32_t out_height) const;

  private:
    std::uint32_t width_;
    std::uint32_t height_;
    std::vector<std::uint8_t> pixels_;
    std::vector<std::uint8_t> saved_;
};

// Output size for a screen: the long side at most max_side, each side at least 1.
void scaled_size(std::uint32_t width, std::uint32_t height, std::uint32_t max_side,
                 std::uint32_t& out_width, std::uint32_t& out_height);

}  // namespace varnel::engine::gif
