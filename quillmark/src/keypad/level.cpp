#include <cmath>

#include "quillmark/keypad.hpp"

namespace quillmark {

std::uint8_t level_byte(float percent) {
    const float scaled = percent * 2.55f;  // float arithmetic: 90 % is 230, 50 % is 128
    if (!(scaled > 0.0f)) {
        return 0;  // also NaN
    }
    const float rounded = std::round(scaled);
    return rounded >= 255.0f ? 255 : static_cast<std::uint8_t>(rounded);
}

}  // namespace quillmark
