#pragma once

#include "quillmark/base/result.hpp"

namespace quillmark::app {

inline constexpr std::string_view not_a_program_text =
    "The update is not a program for this computer";

// Fails with not_a_program_text unless the file open at `fd` is a whole executable of the kind
// of the program open at `own_fd`: its ELF header and program header table inside the file, of
// the same class, byte order and machine; an executable or position-independent program asking
// for the same interpreter (or, like it, for none); every loaded segment's bytes inside the
// file; and an entry point inside a loaded segment. A shared library asks for no interpreter, so
// it is refused where the own program has one.
base::Result<void> check_runs_like(int fd, int own_fd);

// check_runs_like against this program's own file, /proc/self/exe.
base::Result<void> check_runs_here(int fd);

}  // namespace quillmark::app
