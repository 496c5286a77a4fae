#pragma once

#include "quillmark/base/result.hpp"

namespace udp {

// The socket layer reports failures with the base's result type.
using quillmark::base::Error;
using quillmark::base::Result;

}  // namespace udp
