#pragma once

#include "udp/result.hpp"

namespace udp {

// The system's message for an error code followed by " (os error N)".
Error os_error(int code);

// os_error of the calling thread's errno.
Error last_os_error();

}  // namespace udp
