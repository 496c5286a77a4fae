/*
 * Assembles the program's start-up context from fixed values: the identity strings, one main
 * window, the page's base security policy, the packaging icons and an updater plugin entry built
 * from the build settings. The program version comes from program_version and must parse as a
 * semantic version; if it does not, that error is returned and no context is made. The embedded
 * files, permission catalogue and grant list are attached last, and default_window_icon is left
 * empty.
 */
#include "quillmark/app/config/app_context.hpp"

#include <utility>

#include "varnel/json/writer.hpp"

namespace quillmark::app::config {
namespace {

namespace json = varnel::json;

constexpr std::string_view product_name = "Quillmark";
constexpr std::string_view identifier = "com.quillmark.app";

// Starts from the shell's defaults and changes only the size limits, title and drag and drop;
// centering, decorations and every other flag keep their WindowSettings values.
WindowSettings main_window() {
    WindowSettings window;
    window.label = "main";
    window.url = "index.html";
    window.title = std::string(product_name);
    window.width = 1280.0;
    window.height = 820.0;
    window.min_width = 960.0;
    window.min_height = 600.0;
    // The page handles its own drag and drop (patching by dragging fixtures).
    window.drag_drop_enabled = false;
    return window;
}

// Built key by key: endpoints, pubkey, then the Windows installer's mode.
std::string updater_settings_json() {
    // Each value goes through json::quoted, so an endpoint E and key K give
    // {"endpoints":["E"],"pubkey":"K","windows":{"installMode":"passive"}} with no spacing.
    return "{\"endpoints\":[" + json::quoted(update_endpoint()) +
           "],\"pubkey\":" + json::quoted(update_public_key()) +
           ",\"windows\":{\"installMode\":\"passive\"}}";
}

}  // namespace

base::Result<AppContext> make_app_context(EmbeddedFiles files) {
    const std::string version_text = program_version();
    AppSettings settings;
    settings.product_name = std::string(product_name);
    settings.version = version_text;
    settings.identifier = std::string(identifier);
    settings.windows.push_back(main_window());
    settings.content_security_policy = "default-src 'self'; style-src 'self' 'unsafe-inline'";
    settings.dev_url = "http://localhost:1421/";
    settings.frontend_dist = "../dist";
    settings.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                             "icons/icon.icns", "icons/icon.ico"};
    settings.ios_minimum_system_version = "15.0";
    settings.plugins["updater"] = updater_settings_json();

    // Parsed after the settings are filled but before the context exists, so a version such as
    // "0.1" returns parse_semver's error and the filled settings are dropped.
    auto version = parse_semver(version_text);
    if (!version) {
        return version.error();
    }

    AppContext context;
    context.settings = std::move(settings);
    // EmbeddedFiles holds only spans, so this copy points at the same read-only data the caller
    // passed in.
    context.embedded_files = std::make_unique<const EmbeddedFiles>(files);
    context.package = PackageDetails{std::string(product_name),
                                     std::move(version.value()),
                                     version_text,
                                     "",
                                     "Quillmark pixel test tool (webview app)",
                                     "quillmark-app"};
    context.permissions = make_permission_catalogue();
    context.grants = make_grant_list();
    return context;
}

base::Result<AppContext> build_context_on_thread(EmbeddedFiles files) {
    return make_app_context(files);
}

}  // namespace quillmark::app::config
