#include "quillmark/shell/gtk_front_end.hpp"

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <vector>

#include "page_window.hpp"
#include "quillmark/shell/glib_loop.hpp"

namespace quillmark::shell {

namespace {

// How long a page may go without a sign while it hands over what it holds at the close: it
// sends all of it at once, without waiting for answers, so only a page that never answers meets
// it; the lights are dark long before.
constexpr unsigned hand_over_bound_ms = 10000;

class GtkFrontEnd final : public FrontEnd {
  public:
    GtkFrontEnd() { gdk_event_handler_set(&GtkFrontEnd::take_event, this, nullptr); }
    ~GtkFrontEnd() override {
        // GTK's own handling again.
        gdk_event_handler_set([](GdkEvent* event, gpointer) { gtk_main_do_event(event); }, nullptr,
                              nullptr);
        close_windows();
    }
    GtkFrontEnd(const GtkFrontEnd&) = delete;
    GtkFrontEnd& operator=(const GtkFrontEnd&) = delete;

    MainLoop& loop() override { return loop_; }

    base::Result<void> open_window(const app::config::WindowSettings& settings, PageContent page,
                                   std::function<void()> on_close) override {
        auto window = PageWindow::open(settings, std::move(page), loop_, std::move(on_close));
        if (!window) {
            return window.error();
        }
        windows_.push_back(std::move(window.value()));
        return {};
    }

    void hand_over(std::function<void()> done) override {
        if (windows_.empty()) {
            done();
            return;
        }
        // Done once every page is.
        auto left = std::make_shared<std::size_t>(windows_.size());
        auto all_done = std::make_shared<std::function<void()>>(std::move(done));
        for (auto& window : windows_) {
            window->hand_over(
                [left, all_done] {
                    if (--*left == 0) {
                        (*all_done)();
                    }
                },
                hand_over_bound_ms);
        }
    }

    void close_windows() override {
        if (windows_.empty()) {
            return;
        }
        windows_.clear();
        // The loop has ended: nothing else would tell the display the windows are gone.
        gdk_display_flush(gdk_display_get_default());
    }

  private:
    // Every event of the display, ahead of GTK: a close of one of our windows is taken here,
    // since GTK drops it while a grab (an open list of the page) is on.
    static void take_event(GdkEvent* event, gpointer self) {
        if (event->type == GDK_DELETE) {
            for (auto& window : static_cast<GtkFrontEnd*>(self)->windows_) {
                if (window->shows(event->any.window)) {
                    window->close_from_user();
                    return;
                }
            }
        }
        gtk_main_do_event(event);
    }

    GlibLoop loop_;
    std::vector<std::unique_ptr<PageWindow>> windows_;
};

}  // namespace

base::Result<std::unique_ptr<FrontEnd>> make_gtk_front_end() {
    g_set_prgname("quillmark");
    if (!gtk_init_check(nullptr, nullptr)) {
        return base::make_error("no display");
    }
    return std::unique_ptr<FrontEnd>(new GtkFrontEnd());
}

}  // namespace quillmark::shell
