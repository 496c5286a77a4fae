/*
 * Parses the arguments after the program name into start options, printing the failure to stderr
 * and exiting with 2 when they do not parse. It then fills the shell's start pieces with the
 * dispatcher, the page files, the context builder and, in window builds, the GTK front end, and
 * returns run_app's result as the exit code.
 */
#include <iostream>
#include <string>
#include <vector>

#include "quillmark/app/config/app_context.hpp"
#include "quillmark/app/config/embedded_files.hpp"
#include "quillmark/shell/startup.hpp"
#include "temporary_dispatcher.hpp"
#if QM_HAVE_WINDOW
#include "quillmark/shell/gtk_front_end.hpp"
#endif

int main(int argc, char** argv) {
    namespace shell = quillmark::shell;
    namespace config = quillmark::app::config;

    const std::vector<std::string> args(argv + 1, argv + argc);
    auto options = shell::parse_start_options(args);
    if (!options) {
        std::cerr << options.message() << '\n';
        return 2;
    }
    // The serve options keep the whole command line, program name included, unlike the options
    // parsed above.
    options->serve.command_line.assign(argv, argv + argc);

    shell::StartPieces pieces;
    pieces.hooks.dispatch = quillmark::app::temporary_dispatch;
    pieces.files = config::page_files();
    pieces.make_context = config::build_context_on_thread;
#if QM_HAVE_WINDOW
    pieces.make_front_end = shell::make_gtk_front_end;
#endif
    return shell::run_app(std::move(pieces), *options, std::cout, std::cerr);
}
