#pragma once

#include "quillmark/app/host.hpp"

namespace quillmark::app {

// Stands in for the application's dispatcher until the commands exist: every command is
// answered "Unknown command {name}".
inline bool temporary_dispatch(Host&, Request& request) {
    request.responder.answer_error("Unknown command " + request.name);
    return true;
}

}  // namespace quillmark::app
