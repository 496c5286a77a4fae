#pragma once

#include "quillmark/app/host.hpp"

namespace quillmark::app {

// Stands in for the application's dispatcher until the commands exist: every command is
// answered "Unknown command {name}".
bool temporary_dispatch(Host& host, Request& request);

}  // namespace quillmark::app
