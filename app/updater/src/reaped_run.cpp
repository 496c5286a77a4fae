#include "reaped_run.hpp"

#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "reaper_process.hpp"

extern char** environ;

namespace quillmark::app {

std::optional<ReapedRun> ReapedRun::start(const std::filesystem::path& program,
                                          std::string_view arg, int stdout_fd) {
    std::string path = program.string();
    std::string argument(arg);
    char* argv[] = {path.data(), argument.data(), nullptr};
    const ReaperPlan plan{path.c_str(), argv, environ, stdout_fd, ::getpid()};
    // Blocked from the fork on: until the reaper has dropped this process's handlers, a
    // signal would run them there.
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &before);
    const pid_t reaper = ::fork();
    if (reaper == 0) {
        run_reaper(plan);
    }
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (reaper < 0) {
        return std::nullopt;
    }
    // Through syscall: this glibc's own declaration of pidfd_open lacks its C linkage.
    base::Descriptor watch(static_cast<int>(::syscall(SYS_pidfd_open, reaper, 0)));
    return ReapedRun(reaper, std::move(watch));
}

ReapedRun::ReapedRun(ReapedRun&& other) noexcept
    : reaper_(std::exchange(other.reaper_, -1)),
      end_watch_(std::move(other.end_watch_)),
      succeeded_(other.succeeded_) {}

ReapedRun::~ReapedRun() {
    end();
}

bool ReapedRun::over() {
    return reap(false);
}

void ReapedRun::end() {
    if (reaper_ < 0) {
        return;
    }
    // Not reaped yet, so the pid is still the reaper's.
    ::kill(reaper_, SIGTERM);
    reap(true);
}

bool ReapedRun::reap(bool block) {
    if (reaper_ < 0) {
        return true;
    }
    int status = 0;
    pid_t ended = 0;
    do {
        ended = ::waitpid(reaper_, &status, block ? 0 : WNOHANG);
    } while (ended < 0 && errno == EINTR);
    if (ended == 0) {
        return false;
    }
    // An error here leaves nothing to wait for: the reaper is no child of this process.
    succeeded_ =
        ended == reaper_ && WIFEXITED(status) && WEXITSTATUS(status) == reaper_program_succeeded;
    reaper_ = -1;
    return true;
}

}  // namespace quillmark::app
