/*
 * Starts the program: parses arguments, blocks exit signals before any thread exists, builds the
 * application context on a thread with a set stack size, then the application, with a window front
 * end when one can be made or else serving and printing its address. A signal watcher forwards
 * exit signals to it while it runs; a restart may follow, and the exit code goes to an optional
 * end_process hook.
 */
#include "quillmark/shell/startup.hpp"

#include <pthread.h>
#include <signal.h>

#include <charconv>
#include <optional>
#include <ostream>

#include "os_error.hpp"
#include "quillmark/base/cut_text.hpp"
#include "quillmark/shell/signal_watcher.hpp"

namespace quillmark::shell {

namespace config = app::config;

namespace {

// Shared by the caller and the startup thread; it lives on the caller's stack, which pthread_join
// keeps valid for the thread's whole run.
struct StartupJob {
    const ContextMaker* make;
    config::EmbeddedFiles files;
    std::optional<base::Result<config::AppContext>> result;
};

void* startup_thread_main(void* arg) {
    auto* job = static_cast<StartupJob*>(arg);
    pthread_setname_np(pthread_self(), "quillmark-start");
    job->result.emplace((*job->make)(job->files));
    return nullptr;
}

}  // namespace

base::Result<config::AppContext> build_context_on_startup_thread(config::EmbeddedFiles files,
                                                                 const ContextMaker& make,
                                                                 std::size_t stack_size) {
    StartupJob job{&make, files, std::nullopt};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // A stack size the system refuses means no thread is made and gives the same error as a failed
    // create.
    int failed = pthread_attr_setstacksize(&attr, stack_size);
    pthread_t thread{};
    if (failed == 0) {
        failed = pthread_create(&thread, &attr, startup_thread_main, &job);
    }
    pthread_attr_destroy(&attr);
    if (failed != 0) {
        return base::make_error("unable to create thread with 8MiB stack: " +
                                os_error_text(failed));
    }
    pthread_join(thread, nullptr);
    // An empty result and an error from the maker both end with this fixed text; the maker's own
    // message is not passed on.
    if (!job.result || !*job.result) {
        return base::make_error("the generated application context failed during creation");
    }
    return std::move(*job.result);
}

base::Result<std::filesystem::path> resolve_program_file() {
    std::error_code error;
    // /proc/self/exe is the Linux link to the running program's file.
    std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return base::make_error("Can't find the program file: " + os_error_text(error.value()));
    }
    return path;
}

base::Result<StartOptions> parse_start_options(const std::vector<std::string>& args) {
    StartOptions options;
    options.window = true;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const auto& arg = args[i];
        if (arg == "--serve") {
            options.window = false;
        } else if (arg == "--port" && i + 1 < args.size()) {
            const auto& text = args[++i];
            unsigned value = 0;
            auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
            // "8080" passes; "80x" fails the end check, "0" and "70000" the range.
            if (ec != std::errc() || end != text.data() + text.size() || value == 0 ||
                value > 65535) {
                return base::make_error("--port needs a port number 1-65535, got \"" +
                                        base::cut_text(text) + "\"");
            }
            options.serve.port = static_cast<std::uint16_t>(value);
        } else {
            return base::make_error("unknown argument \"" + base::cut_text(arg) +
                                    "\"; usage: quillmark [--serve] [--port N]");
        }
    }
    return options;
}

int run_app(StartPieces pieces, const StartOptions& options, std::ostream& out, std::ostream& err) {
    // Before any thread starts, so that every thread inherits the mask.
    block_exit_signals();
    // The program this one replaced was asked to end after its last look: so is this one,
    // before it takes the rig.
    if (exit_signal_pending()) {
        // Nothing has been built yet, so ending here needs no cleanup.
        return 0;
    }
    // A page that goes away mid-answer must not end the program.
    signal(SIGPIPE, SIG_IGN);

    auto context = build_context_on_startup_thread(pieces.files, pieces.make_context);
    if (!context) {
        err << context.message() << '\n' << std::flush;
        return fatal_exit_code;
    }
    std::unique_ptr<FrontEnd> front_end;
    std::string no_window = "this build has no window";
    // Failing to make the front end is not fatal: its message explains the fall back to serving.
    if (options.window && pieces.make_front_end) {
        if (auto made = pieces.make_front_end(); made) {
            front_end = std::move(made.value());
        } else {
            no_window = made.message();
        }
    }
    // Taken before front_end is moved into the application.
    const bool windowed = front_end != nullptr;
    auto app = Application::build(std::move(pieces.hooks), std::move(context.value()),
                                  options.serve, std::move(front_end));
    if (!app) {
        err << "error while starting Quillmark: " << app.message() << '\n' << std::flush;
        return fatal_exit_code;
    }
    // Watching before the address is out, so that whoever reads it can stop the run.
    auto signals = SignalWatcher::start([raw = app.value().get()] { raw->on_exit_signal(); });
    if (!signals) {
        err << signals.message() << '\n' << std::flush;
        return fatal_exit_code;
    }
    if (!windowed) {
        if (options.window) {
            out << "No window (" << no_window << "): running as --serve\n";
        }
        // The page opens from this address in any browser.
        out << app.value()->page_address() << '\n' << std::flush;
    }
    const int code = app.value()->run(err);
    if (app.value()->restart_wanted()) {
        // No thread takes an exit signal from here on: one that comes now stays pending.
        signals.value().reset();
        app.value()->restart(err);
    }
    // With end_process set, the exit code goes to it after both streams are flushed; otherwise it
    // is returned.
    if (pieces.end_process) {
        out.flush();
        err.flush();
        pieces.end_process(code);
    }
    return code;
}

}  // namespace quillmark::shell
