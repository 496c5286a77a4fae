#include "reaper_process.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

// Everything here runs in the forked reaper: system calls only, no allocation, no locks.
namespace quillmark::app {
namespace {

// A busy text file (another process's child still holding the program's file open for writing
// between its fork and exec) clears by itself: the start is tried again until the reaper is
// told to end.
constexpr long busy_retry_ns = 20'000'000;

// While the killed processes end, /proc is read again this often for the children they leave.
constexpr long rescan_ns = 10'000'000;

sigset_t end_signals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    sigaddset(&set, SIGQUIT);
    return set;
}

// Nothing of the parent's signal handling: its handlers would act on the parent's behalf here.
void default_signal_actions() {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int signal = 1; signal < NSIG; ++signal) {
        ::sigaction(signal, &action, nullptr);  // refused for the few that cannot change
    }
}

void close_from(int first) {
    if (::syscall(SYS_close_range, first, ~0U, 0) == 0) {
        return;
    }
    rlimit limit{};
    const rlim_t last = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                            ? limit.rlim_cur
                            : 65536;
    for (rlim_t fd = static_cast<rlim_t>(first); fd < last; ++fd) {
        ::close(static_cast<int>(fd));
    }
}

// The program's three descriptors and none of the parent's others: its sockets and its locks
// must not be held here after it ends.
bool set_descriptors(int stdout_fd) {
    // The pipe first: in a process started with stdin closed it may be descriptor 0. dup2 onto
    // itself would keep its close-on-exec flag.
    if (stdout_fd == STDOUT_FILENO ? ::fcntl(STDOUT_FILENO, F_SETFD, 0) != 0
                                   : ::dup2(stdout_fd, STDOUT_FILENO) < 0) {
        return false;
    }
    const int null = ::open("/dev/null", O_RDWR);
    if (null < 0 || ::dup2(null, STDIN_FILENO) < 0 || ::dup2(null, STDERR_FILENO) < 0) {
        return false;
    }
    close_from(STDERR_FILENO + 1);
    return true;
}

// Starts the program as the leader of a process group of its own, with no signal blocked; its
// pid, or -1 when it cannot be started.
pid_t start_program(const ReaperPlan& plan) {
    const sigset_t ends = end_signals();
    for (;;) {
        int report[2];
        if (::pipe2(report, O_CLOEXEC) != 0) {
            return -1;
        }
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(report[0]);
            ::setpgid(0, 0);
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            ::execve(plan.path, plan.argv, plan.envp);
            const int error = errno;
            [[maybe_unused]] const ssize_t sent = ::write(report[1], &error, sizeof error);
            ::_exit(127);
        }
        ::close(report[1]);
        int error = 0;
        // Nothing comes once the exec went through: the pipe closed with it.
        const ssize_t got = pid < 0 ? -1 : ::read(report[0], &error, sizeof error);
        ::close(report[0]);
        if (got == 0) {
            return pid;
        }
        if (pid > 0) {
            ::waitpid(pid, nullptr, 0);
        }
        if (got != static_cast<ssize_t>(sizeof error) || error != ETXTBSY) {
            return -1;
        }
        const timespec wait{0, busy_retry_ns};
        if (::sigtimedwait(&ends, nullptr, &wait) > 0) {
            return -1;
        }
    }
}

// Waits until the program exits or the reaper is told to end. The program is left unreaped,
// so its pid still names its group.
int wait_for_program(pid_t program) {
    sigset_t waited = end_signals();
    sigaddset(&waited, SIGCHLD);
    for (;;) {
        const int signal = ::sigwaitinfo(&waited, nullptr);
        if (signal == SIGCHLD) {
            siginfo_t info{};
            if (::waitid(P_PID, static_cast<id_t>(program), &info, WEXITED | WNOHANG | WNOWAIT) ==
                    0 &&
                info.si_pid == program) {
                return info.si_code == CLD_EXITED && info.si_status == 0 ? reaper_program_succeeded
                                                                         : reaper_program_failed;
            }
        } else if (signal > 0) {
            return reaper_program_failed;
        }
    }
}

