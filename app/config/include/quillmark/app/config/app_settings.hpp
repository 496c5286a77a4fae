#pragma once

// Everything the program knows about itself, fixed when it is built.

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quillmark/app/config/semver.hpp"
#include "quillmark/base/result.hpp"

namespace quillmark::app::config {

// One window, in the shell's window format. The defaults are the shell's values for a
// setting left unset; `make_app_context` sets the program's own.
struct WindowSettings {
    std::string label = "main";
    std::string url = "index.html";
    std::string title = "Untitled";
    double width = 800.0;
    double height = 600.0;
    std::optional<double> min_width;
    std::optional<double> min_height;
    std::optional<double> max_width;
    std::optional<double> max_height;
    std::optional<double> x;
    std::optional<double> y;
    bool create = true;
    bool center = false;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool decorations = true;
    bool shadow = true;
    bool visible = true;
    bool focus = true;
    bool focusable = true;
    bool fullscreen = false;
    bool maximized = false;
    bool transparent = false;
    bool always_on_top = false;
    bool always_on_bottom = false;
    bool skip_taskbar = false;
    bool content_protected = false;
    bool drag_drop_enabled = true;
    bool zoom_hotkeys_enabled = false;
    bool general_autofill_enabled = true;
    std::optional<bool> devtools;  // none: the shell's own rule
};

struct AppSettings {
    // Identity.
    std::string product_name;
    std::string version;
    std::string identifier;
    // The one window.
    std::vector<WindowSettings> windows;
    // The page's security policy before the shell adds the page's script hashes.
    std::string content_security_policy;
    // Where the page came from at build time; the program itself serves the embedded files.
    std::string dev_url;
    std::string frontend_dist;
    // Packaging: the installers' icons and settings, no effect on the running program.
    std::vector<std::string> bundle_icons;
    std::string ios_minimum_system_version;
    // Plugin name -> its settings as compact JSON text.
    std::map<std::string, std::string> plugins;
};

struct PackageDetails {
    std::string name;
    SemVer version;
    std::string version_text;
    std::string authors;
    std::string description;
    std::string package_name;
};

// The program's build settings: its version and the updater's (CMake cache variables
// QM_UPDATE_ENDPOINT and QM_UPDATE_PUBKEY). They are a library of their own
// (quillmark-build-settings), so that the update test program can link its own in their place.
std::string program_version();
std::string_view update_endpoint();
std::string_view update_public_key();
// The certificate authorities the updater trusts in place of the system's; empty in the
// program, which trusts the system's.
std::string_view update_ca_file();
// The longest an installer download may take in place of the updater's own limit; 0 in the
// program, which keeps the updater's.
std::chrono::seconds update_download_deadline();

}  // namespace quillmark::app::config
