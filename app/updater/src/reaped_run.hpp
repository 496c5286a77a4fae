#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string_view>

#include "quillmark/base/descriptor.hpp"

namespace quillmark::app {

// One run of a program under a small reaper process of its own (a child subreaper), so that
// nothing the program starts outlives the run: once the program exits, once the run is ended,
// and once this process ends, however it ends (the reaper is told by its parent-death signal),
// the reaper kills every process the program left, those that left its process group included,
// and only then ends itself. It needs no privilege.
class ReapedRun {
  public:
    // Starts `program` with the one argument `arg`, as this user, with no shell, stdin and
    // stderr on /dev/null, stdout on `stdout_fd`, this process's environment and default signal
    // handling. None when the reaper cannot be started; a program that cannot be started ends
    // the run at once, failed.
    static std::optional<ReapedRun> start(const std::filesystem::path& program,
                                          std::string_view arg, int stdout_fd);

    ReapedRun(ReapedRun&& other) noexcept;
    ReapedRun& operator=(ReapedRun&&) = delete;
    // Ends the run if it is not over.
    ~ReapedRun();

    // A descriptor that polls readable once the run is over; -1 when this kernel has none,
    // and over() is then asked every few milliseconds.
    int end_watch() const { return end_watch_.get(); }
    // True once the program and everything it started are gone; never waits.
    bool over();
    // Kills the program and everything it started, and waits until they are gone.
    void end();
    // Once over: whether the program exited with status 0.
    bool succeeded() const { return succeeded_; }

  private:
    ReapedRun(pid_t reaper, base::Descriptor end_watch)
        : reaper_(reaper), end_watch_(std::move(end_watch)) {}
    // Records the reaper's exit, if it has ended (or, with `block`, once it has).
    bool reap(bool block);

    pid_t reaper_ = -1;  // -1 once reaped
    base::Descriptor end_watch_;
    bool succeeded_ = false;
};

}  // namespace quillmark::app
