#include "quillmark/shell/application.hpp"

#include <fcntl.h>
#include <linux/close_range.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <ostream>
#include <system_error>
#include <thread>
#include <utility>

#include "os_error.hpp"
#include "quillmark/shell/command_stamp.hpp"
#include "quillmark/shell/signal_watcher.hpp"

namespace quillmark::shell {

namespace config = app::config;

namespace {

// Counts a command the application keeps at the exit from its queueing until it has run or was
// dropped.
class KeptCount {
  public:
    explicit KeptCount(std::atomic<int>* count) : count_(count) {
        if (count_ != nullptr) {
            ++*count_;
        }
    }
    KeptCount(KeptCount&& other) noexcept : count_(std::exchange(other.count_, nullptr)) {}
    KeptCount(const KeptCount&) = delete;
    KeptCount& operator=(const KeptCount&) = delete;
    KeptCount& operator=(KeptCount&&) = delete;
    ~KeptCount() {
        if (count_ != nullptr) {
            --*count_;
        }
    }

  private:
    std::atomic<int>* count_;
};

}  // namespace

base::Result<std::unique_ptr<Application>> Application::build(app::AppHooks hooks,
                                                              config::AppContext context,
                                                              ServeOptions options,
                                                              std::unique_ptr<FrontEnd> front_end,
                                                              EnvLookup env) {
    std::unique_ptr<Application> app(new Application(std::move(hooks), std::move(context),
                                                     std::move(options), std::move(front_end),
                                                     std::move(env)));
    if (app->front_end_) {
        // The window serves the page and takes its commands itself: nothing listens.
        return app;
    }
    auto token = BridgeToken::generate();
    if (!token) {
        return token.error();
    }
    BridgeOptions bridge_options;
    bridge_options.port = app->options_.port;
    bridge_options.body_limit = app->options_.body_limit;
    bridge_options.request_deadline = app->options_.request_deadline;
    bridge_options.configured_policy = app->context_.settings.content_security_policy;
    // Every caller the bridge lets through is our own embedded page in the window "main".
    auto submit = [raw = app.get()](app::Request request) {
        raw->submit("main", std::move(request));
    };
    auto bridge = HttpBridge::bind(bridge_options, std::move(token.value()),
                                   *app->context_.embedded_files, std::move(submit));
    if (!bridge) {
        return bridge.error();
    }
    app->bridge_ = std::move(bridge.value());
    return app;
}

Application::Application(app::AppHooks hooks, config::AppContext context, ServeOptions options,
                         std::unique_ptr<FrontEnd> front_end, EnvLookup env)
    : hooks_(std::move(hooks)),
      context_(std::move(context)),
      options_(std::move(options)),
      paths_(std::move(env), context_.settings.identifier),
      front_end_(std::move(front_end)),
      loop_(front_end_ ? front_end_->loop() : queue_loop_),
      commands_(front_end_ ? window_commands_ : queue_loop_),
      router_(context_.grants, context_.package.version_text, [this](app::Request& request) {
          return hooks_.dispatch && hooks_.dispatch(*this, request);
      }) {}

Application::~Application() {
    stop_bridge();
    commands_.quit();
    if (command_thread_.joinable()) {
        command_thread_.join();
    }
}

std::string Application::page_address() const {
    return bridge_ ? bridge_->page_address() : std::string();
}

std::uint16_t Application::port() const {
    return bridge_ ? bridge_->port() : 0;
}

void Application::submit(std::string window, app::Request request) {
    {
        std::lock_guard lock(submit_mutex_);
        if (!taking_commands_) {
            // The exit has taken what the program had received; `request` goes unanswered, so
            // it is answered as ended.
            return;
        }
        ++submitting_;
    }
    stamp_arrival(request.stamp, wall_clock_us());
    // Here, on the receiving thread: what must not wait behind the running command acts now;
    // what it answered goes no further.
    if (!hooks_.on_command_arrival || !hooks_.on_command_arrival(*this, request)) {
        KeptCount kept(hooks_.runs_at_exit && hooks_.runs_at_exit(request) ? &kept_waiting_
                                                                           : nullptr);
        commands_.post([this, window = std::move(window), request = std::move(request),
                        kept = std::move(kept)]() mutable {
            // A command that may not run is answered as ended when its request goes.
            if (runs_now(request)) {
                router_.route(request, config::Caller{window, window, config::ContentKind::local});
            }
        });
    }
    std::lock_guard lock(submit_mutex_);
    if (--submitting_ == 0) {
        submitted_.notify_all();
    }
}

bool Application::runs_now(const app::Request& request) const {
    {
        std::lock_guard lock(way_out_mutex_);
        if (way_out_ == WayOut::running) {
            return true;
        }
    }
    return hooks_.runs_at_exit && hooks_.runs_at_exit(request);
}

base::Result<void> Application::start_command_thread() {
    if (!front_end_) {
        return {};  // the main thread runs them
    }
    try {
        command_thread_ = std::thread([this] {
            command_thread_id_ = std::this_thread::get_id();
            pthread_setname_np(pthread_self(), "quillmark-cmds");
            window_commands_.run();
        });
    } catch (const std::system_error& failure) {
        return base::make_error(spawn_failure_text(failure));
    }
    return {};
}

void Application::finish_commands() {
    commands_.finish();
    if (command_thread_.joinable()) {
        command_thread_.join();
    }
}

void Application::stop_bridge() {
    if (bridge_) {
        bridge_->stop();
    }
}

void Application::notify(app::RunEvent event) {
    if (hooks_.on_run_event) {
        hooks_.on_run_event(*this, event);
    }
}

base::Result<void> Application::open_windows() {
    if (!front_end_) {
        return {};
    }
    for (const auto& window : context_.settings.windows) {
        if (!window.create) {
            continue;
        }
        // Closing a window asks for the exit, as the signals do, once its page has handed
        // over what it still held; the loop then ends and the exit step runs.
        PageContent page;
        page.files = context_.embedded_files.get();
        page.configured_policy = context_.settings.content_security_policy;
        page.submit = [this, label = window.label](app::Request request) {
            submit(label, std::move(request));
        };
        if (auto opened =
                front_end_->open_window(window, std::move(page), [this] { on_window_closed(); });
            !opened) {
            return opened;
        }
    }
    return {};
}

void Application::on_ready() {
    if (auto windows = open_windows(); !windows) {
        setup_failure_ = "Failed to setup app: " + windows.message();
        loop_.quit();
        return;
    }
    if (hooks_.setup) {
        if (auto setup = hooks_.setup(*this); !setup) {
            setup_failure_ = "Failed to setup app: " + setup.message();
            loop_.quit();
            return;
        }
    }
    // Only now may a command run: the commands that came meanwhile waited in their queue.
    if (auto started = start_command_thread(); !started) {
        setup_failure_ = started.message();
        loop_.quit();
        return;
    }
    notify(app::RunEvent::ready);
}

int Application::run(std::ostream& errors) {
    main_thread_ = std::this_thread::get_id();
    // The ready work goes first, so no command can run before the setup step.
    loop_.post([this] { on_ready(); });
    // Without the bridge's thread no page can reach the program: it stops before the setup
    // step.
    if (bridge_) {
        try {
            bridge_->start();
        } catch (const std::system_error& failure) {
            errors << spawn_failure_text(failure) << '\n' << std::flush;
            return 101;
        }
    }
    errors_.store(&errors);
    loop_.run();
    // The command running finishes (its save lands whole), and so do the rig edits queued;
    // the other queued commands are answered as ended.
    finish_commands();
    // A task still waiting on the network (an update check) would hold up the bridge's stop
    // and the exit: it gives up now.
    tasks_.request_stop();
    bool asked = true;
    {
        std::lock_guard lock(way_out_mutex_);
        if (way_out_ == WayOut::running) {
            way_out_ = WayOut::ended;  // too late for a restart: the loop has ended
            asked = false;
        }
    }
    if (!setup_failure_.empty()) {
        stop_bridge();
        close_windows();
        errors << setup_failure_ << '\n' << std::flush;
        return 101;
    }
    // The rig edits that ran at the way out land in one save, and their clients are answered.
    int code = 0;
    if (hooks_.save_at_exit) {
        if (auto saved = hooks_.save_at_exit(*this); !saved) {
            errors << saved.message() << '\n' << std::flush;
            code = app::unsaved_exit_code;
        }
    }
    if (asked) {
        notify(app::RunEvent::exit_requested);
    }
    notify(app::RunEvent::exit);
    close_windows();
    stop_bridge();
    bool restart_now = false;
    {
        std::lock_guard lock(way_out_mutex_);
        restart_now = way_out_ == WayOut::restart_asked;
        if (restart_now) {
            way_out_ = WayOut::restart_decided;
        }
    }
    if (!restart_now) {
        set_ended();
    }
    return code;
}

bool Application::restart_wanted() const {
    std::lock_guard lock(way_out_mutex_);
    return way_out_ == WayOut::restart_decided;
}

void Application::close_windows() {
    if (front_end_) {
        front_end_->close_windows();
    }
}

bool Application::ask_way_out(WayOut next) {
    std::lock_guard lock(way_out_mutex_);
    switch (way_out_) {
        case WayOut::running:
            way_out_ = next;
            return true;
        case WayOut::restart_asked:
        case WayOut::restart_decided:
            // A restart asked for earlier does not go ahead: the user wants the program ended.
            if (next == WayOut::exit_asked) {
                way_out_ = next;
                return true;
            }
            return false;
        case WayOut::exit_asked:
        case WayOut::ended:
            return false;
    }
    return false;
}

void Application::set_ended() {
    {
        std::lock_guard lock(way_out_mutex_);
        way_out_ = WayOut::ended;
    }
    restart_settled_.notify_all();
}

void Application::end_streams() {
    if (hooks_.on_exit_request) {
        hooks_.on_exit_request(*this);
    }
}

void Application::end_loops() {
    // What the pages send from now on is not taken: a page that goes on sending as answers
    // come cannot hold the exit up. What was received before is on its way to the commands'
    // queue, and joins it before the queue is told to end.
    {
        std::unique_lock lock(submit_mutex_);
        taking_commands_ = false;
        submitted_.wait(lock, [this] { return submitting_ == 0; });
    }
    // The commands' loop runs what it keeps at the exit, then ends; the main loop waits for it
    // once it has ended. Work posted to it meanwhile still counts.
    commands_.finish();
    if (&loop_ != static_cast<MainLoop*>(&commands_)) {
        loop_.quit();
    }
}

void Application::request_exit() {
    ask_way_out(WayOut::exit_asked);
    end_streams();
    end_loops();
}

void Application::on_exit_signal() {
    if (ask_way_out(WayOut::exit_asked)) {
        end_streams();
        end_loops();
        return;
    }
    // Asked again while the way out lands what it keeps (a save on a slow disk): the process
    // ends as soon as the rig file is whole. The streams were ended at the first asking.
    int code = 0;
    if (hooks_.end_now) {
        // Read first: an edit that runs meanwhile is then in what the application sees.
        const bool kept_waiting = kept_waiting_.load() > 0;
        if (auto ended = hooks_.end_now(*this, kept_waiting); !ended) {
            if (std::ostream* errors = errors_.load()) {
                *errors << ended.message() << '\n' << std::flush;
            }
            code = app::unsaved_exit_code;
        }
    }
    _exit(code);
}

void Application::on_window_closed() {
    ask_way_out(WayOut::exit_asked);
    end_streams();
    // The page's waiting rig edits reach the commands' loop before it is told to end; the
    // window's loop takes them. They are answered after the one save at the end.
    front_end_->hand_over([this] { end_loops(); });
}

void Application::request_restart() {
    if (!ask_way_out(WayOut::restart_asked)) {
        // An exit was asked for, or the run is past its end: no restart, and nothing to wait
        // for.
        return;
    }
    end_streams();
    end_loops();
    const auto asker = std::this_thread::get_id();
    if (asker != main_thread_.load() && asker != command_thread_id_.load()) {
        // A task's thread waits here until the new program replaces this one, or an exit that
        // came after it means none will. The threads the run waits for never do.
        std::unique_lock lock(way_out_mutex_);
        restart_settled_.wait(lock, [this] { return way_out_ == WayOut::ended; });
    }
}

void Application::restart(std::ostream& errors) {
    // An exit signal that came since the watcher stopped waits here, blocked: it wins too.
    if (!restart_wanted() || exit_signal_pending()) {
        set_ended();
        return;
    }
    // Nothing of this process may reach the new one: every descriptor closes on exec.
    if (syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
        const long limit = sysconf(_SC_OPEN_MAX);
        for (int fd = 3; fd < (limit > 0 ? limit : 1024); ++fd) {
            fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
    }
    if (options_.program_file.empty()) {
        errors << "Can't restart Quillmark: the program file is not known\n" << std::flush;
        _exit(101);
    }
    std::vector<char*> argv;
    for (auto& arg : options_.command_line) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    // The file installed at the path the program was started from, with the same arguments.
    execv(options_.program_file.c_str(), argv.data());
    errors << "Can't restart Quillmark: " << os_error_text(errno) << '\n' << std::flush;
    _exit(101);
}

}  // namespace quillmark::shell
