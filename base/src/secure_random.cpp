/*
 * Fills a buffer from getrandom until every byte is set, retrying interruptions and turning any
 * other failure into an os error.
 */
#include "quillmark/base/secure_random.hpp"

#include <sys/random.h>

#include <cerrno>

#include "quillmark/base/os_error.hpp"

namespace quillmark::base {

Result<void> fill_secure_random(std::span<std::uint8_t> bytes) {
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        // getrandom may return fewer bytes than asked, so each call asks only for what remains; an
        // empty span skips the loop.
        const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return last_os_error();
        }
        filled += static_cast<std::size_t>(got);
    }
    return {};
}

}  // namespace quillmark::base
