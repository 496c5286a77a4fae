#pragma once

#include <string>

#include "quillmark/base/result.hpp"

namespace quillmark::base {

// The system's message for an error code followed by " (os error N)". Safe to call from
// several threads at once.
std::string os_error_text(int code);

// os_error_text as an Error.
Error os_error(int code);

// os_error of the calling thread's errno.
Error last_os_error();

}  // namespace quillmark::base
