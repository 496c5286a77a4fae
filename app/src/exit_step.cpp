#include "quillmark/app/exit_step.hpp"

#include "dispatch/command_frame.hpp"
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
        app->saves.begin_way_out();
    }
}

base::Result<void> save_at_exit(Host& host) {
    App* app = host.states().state<App>();
    return app != nullptr ? land_held_edits(*app) : base::Result<void>();
}

base::Result<void> end_saves_now(Host& host, bool edits_waiting) {
    App* app = host.states().state<App>();
    if (app == nullptr || !app->rig_path) {
        return {};
    }
    if (app->saves.stop()) {
        return {};  // the way out's one save is on disk
    }
    if (edits_waiting || app->saves.unsaved()) {
        return base::make_error(
            "Quillmark was ended before it saved the rig: the last changes are not saved");
    }
    return {};
}

}  // namespace quillmark::app
