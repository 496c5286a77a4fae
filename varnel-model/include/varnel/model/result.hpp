#pragma once

#include "quillmark/base/result.hpp"

namespace varnel::model {

using quillmark::base::Error;
using quillmark::base::make_error;
using quillmark::base::Result;

}  // namespace varnel::model
