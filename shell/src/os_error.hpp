#pragma once

#include <cstring>
#include <string>
#include <system_error>

namespace quillmark::shell {

// The system's message for an error code, then " (os error N)".
inline std::string os_error_text(int code) {
    char buffer[256];
    const char* message = strerror_r(code, buffer, sizeof buffer);  // GNU form
    return std::string(message) + " (os error " + std::to_string(code) + ")";
}

// What start-up ends with when one of the program's threads cannot be created.
inline std::string spawn_failure_text(const std::system_error& failure) {
    return "failed to spawn thread: " + os_error_text(failure.code().value());
}

}  // namespace quillmark::shell
