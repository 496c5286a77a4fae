#include "quillmark/app/exit_step.hpp"

#include "quillmark/app/app_state.hpp"
#include "quillmark/shared_output.hpp"

namespace quillmark::app {

void on_run_event(Host& host, RunEvent event) {
    if (event != RunEvent::exit) {
        return;
    }
    if (App* app = host.states().state<App>()) {
        // The output thread's last step ends every universe's stream through its sender
        // (end_all_streams) before the sockets close, so the lights are let go on exit.
        stop_output(app->output);
    }
}

void on_exit_request(Host& host) {
    if (App* app = host.states().state<App>()) {
        request_output_stop(app->output);
    }
}

}  // namespace quillmark::app
