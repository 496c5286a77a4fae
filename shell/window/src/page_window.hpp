#pragma once

#include <functional>
#include <memory>
#include <string>

#include "quillmark/app/config/app_settings.hpp"
#include "varnel/model/result.hpp"

typedef struct _GtkWidget GtkWidget;

namespace quillmark::shell {

// One top-level window holding a WebKitGTK view of our page. The view keeps nothing on disk,
// stays on the page's origin and opens no other window. Main thread only.
class PageWindow {
  public:
    static varnel::model::Result<std::unique_ptr<PageWindow>> open(
        const app::config::WindowSettings& settings, const std::string& address,
        std::function<void()> on_close);

    PageWindow(const PageWindow&) = delete;
    PageWindow& operator=(const PageWindow&) = delete;
    // Takes the window down without calling `on_close`.
    ~PageWindow();

    const std::string& origin() const { return origin_; }
    // GTK's destroy signal: the user closed the window.
    void on_destroyed_from_gtk();

  private:
    PageWindow() = default;

    GtkWidget* window_ = nullptr;
    std::string origin_;
    std::function<void()> on_close_;
};

}  // namespace quillmark::shell
