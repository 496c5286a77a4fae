#include "quillmark/base/os_error.hpp"

#include <cerrno>
#include <cstring>

namespace quillmark::base {
namespace {

// strerror_r comes in a GNU form (returns the text) and a POSIX form (fills the buffer).
[[maybe_unused]] const char* message_of(const char* text, const char*) {
    return text;
}
[[maybe_unused]] const char* message_of(int result, const char* buffer) {
    return result == 0 ? buffer : "Unknown error";
}

}  // namespace

std::string os_error_text(int code) {
    char buffer[256] = {};
    const char* text = message_of(strerror_r(code, buffer, sizeof buffer), buffer);
    return std::string(text) + " (os error " + std::to_string(code) + ")";
}

Error os_error(int code) {
    return Error{os_error_text(code)};
}

Error last_os_error() {
    return os_error(errno);
}

}  // namespace quillmark::base
