#include "page_window.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <utility>

#include "page_messages.hpp"
#include "page_scheme.hpp"
#include "quillmark/shell/page_origin.hpp"

namespace quillmark::shell {

namespace {

// Navigations stay on our origin; new windows are never opened.
gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                       WebKitPolicyDecisionType type, gpointer) {
    switch (type) {
        case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
            auto* action = webkit_navigation_policy_decision_get_navigation_action(
                WEBKIT_NAVIGATION_POLICY_DECISION(decision));
            const char* uri =
                webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
            if (uri && is_same_origin(uri, page_origin)) {
                webkit_policy_decision_use(decision);
            } else {
                webkit_policy_decision_ignore(decision);
            }
            return TRUE;
        }
        case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
            webkit_policy_decision_ignore(decision);
            return TRUE;
        default:
            return FALSE;
    }
}

// The page is the whole program: its context menu offers no navigation.
gboolean trim_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                           gpointer) {
    GList* items = g_list_copy(webkit_context_menu_get_items(menu));
    for (GList* node = items; node; node = node->next) {
        auto* item = WEBKIT_CONTEXT_MENU_ITEM(node->data);
        switch (webkit_context_menu_item_get_stock_action(item)) {
            case WEBKIT_CONTEXT_MENU_ACTION_GO_BACK:
            case WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD:
            case WEBKIT_CONTEXT_MENU_ACTION_STOP:
            case WEBKIT_CONTEXT_MENU_ACTION_RELOAD:
                webkit_context_menu_remove(menu, item);
                break;
            default:
                break;
        }
    }
    g_list_free(items);
    return FALSE;
}

void destroyed(GtkWidget*, gpointer data) {
    static_cast<PageWindow*>(data)->on_destroyed_from_gtk();
}

gboolean delete_asked(GtkWidget*, GdkEvent*, gpointer data) {
    static_cast<PageWindow*>(data)->close_from_user();
    return TRUE;  // the window stays until the exit: its page may still hand over
}

// One hand-over: whichever comes first, the page's word or the bound since its last sign, runs
// `done`.
struct HandOver {
    std::function<void()> done;
    std::shared_ptr<const std::int64_t> last_sign;
    gint64 bound_us = 0;
    GCancellable* cancel = g_cancellable_new();
    guint timer = 0;
    HandOver(const HandOver&) = delete;
    HandOver& operator=(const HandOver&) = delete;
    HandOver(std::function<void()> d, std::shared_ptr<const std::int64_t> sign, gint64 bound)
        : done(std::move(d)), last_sign(std::move(sign)), bound_us(bound) {}
    ~HandOver() { g_object_unref(cancel); }
    void settle() {
        if (timer != 0) {
            g_source_remove(std::exchange(timer, 0));
        }
        if (auto call = std::exchange(done, nullptr)) {
            call();
        }
    }
};

void page_handed_over(GObject* view, GAsyncResult* result, gpointer data) {
    std::unique_ptr<HandOver> hand_over(static_cast<HandOver*>(data));
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view),
                                                                            result, &error);
    g_clear_object(&value);
    g_clear_error(&error);  // a page that failed to say so has still had its turn
    hand_over->settle();
}

gboolean hand_over_bound(gpointer data) {
    auto* hand_over = static_cast<HandOver*>(data);
    // A page that sent a command meanwhile is at work: its time counts from then.
    const gint64 left = *hand_over->last_sign + hand_over->bound_us - g_get_monotonic_time();
    if (left > 0) {
        hand_over->timer =
            g_timeout_add(static_cast<guint>(left / 1000 + 1), hand_over_bound, hand_over);
        return G_SOURCE_REMOVE;
    }
    hand_over->timer = 0;
    g_cancellable_cancel(hand_over->cancel);  // its callback frees it
    hand_over->settle();
    return G_SOURCE_REMOVE;
}

void apply_window_settings(GtkWindow* window, const app::config::WindowSettings& s) {
    gtk_window_set_title(window, s.title.c_str());
    gtk_window_set_default_size(window, static_cast<int>(s.width), static_cast<int>(s.height));
    GdkGeometry geometry{};
    int hints = 0;
    if (s.min_width || s.min_height) {
        geometry.min_width = static_cast<int>(s.min_width.value_or(0));
        geometry.min_height = static_cast<int>(s.min_height.value_or(0));
        hints |= GDK_HINT_MIN_SIZE;
    }
    if (s.max_width || s.max_height) {
        geometry.max_width = static_cast<int>(s.max_width.value_or(G_MAXSHORT));
        geometry.max_height = static_cast<int>(s.max_height.value_or(G_MAXSHORT));
        hints |= GDK_HINT_MAX_SIZE;
    }
    if (hints != 0) {
        gtk_window_set_geometry_hints(window, nullptr, &geometry,
                                      static_cast<GdkWindowHints>(hints));
    }
    // Not centred unless asked: the system places the window.
    gtk_window_set_position(window, s.center ? GTK_WIN_POS_CENTER : GTK_WIN_POS_NONE);
    if (s.x && s.y) {
        gtk_window_move(window, static_cast<int>(*s.x), static_cast<int>(*s.y));
    }
    gtk_window_set_resizable(window, s.resizable);
    gtk_window_set_deletable(window, s.closable);
    gtk_window_set_decorated(window, s.decorations);
    gtk_window_set_keep_above(window, s.always_on_top);
    gtk_window_set_keep_below(window, s.always_on_bottom);
    gtk_window_set_skip_taskbar_hint(window, s.skip_taskbar);
    gtk_window_set_focus_on_map(window, s.focus);
    gtk_window_set_accept_focus(window, s.focusable);
    if (s.maximized) {
        gtk_window_maximize(window);
    }
    if (s.fullscreen) {
        gtk_window_fullscreen(window);
    }
}

