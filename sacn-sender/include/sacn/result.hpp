#pragma once

#include "quillmark/base/result.hpp"

namespace sacn {

using quillmark::base::Error;
using quillmark::base::Result;

}  // namespace sacn
