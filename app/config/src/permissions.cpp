/*
 * Builds, from one table of shell plugins and their commands, both the permission catalogue
 * describing those commands and the grant list deciding which ones the page may call, then checks
 * calls against that list. The catalogue gets an allow- and a deny- record per command and a
 * default set naming the allow- records of the plugin's default commands; the "core" entry's
 * default set names each core plugin's default set. The grant list allows only the default
 * commands of plugins marked granted, for local content in a window labelled "main".
 * check_shell_command consults the grant list alone, with a denial overriding any allowance.
 */
#include "quillmark/app/config/permissions.hpp"

#include <algorithm>
#include <array>
#include <initializer_list>

namespace quillmark::app::config {
namespace {

using Names = std::initializer_list<std::string_view>;

// A plugin of the shell: its catalogue key, the name pages address it by, the commands its
// default set allows (in the plugin's order) and the rest of its commands.
struct PluginCommands {
    std::string_view entry;
    std::string_view plugin;
    Names defaults;
    Names others;
    bool granted;  // whether its default set is part of the page's grant
};

// entry keys the catalogue while plugin builds the "plugin:<plugin>|<command>" name the grants
// use; they differ for core plugins, so "core:window" with "title" is granted as
// "plugin:window|title".
const std::array<PluginCommands, 10> plugins = {{
    {"core:app",
     "app",
     {"version", "name", "shell_version", "identifier", "bundle_type", "register_listener",
      "remove_listener", "supports_multiple_windows"},
     {"app_hide", "app_show", "default_window_icon", "exit", "fetch_data_store_identifiers",
      "remove_data_store", "set_app_theme", "set_dock_visibility"},
     true},
    {"core:event", "event", {"listen", "unlisten", "emit", "emit_to"}, {}, true},
    {"core:image", "image", {"new", "from_bytes", "from_path", "rgba", "size"}, {}, true},
    {"core:menu",
     "menu",
     {"new",
      "append",
      "prepend",
      "insert",
      "remove",
      "remove_at",
      "items",
      "get",
      "popup",
      "create_default",
      "set_as_app_menu",
      "set_as_window_menu",
      "text",
      "set_text",
      "is_enabled",
      "set_enabled",
      "set_accelerator",
      "set_as_windows_menu_for_nsapp",
      "set_as_help_menu_for_nsapp",
      "is_checked",
      "set_checked",
      "set_icon"},
     {},
     true},
    {"core:path",
     "path",
     {"resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename",
      "is_absolute"},
     {},
     true},
    {"core:resources", "resources", {"close"}, {}, true},
    {"core:tray",
     "tray",
     {"new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip", "set_title",
      "set_visible", "set_temp_dir_path", "set_icon_as_template", "set_icon_with_as_template",
      "set_show_menu_on_left_click"},
     {},
     true},
    {"core:webview",
     "webview",
     {"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools"},
     {"clear_all_browsing_data", "create_webview", "create_webview_window", "print", "reparent",
      "set_webview_auto_resize", "set_webview_background_color", "set_webview_focus",
      "set_webview_position", "set_webview_size", "set_webview_zoom", "webview_close",
      "webview_hide", "webview_show"},
     true},
    {"core:window",
     "window",
     {"get_all_windows",    "scale_factor",
      "inner_position",     "outer_position",
      "inner_size",         "outer_size",
      "is_fullscreen",      "is_minimized",
      "is_maximized",       "is_focused",
      "is_decorated",       "is_resizable",
      "is_maximizable",     "is_minimizable",
      "is_closable",        "is_visible",
      "is_enabled",         "title",
      "current_monitor",    "primary_monitor",
      "monitor_from_point", "available_monitors",
      "cursor_position",    "theme",
      "is_always_on_top",   "activity_name",
      "scene_identifier",   "internal_toggle_maximize"},
     {"center",
      "close",
      "create",
      "destroy",
      "hide",
      "maximize",
      "minimize",
      "request_user_attention",
      "set_always_on_bottom",
      "set_always_on_top",
      "set_background_color",
      "set_badge_count",
      "set_badge_label",
      "set_closable",
      "set_content_protected",
      "set_cursor_grab",
      "set_cursor_icon",
      "set_cursor_position",
      "set_cursor_visible",
      "set_decorations",
      "set_effects",
      "set_enabled",
      "set_focus",
      "set_focusable",
      "set_fullscreen",
      "set_fullscreen_on_monitor",
      "set_icon",
      "set_ignore_cursor_events",
      "set_max_size",
      "set_maximizable",
      "set_min_size",
      "set_minimizable",
      "set_overlay_icon",
      "set_position",
      "set_progress_bar",
      "set_resizable",
      "set_shadow",
      "set_simple_fullscreen",
      "set_size",
      "set_size_constraints",
      "set_skip_taskbar",
      "set_theme",
      "set_title",
      "set_title_bar_style",
      "set_visible_on_all_workspaces",
      "show",
      "start_dragging",
      "start_resize_dragging",
      "toggle_maximize",
      "unmaximize",
      "unminimize"},
     true},
    // The page updates through the program's own commands, so none of these is granted.
    {"updater", "updater", {"check", "download", "install", "download_and_install"}, {}, false},
}};

// The order in which the "core" entry's default set names the core sets.
constexpr std::array<std::string_view, 9> core_set_order = {
    "core:path",  "core:event",     "core:window", "core:webview", "core:app",
    "core:image", "core:resources", "core:menu",   "core:tray"};

// The only window label the grants let through; the pattern has no wildcards, so "main2" does not
// match it.
constexpr std::string_view main_window = "main";

// Prefixes the command and turns every underscore into a hyphen: "allow-" with "set_app_theme"
// gives "allow-set-app-theme".
std::string permission_id(std::string_view prefix, std::string_view command) {
    std::string id(prefix);
    for (char c : command) {
        id += c == '_' ? '-' : c;
    }
    return id;
}

// Keyed by identifier, so a command listed twice replaces its own two records rather than adding
// more.
void add_command(PluginEntry& entry, std::string_view command) {
    const auto allow = permission_id("allow-", command);
    const auto deny = permission_id("deny-", command);
    entry.permissions[allow] = PermissionRecord{allow, {std::string(command)}, {}};
    entry.permissions[deny] = PermissionRecord{deny, {}, {std::string(command)}};
}

std::string full_name(std::string_view plugin, std::string_view command) {
    return "plugin:" + std::string(plugin) + "|" + std::string(command);
}

// The content kind must match first; then either the window label or the webview label matching
// one pattern is enough. Grants built here carry no webview patterns, so for them only the window
// label counts.
bool fits(const Grant& grant, const Caller& caller) {
    if (grant.context != caller.content) {
        return false;
    }
    const auto match = [](const std::vector<LabelPattern>& patterns, std::string_view label) {
        return std::any_of(patterns.begin(), patterns.end(),
                           [&](const LabelPattern& p) { return p.matches(label); });
    };
    return match(grant.windows, caller.window) || match(grant.webviews, caller.webview);
}

bool any_fits(const std::map<std::string, std::vector<Grant>>& table, std::string_view command,
              const Caller& caller) {
    // The map is keyed by std::string with the default, non-transparent comparator, so the name is
    // copied to search; a command with no entry does not fit.
    const auto it = table.find(std::string(command));
    return it != table.end() && std::any_of(it->second.begin(), it->second.end(),
                                            [&](const Grant& g) { return fits(g, caller); });
}

}  // namespace

bool LabelPattern::matches(std::string_view label) const {
    // Iterative wildcard match, backtracking to the last "*".
    std::size_t p = 0, l = 0, star = std::string::npos, resume = 0;
    while (l < label.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == label[l])) {
            ++p;
            ++l;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = l;
        } else if (star != std::string::npos) {
            p = star + 1;
            l = ++resume;
        } else {
            return false;
        }
    }
    // Trailing stars match the empty rest, so an empty label matches "" and "*" but not "?".
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

