#pragma once

#include "udp/result.hpp"

namespace sacn {

// The sender reports the socket layer's errors as they come.
using udp::Error;
using udp::Result;

}  // namespace sacn
