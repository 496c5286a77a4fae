#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "varnel/model/project.hpp"

namespace quillmark {

// Pixels of one fixture that lie one after another in one universe, the first at `address`.
struct PixelStretch {
    std::uint16_t universe = 0;
    std::uint16_t address = 0;
    std::uint64_t count = 0;
};

// Where every fixture's pixels lie, a stretch per universe it reaches, in pixel order: the pixel
// addresses of the patches without a list of every pixel, laid out once for all the parts of a
// build. A DMX fixture gives its start alone, as one pixel.
class ProjectStretches {
  public:
    explicit ProjectStretches(const varnel::model::Project& project);
    // The fixture's stretches; none without a patch or when the patch cannot be laid out.
    std::optional<std::span<const PixelStretch>> of(std::size_t fixture) const;

  private:
    std::vector<PixelStretch> stretches_;
    std::vector<std::size_t> first_;  // per fixture, into stretches_, and one past the last
    std::vector<bool> laid_out_;      // per fixture
};

}  // namespace quillmark
