#pragma once

#include "quillmark/app/host.hpp"

namespace quillmark::app {

// The arrival hook: on the thread that received the command, before it waits its turn. A
// Blackout darkens the output here, at once; the output stays dark until the Blackout itself
// has run (its answer is given) and then shows what the state says.
void on_command_arrival(Host& host, Request& request);

}  // namespace quillmark::app
