#pragma once

#include <sys/types.h>

namespace quillmark::app {

// What the reaper needs, all made before the fork: the reaper runs in a copy of a process that
// has other threads, so it allocates nothing and calls only what is safe there.
struct ReaperPlan {
    const char* path;   // the program to run
    char* const* argv;  // its arguments, argv[0] included
    char* const* envp;  // its environment
    int stdout_fd;      // becomes its stdout; stdin and stderr are /dev/null
    pid_t parent;       // the process that forks the reaper
};

// The reaper's exit status: whether the program it ran exited with status 0.
inline constexpr int reaper_program_succeeded = 0;
inline constexpr int reaper_program_failed = 1;

// The body of the forked reaper, entered with every signal blocked. As a child subreaper it
// runs the program in a process group of its own and waits until the program exits or it is
// asked to end (SIGTERM, SIGINT, SIGHUP or SIGQUIT; its parent's death sends it SIGTERM). Then
// it kills everything the program left, in its group or not, and exits once none of it is left.
[[noreturn]] void run_reaper(const ReaperPlan& plan);

}  // namespace quillmark::app
