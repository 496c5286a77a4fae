#pragma once

#include <string>
#include <system_error>

#include "quillmark/base/os_error.hpp"

namespace quillmark::shell {

using base::os_error_text;

// What start-up ends with when one of the program's threads cannot be created.
inline std::string spawn_failure_text(const std::system_error& failure) {
    return "failed to spawn thread: " + os_error_text(failure.code().value());
}

}  // namespace quillmark::shell
