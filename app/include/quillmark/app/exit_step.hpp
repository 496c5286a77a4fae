#pragma once

#include "quillmark/app/host.hpp"
#include "quillmark/base/result.hpp"

namespace quillmark::app {

// The run-event callback: when the loop has ended, stops the output thread, which ends every
// stream it was sending (the join waits about one tick at most).
void on_run_event(Host& host, RunEvent event);

// The exit-request hook: asks the output thread to end every stream now, without waiting for
// the command the commands' loop is running (a save may take seconds to reach the disk). The exit
// event's join then finds the streams ended. From now on the rig edits that still come wait
// for one save at the end.
void on_exit_request(Host& host);

// Once the commands have ended at a way out: saves the rig once with every edit that came, and
// answers each of them. The failure says what was not saved.
base::Result<void> save_at_exit(Host& host);

// A second exit signal: returns once no save is midway (the rig file is whole), and no save
// starts after it. The failure says what the file lacks: the changes in the live rig, and those
// of `edits_waiting` (rig edits the shell still held, read before this call), unless the way
// out's one save had landed them.
base::Result<void> end_saves_now(Host& host, bool edits_waiting);

}  // namespace quillmark::app
