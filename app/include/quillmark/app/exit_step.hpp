#pragma once

#include "quillmark/app/host.hpp"

namespace quillmark::app {

// The run-event callback: when the loop has ended, stops the output thread, which ends every
// stream it was sending (the join waits about one tick at most).
void on_run_event(Host& host, RunEvent event);

// The exit-request hook: asks the output thread to end every stream now, without waiting for
// the command the commands' loop is running (a save may take seconds to reach the disk). The exit
// event's join then finds the streams ended.
void on_exit_request(Host& host);

}  // namespace quillmark::app
