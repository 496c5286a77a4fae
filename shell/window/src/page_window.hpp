#pragma once

#include <functional>
#include <memory>

#include "quillmark/app/config/app_settings.hpp"
#include "quillmark/base/result.hpp"
#include "quillmark/shell/front_end.hpp"
#include "quillmark/shell/main_loop.hpp"

typedef struct _GtkWidget GtkWidget;

namespace quillmark::shell {

class PageMessages;

// One top-level window holding a WebKitGTK view of our page, which the view serves itself and
// whose commands it takes by script message. The view keeps nothing on disk, stays on the
// page's origin and opens no other window. Main thread only.
class PageWindow {
  public:
    static base::Result<std::unique_ptr<PageWindow>> open(
        const app::config::WindowSettings& settings, PageContent page, MainLoop& loop,
        std::function<void()> on_close);

    PageWindow(const PageWindow&) = delete;
    PageWindow& operator=(const PageWindow&) = delete;
    // Takes the window down without calling `on_close`.
    ~PageWindow();

    // GTK's destroy signal: the user closed the window.
    void on_destroyed_from_gtk();

  private:
    PageWindow() = default;

    GtkWidget* window_ = nullptr;
    std::unique_ptr<PageMessages> messages_;
    std::function<void()> on_close_;
};

}  // namespace quillmark::shell
