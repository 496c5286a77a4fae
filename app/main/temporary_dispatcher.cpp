/*
 * Answers every request as an unknown command, and reports it handled.
 */
#include "temporary_dispatcher.hpp"

namespace quillmark::app {

bool temporary_dispatch(Host&, Request& request) {
    request.responder.answer_error("Unknown command " + request.name);
    return true;
}

}  // namespace quillmark::app
