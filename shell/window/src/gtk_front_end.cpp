#include "quillmark/shell/gtk_front_end.hpp"

#include <gtk/gtk.h>

#include <vector>

#include "page_window.hpp"
#include "quillmark/shell/glib_loop.hpp"

namespace quillmark::shell {

namespace {

class GtkFrontEnd final : public FrontEnd {
  public:
    ~GtkFrontEnd() override { close_windows(); }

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

    void close_windows() override {
        if (windows_.empty()) {
            return;
        }
        windows_.clear();
        // The loop has ended: nothing else would tell the display the windows are gone.
        gdk_display_flush(gdk_display_get_default());
    }

  private:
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
