#include "start_check.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <thread>

#include "quillmark/app/updater.hpp"
#include "quillmark/base/descriptor.hpp"

extern char** environ;

namespace quillmark::app {
namespace {

using Clock = std::chrono::steady_clock;

// More than any version line; a program that writes more is not the one offered.
constexpr std::size_t max_output = 256;

// A busy text file (another thread's child still holding the staged copy's write descriptor
// between its fork and exec) clears by itself: the start is tried again until the deadline.
constexpr std::chrono::milliseconds busy_retry{20};

base::Result<void> did_not_start() {
    return base::make_error(std::string(did_not_start_text));
}

class SpawnSetup {
  public:
    explicit SpawnSetup(int stdout_fd) {
        posix_spawn_file_actions_init(&actions_);
        // The pipe first: in a process started with stdin closed it may be descriptor 0.
        posix_spawn_file_actions_adddup2(&actions_, stdout_fd, STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions_, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addclosefrom_np(&actions_, STDERR_FILENO + 1);
        posix_spawnattr_init(&attributes_);
        // The shell blocks its exit signals and ignores SIGPIPE; none of that is the child's.
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attributes_, &none);
        sigset_t all;
        sigfillset(&all);
        posix_spawnattr_setsigdefault(&attributes_, &all);
        posix_spawnattr_setpgroup(&attributes_, 0);
        posix_spawnattr_setflags(
            &attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
    ~SpawnSetup() {
        posix_spawnattr_destroy(&attributes_);
        posix_spawn_file_actions_destroy(&actions_);
    }

    // The child's pid, or none when it could not be started before `deadline`.
    std::optional<pid_t> spawn(const std::filesystem::path& program, Clock::time_point deadline) {
        std::string path = program.string();
        std::string flag(print_version_flag);
        char* argv[] = {path.data(), flag.data(), nullptr};
        for (;;) {
            pid_t pid = 0;
            const int error =
                posix_spawn(&pid, path.c_str(), &actions_, &attributes_, argv, environ);
            if (error == 0) {
                return pid;
            }
            if (error != ETXTBSY || Clock::now() + busy_retry >= deadline) {
                return std::nullopt;
            }
            std::this_thread::sleep_for(busy_retry);
        }
    }

  private:
    posix_spawn_file_actions_t actions_;
    posix_spawnattr_t attributes_;
};

// Ends the child's whole group (it is not reaped yet, so its pid is still its own) and reaps it.
void kill_and_reap(pid_t pid) {
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

// Appends what the pipe holds now, closing it at its end; false once more than max_output
// bytes came, or on a read error.
bool read_available(base::Descriptor& pipe, std::string& output) {
    char buffer[max_output + 1];
    for (;;) {
        const ssize_t got = ::read(pipe.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno == EAGAIN;
        }
        if (got == 0) {
            pipe.close();
            return true;
        }
        output.append(buffer, static_cast<std::size_t>(got));
        if (output.size() > max_output) {
            return false;
        }
    }
}

}  // namespace

base::Result<void> check_starts(const std::filesystem::path& program, std::string_view version,
                                std::chrono::milliseconds limit) {
    const Clock::time_point deadline = Clock::now() + limit;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        return did_not_start();
    }
    base::Descriptor output_pipe(ends[0]);
    base::Descriptor child_stdout(ends[1]);
    // Only this end: the child's stdout stays an ordinary blocking pipe.
    ::fcntl(output_pipe.get(), F_SETFL, O_NONBLOCK);

    std::optional<pid_t> started = SpawnSetup(child_stdout.get()).spawn(program, deadline);
    child_stdout.close();
    if (!started) {
        return did_not_start();
    }
    const pid_t pid = *started;
    // Through syscall: this glibc's own declaration of pidfd_open lacks its C linkage.
    const base::Descriptor exit_watch(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));

    std::string output;
    int status = 0;
    for (;;) {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            kill_and_reap(pid);
            return did_not_start();
        }
        pollfd watched[2] = {{output_pipe.get(), POLLIN, 0}, {exit_watch.get(), POLLIN, 0}};
        // Without a pidfd (an older kernel) the exit is looked for every few milliseconds.
        const int wait_ms = exit_watch.valid() ? static_cast<int>(left)
                                               : static_cast<int>(std::min<long>(left, 10));
        if (::poll(watched, 2, wait_ms) < 0 && errno != EINTR) {
            kill_and_reap(pid);
            return did_not_start();
        }
        if (watched[0].revents != 0 && !read_available(output_pipe, output)) {
            kill_and_reap(pid);
            return did_not_start();
        }
        if (!exit_watch.valid() || watched[1].revents != 0) {
            const pid_t ended = ::waitpid(pid, &status, WNOHANG);
            if (ended == pid) {
                break;
            }
            if (ended < 0 && errno != EINTR) {
                return did_not_start();
            }
        }
    }
    // What it wrote before it ended; a child it left behind holding the pipe is not waited for.
    if (output_pipe.valid() && !read_available(output_pipe, output)) {
        return did_not_start();
    }
    const bool printed =
        output == version || (output.size() == version.size() + 1 && output.starts_with(version) &&
                              output.back() == '\n');
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !printed) {
        return did_not_start();
    }
    return {};
}

}  // namespace quillmark::app
