#pragma once

#include "quillmark/app/host.hpp"

namespace quillmark::app {

// The run-event callback: when the loop has ended, stops the output thread, which ends every
// stream it was sending (the join waits about one tick at most).
void on_run_event(Host& host, RunEvent event);

}  // namespace quillmark::app
