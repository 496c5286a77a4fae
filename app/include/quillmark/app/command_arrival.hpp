#pragma once

#include "quillmark/app/dispatcher.hpp"
#include "quillmark/app/host.hpp"

namespace quillmark::app {

// The arrival hook: on the thread that received the command, before it waits its turn. What
// each command does here is its row's in the command table: a Blackout darkens the output at
// once, and the output stays dark until the Blackout itself has run (its answer is given); the
// polls and the update check are answered here, so they never wait behind a command. A
// Blackout or Stop is noted here too: from now on a command made before it that would light
// again is dropped in its turn (`dispatch_command`). True when the request was answered here.
bool on_command_arrival(Host& host, Request& request, const CoreSettings& settings);

}  // namespace quillmark::app