// The process a /proc entry is named after, or 0 for the entries that are no process.
pid_t pid_named(const char* name) {
    pid_t pid = 0;
    for (; *name != '\0'; ++name) {
        if (*name < '0' || *name > '9' || pid > 100'000'000) {
            return 0;
        }
        pid = pid * 10 + (*name - '0');
    }
    return pid;
}

// The parent of the process of /proc entry `name`, or 0 when it cannot be read.
pid_t parent_of(int proc, const char* name) {
    char path[32];
    const char suffix[] = "/stat";
    std::size_t length = 0;
    while (name[length] != '\0') {
        if (length + sizeof suffix >= sizeof path) {
            return 0;
        }
        path[length] = name[length];
        ++length;
    }
    for (std::size_t i = 0; i < sizeof suffix; ++i) {
        path[length + i] = suffix[i];
    }
    const int fd = ::openat(proc, path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    // "pid (name) state ppid ...": a name is at most 16 bytes, but may hold anything, so the
    // last ')' ends it.
    char stat[256];
    const ssize_t got = ::read(fd, stat, sizeof stat);
    ::close(fd);
    ssize_t at = got - 1;
    while (at >= 0 && stat[at] != ')') {
        --at;
    }
    if (at < 0 || at + 4 >= got || stat[at + 1] != ' ' || stat[at + 3] != ' ') {
        return 0;
    }
    pid_t parent = 0;
    for (at += 4; at < got && stat[at] >= '0' && stat[at] <= '9'; ++at) {
        parent = parent * 10 + (stat[at] - '0');
    }
    return parent;
}

// Kills every child of this process; false when /proc cannot be read.
bool kill_children(pid_t self) {
    const int proc = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (proc < 0) {
        return false;
    }
    alignas(dirent64) char entries[4096];
    for (;;) {
        const long got = ::syscall(SYS_getdents64, proc, entries, sizeof entries);
        if (got <= 0) {
            break;
        }
        for (long at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
            at += entry->d_reclen;
            const pid_t pid = pid_named(entry->d_name);
            if (pid > 0 && parent_of(proc, entry->d_name) == self) {
                ::kill(pid, SIGKILL);
            }
        }
    }
    ::close(proc);
    return true;
}

// Kills the program's group, then every child of this process until none is left: a killed
// process's children come here, where the next look finds them. A process that left the
// group (a new session, say) is found that way too.
void end_everything(pid_t program) {
    const pid_t self = ::getpid();
    sigset_t child_ended;
    sigemptyset(&child_ended);
    sigaddset(&child_ended, SIGCHLD);
    ::kill(-program, SIGKILL);
    for (;;) {
        const bool looked = kill_children(self);
        pid_t reaped = 0;
        do {
            reaped = ::waitpid(-1, nullptr, WNOHANG);
        } while (reaped > 0);
        if (reaped < 0 && errno == ECHILD) {
            return;
        }
        if (!looked) {
            return;  // the rest cannot be found
        }
        const timespec wait{0, rescan_ns};
        ::sigtimedwait(&child_ended, nullptr, &wait);
    }
}

}  // namespace

void run_reaper(const ReaperPlan& plan) {
    default_signal_actions();
    // The parent's death is told by the signal; a parent gone before it was asked for, by the
    // parent's pid.
    if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || ::getppid() != plan.parent ||
        ::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0 || ::setpgid(0, 0) != 0 ||
        !set_descriptors(plan.stdout_fd)) {
        ::_exit(reaper_program_failed);
    }
    const pid_t program = start_program(plan);
    if (program < 0) {
        ::_exit(reaper_program_failed);
    }
    // The program's stdout is its own: the reader sees its end with the program's processes.
    ::dup2(STDIN_FILENO, STDOUT_FILENO);
    const int outcome = wait_for_program(program);
    end_everything(program);
    ::_exit(outcome);
}

}  // namespace quillmark::app
