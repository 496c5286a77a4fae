#pragma once

#include "quillmark/base/result.hpp"

namespace quillmark::app {

inline constexpr std::string_view not_a_program_text =
    "The update is not a program for this computer";

// Fails with not_a_program_text unless the file open at `fd` starts with an ELF header of an
// executable or position-independent program of this program's own class, byte order and
// machine (read from /proc/self/exe).
base::Result<void> check_runs_here(int fd);

}  // namespace quillmark::app
