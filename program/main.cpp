#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "quillmark/app/command_arrival.hpp"
#include "quillmark/app/config/app_context.hpp"
#include "quillmark/app/config/embedded_files.hpp"
#include "quillmark/app/dispatcher.hpp"
#include "quillmark/app/exit_step.hpp"
#include "quillmark/app/setup.hpp"
#include "quillmark/app/updater.hpp"
#include "quillmark/shell/startup.hpp"
#if QM_HAVE_WINDOW
#include "quillmark/shell/gtk_front_end.hpp"
#endif
#if QM_LEAK_CHECK_AT_EXIT
#include <sanitizer/lsan_interface.h>
#endif

int main(int argc, char** argv) {
    namespace shell = quillmark::shell;
    namespace config = quillmark::app::config;

    // An install runs the new program this way before it replaces anything: the version and
    // nothing else, before any setup (no window, no bridge, no output, no rig folder).
    if (argc == 2 && argv[1] == quillmark::app::print_version_flag) {
        std::cout << config::program_version() << '\n' << std::flush;
        return 0;
    }

    const std::vector<std::string> args(argv + 1, argv + argc);
    auto options = shell::parse_start_options(args);
    if (!options) {
        std::cerr << options.message() << '\n';
        return 2;
    }
    options->serve.command_line.assign(argv, argv + argc);
    // Before anything can replace the file: an install does, and the restart starts the file
    // at this path anew.
    if (auto program = shell::resolve_program_file(); program) {
        options->serve.program_file = std::move(program).value();
    }

    shell::StartPieces pieces;
    // The running version comes from the build-time context, which is made on the start-up
    // thread before the first command; the updater settings read it from there.
    auto version = std::make_shared<std::string>();
    quillmark::app::CoreSettings core;
    core.updater.endpoint = std::string(config::update_endpoint());
    core.updater.public_key = std::string(config::update_public_key());
    core.updater.ca_file = std::string(config::update_ca_file());
    core.updater.program_path = options->serve.program_file;
    if (const auto deadline = config::update_download_deadline(); deadline.count() > 0) {
        core.updater.limits.download_deadline = deadline;
    }
    // What an install cut short left behind, before anything else can start one.
    quillmark::app::remove_install_leftovers(core.updater.program_path);
    pieces.hooks.setup = quillmark::app::init_app;
    pieces.hooks.on_run_event = quillmark::app::on_run_event;
    pieces.hooks.on_exit_request = quillmark::app::on_exit_request;
    pieces.hooks.on_command_arrival = [core, version](quillmark::app::Host& host,
                                                      quillmark::app::Request& request) mutable {
        core.updater.current_version = *version;
        return quillmark::app::on_command_arrival(host, request, core);
    };
    pieces.hooks.runs_at_exit = quillmark::app::runs_at_exit;
    pieces.hooks.save_at_exit = quillmark::app::save_at_exit;
    pieces.hooks.end_now = quillmark::app::end_saves_now;
    pieces.hooks.dispatch = [core, version](quillmark::app::Host& host,
                                            quillmark::app::Request& request) mutable {
        core.updater.current_version = *version;
        return quillmark::app::dispatch_command(host, request, core);
    };
    pieces.files = config::page_files();
    pieces.make_context = [version](config::EmbeddedFiles files) {
        auto context = config::build_context_on_thread(std::move(files));
        if (context) {
            *version = context->settings.version;
        }
        return context;
    };
#if QM_HAVE_WINDOW
    pieces.make_front_end = shell::make_gtk_front_end;
#endif
    // The lights are let go, the last save is on disk and the answers are out: nothing the
    // teardown would do is worth a wait. Walking a long run's memory to free it, a task still
    // waiting on the network, the web view's own shutdown: the system ends them all at once.
    pieces.end_process = [](int code) {
        std::fflush(nullptr);
#if QM_LEAK_CHECK_AT_EXIT
        // _Exit skips the sanitizer's own exit hooks: run the leak check here. Everything the
        // run still holds is reachable from the live stacks, so only real leaks are reported,
        // and a report ends the process with the sanitizer's exit code.
        __lsan_do_leak_check();
#endif
        std::_Exit(code);
    };
    return shell::run_app(std::move(pieces), *options, std::cout, std::cerr);
}
