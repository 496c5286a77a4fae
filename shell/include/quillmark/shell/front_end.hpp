#pragma once

#include <functional>
#include <memory>
#include <string>

#include "quillmark/app/config/app_settings.hpp"
#include "quillmark/app/config/embedded_files.hpp"
#include "quillmark/app/host.hpp"
#include "quillmark/base/result.hpp"
#include "quillmark/shell/main_loop.hpp"

namespace quillmark::shell {

// What a window shows: the embedded page, served inside the view itself, and where the page's
// commands go. No port and no token: nothing outside the view reaches either.
struct PageContent {
    const app::config::EmbeddedFiles* files = nullptr;
    std::string configured_policy;  // the page's policy before its hashes are added
    // Main thread: takes one command of the page; its answer may come from any thread.
    std::function<void(app::Request)> submit;
};

// A window system: its own main loop and the windows it shows the page in. Everything but
// `loop().post` and `loop().quit` runs on the main thread.
class FrontEnd {
  public:
    virtual ~FrontEnd() = default;

    virtual MainLoop& loop() = 0;

    // Opens one window showing `page`. `on_close` runs on the main thread once the user has
    // closed the window, whatever the page shows then (an open list or menu).
    virtual base::Result<void> open_window(const app::config::WindowSettings& settings,
                                           PageContent page, std::function<void()> on_close) = 0;

    // Once a window was closed, before the exit: asks every page to send the commands it still
    // holds, all at once; `done` runs on the main thread once they are sent, or once a page
    // that does not say so has gone its time without a sign. The windows' loop runs meanwhile.
    virtual void hand_over(std::function<void()> done) { done(); }

    // After the exit step: takes down every window still open.
    virtual void close_windows() = 0;
};

// Makes the window system's front end; an error text when there is none to be had (no
// display, or a build without one).
using FrontEndMaker = std::function<base::Result<std::unique_ptr<FrontEnd>>()>;

}  // namespace quillmark::shell
