#pragma once

#include <memory>

#include "quillmark/base/result.hpp"
#include "quillmark/shell/front_end.hpp"

namespace quillmark::shell {

// GTK's front end on the calling thread, which becomes the main thread: GLib's main loop and
// WebKitGTK windows. An error text when GTK finds no display.
base::Result<std::unique_ptr<FrontEnd>> make_gtk_front_end();

}  // namespace quillmark::shell