// A view of the page's scheme whose data manager keeps cookies, storage and caches in memory
// only.
GtkWidget* make_page_view(const app::config::WindowSettings& s, const PageContent& page) {
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new_ephemeral();
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    serve_page_scheme(context, page);
    GtkWidget* view = webkit_web_view_new_with_context(context);
    g_object_unref(context);

    WebKitSettings* settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view));
    // Developer tools only when the window asks for them.
    webkit_settings_set_enable_developer_extras(settings, s.devtools.value_or(false));
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
    webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
    // Painted in software: the page is flat 2D and gains nothing from GL compositing, while
    // wherever GL is itself software (no GPU, a VM, a virtual display) composited frames cost
    // seconds of CPU on a busy machine and the window went on showing an old frame of a live
    // page.
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    // The page is never zoomed by a key: the view binds no zoom keys, and the page's own
    // drag and drop reaches it as the view hands it over.
    return view;
}

}  // namespace

base::Result<std::unique_ptr<PageWindow>> PageWindow::open(
    const app::config::WindowSettings& settings, PageContent page, MainLoop& loop,
    std::function<void()> on_close) {
    if (!page.files || !page.submit) {
        return base::make_error("the window has no page to show");
    }
    std::unique_ptr<PageWindow> page_window(new PageWindow());
    page_window->on_close_ = std::move(on_close);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    apply_window_settings(GTK_WINDOW(window), settings);
    GtkWidget* view = make_page_view(settings, page);
    g_signal_connect(view, "decide-policy", G_CALLBACK(decide_policy), nullptr);
    g_signal_connect(view, "context-menu", G_CALLBACK(trim_context_menu), nullptr);
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(window, "destroy", G_CALLBACK(destroyed), page_window.get());
    g_signal_connect(window, "delete-event", G_CALLBACK(delete_asked), page_window.get());
    page_window->window_ = window;
    page_window->view_ = view;
    // Every command the page sends is a sign of it, for the bound of the hand-over.
    auto submit = [sign = page_window->last_sign_,
                   submit = std::move(page.submit)](app::Request request) {
        *sign = g_get_monotonic_time();
        submit(std::move(request));
    };
    page_window->messages_ =
        std::make_unique<PageMessages>(WEBKIT_WEB_VIEW(view), loop, std::move(submit));

    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), page_start);
    gtk_widget_show(view);
    if (settings.visible) {
        gtk_widget_show(window);
    }
    return page_window;
}

PageWindow::~PageWindow() {
    messages_.reset();
    if (window_) {
        on_close_ = nullptr;
        gtk_widget_destroy(std::exchange(window_, nullptr));
    }
}

bool PageWindow::shows(const GdkWindow* window) const {
    return window_ != nullptr && window != nullptr && gtk_widget_get_window(window_) == window;
}

void PageWindow::close_from_user() {
    if (!on_close_) {
        return;
    }
    gtk_widget_hide(window_);
    std::exchange(on_close_, nullptr)();
}

void PageWindow::hand_over(std::function<void()> done, unsigned bound_ms) {
    if (!window_) {
        done();
        return;
    }
    // The close is the first sign the bound counts from.
    *last_sign_ = g_get_monotonic_time();
    auto* hand_over = new HandOver(std::move(done), last_sign_, gint64{bound_ms} * 1000);
    hand_over->timer = g_timeout_add(bound_ms, hand_over_bound, hand_over);
    // A page still loading has nothing to hand over: no function, and the answer is at once.
    webkit_web_view_call_async_javascript_function(
        WEBKIT_WEB_VIEW(view_),
        "return typeof window.quillmarkHandOver === 'function' ? "
        "window.quillmarkHandOver().then(() => true) : false;",
        -1, nullptr, nullptr, nullptr, hand_over->cancel, page_handed_over, hand_over);
}

void PageWindow::on_destroyed_from_gtk() {
    window_ = nullptr;
    view_ = nullptr;
    messages_.reset();
    if (auto close = std::move(on_close_)) {
        close();
    }
}

}  // namespace quillmark::shell