PermissionCatalogue make_permission_catalogue() {
    PermissionCatalogue catalogue;
    // The core entry has no commands of its own, only a default set naming each core plugin's
    // default set, such as "core:path:default", in core_set_order's order.
    PermissionSet core_defaults{"default", "", {}};
    for (auto key : core_set_order) {
        core_defaults.permissions.push_back(std::string(key) + ":default");
    }
    catalogue["core"] = PluginEntry{core_defaults, {}, {}};

    for (const auto& plugin : plugins) {
        PluginEntry entry;
        PermissionSet defaults{"default", "", {}};
        // Default commands get records and a place in the default set, in the table's order; other
        // commands get records only, so they are in the catalogue but in no default set.
        for (auto command : plugin.defaults) {
            add_command(entry, command);
            defaults.permissions.push_back(permission_id("allow-", command));
        }
        for (auto command : plugin.others) {
            add_command(entry, command);
        }
        entry.default_set = std::move(defaults);
        catalogue[std::string(plugin.entry)] = std::move(entry);
    }
    return catalogue;
}

GrantList make_grant_list() {
    GrantList grants;
    for (const auto& plugin : plugins) {
        // The updater row is the only one skipped, so none of its commands are ever allowed.
        if (!plugin.granted) {
            continue;
        }
        // Only default commands get grants; a command from others, such as window's "close", has
        // no allowed entry and is refused.
        for (auto command : plugin.defaults) {
            Grant grant;
            grant.context = ContentKind::local;
            grant.windows.push_back(LabelPattern{std::string(main_window)});
            grants.allowed[full_name(plugin.plugin, command)].push_back(std::move(grant));
        }
    }
    return grants;
}

base::Result<void> check_shell_command(const GrantList& grants, std::string_view command,
                                       const Caller& caller) {
    // A matching denial wins even over a matching grant, and a command absent from allowed fails
    // too; grant lists built by make_grant_list have an empty denied table, so only allowed
    // decides for them.
    if (any_fits(grants.denied, command, caller) || !any_fits(grants.allowed, command, caller)) {
        return base::make_error("Command " + std::string(command) + " not allowed by ACL");
    }
    return {};
}

}  // namespace quillmark::app::config
