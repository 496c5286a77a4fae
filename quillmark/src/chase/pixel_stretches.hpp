#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "varnel/model/fixture.hpp"
#include "varnel/model/patch.hpp"

namespace quillmark {

// Pixels of one fixture that lie one after another in one universe, the first at `address`.
struct PixelStretch {
    std::uint16_t universe = 0;
    std::uint16_t address = 0;
    std::uint64_t count = 0;
};

// Where a fixture's pixels lie, a stretch per universe it reaches, in pixel order: the pixel
// addresses of the patch without a list of every pixel. A DMX fixture gives its start alone,
// as one pixel. None when the patch cannot be laid out.
std::optional<std::vector<PixelStretch>> pixel_stretches(const varnel::model::Fixture& fixture,
                                                         const varnel::model::Patch& patch);

}  // namespace quillmark
