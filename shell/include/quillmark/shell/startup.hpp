#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "quillmark/app/config/app_context.hpp"
#include "quillmark/app/host.hpp"
#include "quillmark/base/result.hpp"
#include "quillmark/shell/application.hpp"
#include "quillmark/shell/front_end.hpp"

namespace quillmark::shell {

inline constexpr std::size_t startup_stack_size = 8 * 1024 * 1024;
inline constexpr int fatal_exit_code = 101;

// Builds the context from the page's files; `make_app_context` in the program.
using ContextMaker =
    std::function<base::Result<app::config::AppContext>(app::config::EmbeddedFiles)>;

// Builds the context on a start-up thread with `stack_size` bytes of stack and waits for it.
// Errors are the texts start-up ends with.
base::Result<app::config::AppContext> build_context_on_startup_thread(
    app::config::EmbeddedFiles files, const ContextMaker& make,
    std::size_t stack_size = startup_stack_size);

// The file this process was started from. Resolved once at start, before an install can
// replace it: afterwards /proc/self/exe names the replaced, deleted file.
base::Result<std::filesystem::path> resolve_program_file();

struct StartOptions {
    ServeOptions serve;
    bool window = false;  // --serve turns it off
};

// The command line: [--serve] [--port N]. An error text for anything else.
base::Result<StartOptions> parse_start_options(const std::vector<std::string>& args);

struct StartPieces {
    app::AppHooks hooks;
    app::config::EmbeddedFiles files;
    ContextMaker make_context;
    FrontEndMaker make_front_end;  // none in a build without a window
    // Given the exit code once the run has ended (the exit step done, every stream ended, the
    // bridge stopped) and `out` and `err` are flushed. The program ends the process there: what
    // is left is taking apart what the system frees anyway. None: run_app returns the code.
    std::function<void(int)> end_process;
};

// The program's start: the context on its thread, the front end when a window was asked for
// and can be had, the application, then the main loop until exit. Without a window the page's
// address is printed on `out` (after a first line saying why there is no window, when one was
// asked for); with one, nothing is: the window serves the page itself and nothing listens.
// The exit signals (SIGINT, SIGTERM, SIGHUP) and closing the window end the run through the exit
// step. The exit code: 0, or 101 with the failure's text on `err`.
int run_app(StartPieces pieces, const StartOptions& options, std::ostream& out, std::ostream& err);

}  // namespace quillmark::shell
