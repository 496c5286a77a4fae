#pragma once

#include <string>

#include "quillmark/output_status.hpp"

namespace quillmark {

// The answer of output_status: {"universes":[…],"error":…,"check":…}, without the preview.
std::string write_output_status(const OutputStatus& status);

}  // namespace quillmark
