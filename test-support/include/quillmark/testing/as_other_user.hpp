#pragma once

#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>

namespace quillmark::testing {

// The exit status a child gives when it could not become the other user.
inline constexpr int kCannotSwitchUser = 77;

// Runs `body` in a child process as user and group `id` with no supplementary groups, and, when
// `max_processes` is given, with at most that many processes and threads for that user. The
// result is the child's exit status (the value `body` returned), or none when this process
// cannot start a child as another user (it does not run as root).
inline std::optional<int> run_as_user(unsigned id, const std::function<int()>& body,
                                      std::optional<rlim_t> max_processes = std::nullopt) {
    if (::geteuid() != 0) {
        return std::nullopt;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        return std::nullopt;
    }
    if (child == 0) {
        if (max_processes) {
            const rlimit limit{*max_processes, *max_processes};
            if (::setrlimit(RLIMIT_NPROC, &limit) != 0) {
                ::_exit(kCannotSwitchUser);
            }
        }
        if (::setgroups(0, nullptr) != 0 || ::setresgid(id, id, id) != 0 ||
            ::setresuid(id, id, id) != 0) {
            ::_exit(kCannotSwitchUser);
        }
        // An exception ends the child as it would end the program, never back in the test.
        ::_exit([&]() noexcept { return body(); }());
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child) {
        return std::nullopt;
    }
    if (!WIFEXITED(status)) {
        return 128 + WTERMSIG(status);
    }
    if (WEXITSTATUS(status) == kCannotSwitchUser) {
        return std::nullopt;
    }
    return WEXITSTATUS(status);
}

}  // namespace quillmark::testing
