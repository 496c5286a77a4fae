#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "quillmark/app/config/app_context.hpp"
#include "quillmark/app/host.hpp"
#include "quillmark/shell/data_folder.hpp"
#include "quillmark/shell/front_end.hpp"
#include "quillmark/shell/http_bridge.hpp"
#include "quillmark/shell/ipc_router.hpp"
#include "quillmark/shell/main_loop.hpp"
#include "quillmark/shell/state_registry.hpp"
#include "quillmark/shell/task_runtime.hpp"

namespace quillmark::shell {

struct ServeOptions {
    std::uint16_t port = 0;                // 0: the system chooses
    std::size_t body_limit = 1024 * 1024;  // a command's arguments are far smaller
    // A request whose head and body take longer than this to arrive is dropped.
    std::chrono::milliseconds request_deadline{2000};
    // The program and its arguments, to start it anew on a restart.
    std::vector<std::string> command_line;
    // The program file resolved at start (`resolve_program_file`); a restart starts this file.
    // Empty when it could not be found: a restart then fails.
    std::filesystem::path program_file;
};

// The running program as the shell holds it: the context, the main loop, the bridge and the
// application's hooks. Built once; `run` takes over the calling thread as the main thread.
// With a front end its loop is the main loop and its window, which serves the page and takes
// its commands itself, opens on the ready event: no bridge then, and the commands run one at a
// time on a thread of their own, so the window's thread is always free to take a Blackout or
// the close. Without one the page opens wherever the printed address is loaded, and the main
// thread runs the commands.
class Application final : public app::Host {
  public:
    static base::Result<std::unique_ptr<Application>> build(
        app::AppHooks hooks, app::config::AppContext context, ServeOptions options,
        std::unique_ptr<FrontEnd> front_end = nullptr, EnvLookup env = process_environment());

    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;
    ~Application() override;

    // The bridge's page address with the run's token; printed once at start, kept nowhere
    // else. Empty, and port 0, with a window: there is no bridge then.
    std::string page_address() const;
    std::uint16_t port() const;

    // Runs the ready event, then commands, until an exit request; then the exit event. The
    // exit code: 0; 101 when the setup step failed (its text goes to `errors`);
    // `app::unsaved_exit_code` when the save at the way out failed (said there too). Returns
    // with `restart_wanted` true when an update asked for a restart and no exit was asked for,
    // before or after it: the caller then calls `restart`.
    int run(std::ostream& errors);
    bool restart_wanted() const;
    // Starts the program anew in this process, unless an exit was asked for meanwhile (then it
    // returns, and the process ends). Call it once nothing else can take an exit signal: one
    // that comes later stays pending and the new program ends at its start.
    void restart(std::ostream& errors);

    app::StateRegistry& states() override { return states_; }
    const app::PathService& paths() const override { return paths_; }
    app::TaskRuntime& tasks() override { return tasks_; }
    void request_exit() override;
    void request_restart() override;
    // The signal watcher's thread: the first exit signal asks for the exit; one that comes once
    // an exit was asked for ends the process as soon as nothing the application writes is
    // midway (`AppHooks::end_now`).
    void on_exit_signal();

  private:
    // The way the run ends, one state under `way_out_mutex_`. An exit asked for wins over a
    // restart, whichever came first.
    enum class WayOut {
        running,          // nothing asked for
        restart_asked,    // an update asked for a restart
        exit_asked,       // an exit was asked for: no restart, before or after it
        restart_decided,  // the run ended wanting the restart
        ended,            // no restart will come: a task waiting for one goes on
    };

    Application(app::AppHooks hooks, app::config::AppContext context, ServeOptions options,
                std::unique_ptr<FrontEnd> front_end, EnvLookup env);
    void on_ready();
    base::Result<void> open_windows();
    void close_windows();
    void notify(app::RunEvent event);
    // Any thread: the page in `window` sent a command; it runs on the commands' loop.
    void submit(std::string window, app::Request request);
    // Once an exit or a restart was asked for, only what the application keeps at the exit runs.
    bool runs_now(const app::Request& request) const;
    void stop_bridge();
    base::Result<void> start_command_thread();
    // Ends the commands' loop once what it holds has run or been dropped (an exit lets only rig
    // edits run), and waits for the commands' thread.
    void finish_commands();
    // The user closed a window: the streams end now, the pages hand over what they still hold,
    // then the loops end.
    void on_window_closed();
    // The streams end now, from the asking thread, not after the command running.
    void end_streams();
    // The loops end once the commands that are kept have run; later commands are not taken.
    void end_loops();
    // Moves the way out to `next` unless it is past that; whether it moved.
    bool ask_way_out(WayOut next);
    void set_ended();

    app::AppHooks hooks_;
    app::config::AppContext context_;
    ServeOptions options_;
    StateStore states_;
    DataFolder paths_;
    std::unique_ptr<FrontEnd> front_end_;
    // Commands the application keeps at the exit that are queued or running.
    std::atomic<int> kept_waiting_ = 0;
    QueueLoop queue_loop_;       // the main loop when there is no front end; it runs the commands
    QueueLoop window_commands_;  // with a front end: the commands' loop, on command_thread_
    MainLoop& loop_;
    QueueLoop& commands_;
    IpcRouter router_;
    std::string setup_failure_;  // main thread only
    std::mutex submit_mutex_;    // guards the two below
    // False once the loops were told to end: the pages' commands are not taken any more.
    bool taking_commands_ = true;
    // Commands being taken now, on the threads that received them; the loops end after them.
    int submitting_ = 0;
    std::condition_variable submitted_;            // submitting_ fell to 0
    std::atomic<std::ostream*> errors_ = nullptr;  // the run's error stream, once it runs
    mutable std::mutex way_out_mutex_;             // guards way_out_
    WayOut way_out_ = WayOut::running;
    std::condition_variable restart_settled_;  // way_out_ became `ended`
    std::atomic<std::thread::id> main_thread_;
    // Set by the commands' thread itself as it starts: the run joins `command_thread_`, which
    // no other thread reads.
    std::atomic<std::thread::id> command_thread_id_;
    std::thread command_thread_;  // with a front end, from the setup step to the end of the run
    // Last, so they go first: a task or an HTTP thread may still reach the members above.
    ThreadTasks tasks_;
    std::unique_ptr<HttpBridge> bridge_;  // none with a window
};

}  // namespace quillmark::shell
