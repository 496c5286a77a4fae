#pragma once

#include <chrono>
#include <filesystem>
#include <string_view>

#include "quillmark/base/result.hpp"

namespace quillmark::app {

inline constexpr std::string_view did_not_start_text =
    "The update didn't start, so nothing was installed";

// Runs `program` once with print_version_flag, as this user, with no shell, stdin and stderr on
// /dev/null and this process's environment (the one a restart gives it), in a process group of
// its own. Succeeds only when it exits with status 0 within `limit` after printing exactly
// `version` on stdout (one line break after it allowed); otherwise fails with
// did_not_start_text. A run past `limit` is killed. Whatever the program started, in its group
// or not, is killed before this returns, and when this process ends during the run.
base::Result<void> check_starts(const std::filesystem::path& program, std::string_view version,
                                std::chrono::milliseconds limit);

}  // namespace quillmark::app
