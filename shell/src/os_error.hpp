#pragma once

#include <cstring>
#include <string>

namespace quillmark::shell {

// The system's message for an error code, then " (os error N)".
inline std::string os_error_text(int code) {
    char buffer[256];
    const char* message = strerror_r(code, buffer, sizeof buffer);  // GNU form
    return std::string(message) + " (os error " + std::to_string(code) + ")";
}

}  // namespace quillmark::shell
