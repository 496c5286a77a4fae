/*
 * Builds version 4 ids from sixteen secure random bytes stamped with the v4 bits, or gives an
 * error when the random source fails.
 */
#include "quillmark/secure_id.hpp"

#include "quillmark/base/secure_random.hpp"

namespace quillmark {

varnel::model::Id make_v4_id(std::array<std::uint8_t, 16> bytes) {
    base::set_v4_bits(bytes);
    return varnel::model::Id{bytes};
}

base::Result<varnel::model::Id> secure_random_id() {
    std::array<std::uint8_t, 16> bytes{};
    if (auto filled = base::fill_secure_random(bytes); !filled) {
        return base::make_error("Couldn't get random bytes for a new id: " + filled.message());
    }
    return make_v4_id(bytes);
}

}  // namespace quillmark
