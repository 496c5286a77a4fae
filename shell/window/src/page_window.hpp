#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "quillmark/app/config/app_settings.hpp"
#include "quillmark/base/result.hpp"
#include "quillmark/shell/front_end.hpp"
#include "quillmark/shell/main_loop.hpp"

typedef struct _GtkWidget GtkWidget;
typedef struct _GdkWindow GdkWindow;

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

    // Whether `window` is this window's own.
    bool shows(const GdkWindow* window) const;
    // The user asked to close the window (whatever the page shows: an open list grabs the
    // pointer, and GTK alone would ignore the request then). It goes out of sight and calls
    // `on_close` once; the view stays, so the page can still hand over what it holds.
    void close_from_user();
    // Asks the page to send the commands it still holds, all at once; `done` runs once, on the
    // main thread, when the page says it has, or when it cannot, or when `bound_ms` passed with
    // no sign of the page (a command it sent counts as one).
    void hand_over(std::function<void()> done, unsigned bound_ms);

    // GTK's destroy signal: the window went without a close of ours.
    void on_destroyed_from_gtk();

  private:
    PageWindow() = default;

    GtkWidget* window_ = nullptr;
    GtkWidget* view_ = nullptr;
    std::unique_ptr<PageMessages> messages_;
    std::function<void()> on_close_;
    // When the page last sent a command (the monotonic clock, in microseconds).
    std::shared_ptr<std::int64_t> last_sign_ = std::make_shared<std::int64_t>(0);
};

}  // namespace quillmark::shell
