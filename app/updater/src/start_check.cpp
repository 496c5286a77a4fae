#include "start_check.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>

#include "quillmark/app/updater.hpp"
#include "quillmark/base/descriptor.hpp"
#include "reaped_run.hpp"

namespace quillmark::app {
namespace {

using Clock = std::chrono::steady_clock;

// More than any version line; a program that writes more is not the one offered.
constexpr std::size_t max_output = 256;

base::Result<void> did_not_start() {
    return base::make_error(std::string(did_not_start_text));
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

    // However the check ends from here on, the run ends with it: nothing it started is left.
    std::optional<ReapedRun> run =
        ReapedRun::start(program, print_version_flag, child_stdout.get());
    child_stdout.close();
    if (!run) {
        return did_not_start();
    }

    std::string output;
    while (!run->over()) {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            return did_not_start();
        }
        pollfd watched[2] = {{output_pipe.get(), POLLIN, 0}, {run->end_watch(), POLLIN, 0}};
        // Without a pidfd (an older kernel) the end is looked for every few milliseconds.
        const int wait_ms = run->end_watch() >= 0 ? static_cast<int>(left)
                                                  : static_cast<int>(std::min<long>(left, 10));
        if (::poll(watched, 2, wait_ms) < 0 && errno != EINTR) {
            return did_not_start();
        }
        if (watched[0].revents != 0 && !read_available(output_pipe, output)) {
            return did_not_start();
        }
    }
    // Every process that held the pipe is gone: what is left in it is all there is.
    if (output_pipe.valid() && !read_available(output_pipe, output)) {
        return did_not_start();
    }
    const bool printed =
        output == version || (output.size() == version.size() + 1 && output.starts_with(version) &&
                              output.back() == '\n');
    if (!run->succeeded() || !printed) {
        return did_not_start();
    }
    return {};
}

}  // namespace quillmark::app
