#include "quillmark/secure_id.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace quillmark {

varnel::model::Id make_v4_id(std::array<std::uint8_t, 16> bytes) {
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0f) | 0x40);
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3f) | 0x80);
    return varnel::model::Id{bytes};
}

varnel::model::Result<varnel::model::Id> secure_random_id() {
    std::array<std::uint8_t, 16> bytes{};
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            const int code = errno;
            return varnel::model::make_error(
                "Couldn't get random bytes for a new id: " + std::string(std::strerror(code)) +
                " (os error " + std::to_string(code) + ")");
        }
        filled += static_cast<std::size_t>(got);
    }
    return make_v4_id(bytes);
}

}  // namespace quillmark
