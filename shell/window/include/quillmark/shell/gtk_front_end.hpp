#pragma once

#include <memory>

#include "quillmark/shell/front_end.hpp"
#include "varnel/model/result.hpp"

namespace quillmark::shell {

// GTK's front end on the calling thread, which becomes the main thread: GLib's main loop and
// WebKitGTK windows. An error text when GTK finds no display.
varnel::model::Result<std::unique_ptr<FrontEnd>> make_gtk_front_end();

}  // namespace quillmark::shell
