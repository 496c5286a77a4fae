/*
 * Tests the shell-command permission table built from the permission catalogue.
 * `make_permission_catalogue` gives every plugin's allow and deny records with their default sets,
 * and `make_grant_list` turns the core default sets into grants scoped to the main window.
 * `check_shell_command` is then asked whether a caller may run a "plugin:name|command" name.
 */
#include "quillmark/app/config/permissions.hpp"

#include <gtest/gtest.h>

#include <set>

namespace quillmark::app::config {
namespace {

// The one caller that should receive grants: local content in the window labelled "main".
const Caller page{"main", "main", ContentKind::local};

// Only commands reached through core's default sets pass. Window changes, exit and every updater
// command are refused. The name must match exactly in case and spacing, and each refusal carries
// the "not allowed by ACL" text.
TEST(Permissions, PageInMainWindowGetsTheCoreDefaultsOnly) {
    const auto grants = make_grant_list();
    const struct {
        std::string_view command;
        bool allowed;
    } cases[] = {
        {"plugin:app|version", true},
        {"plugin:app|bundle_type", true},
        {"plugin:window|title", true},
        {"plugin:window|internal_toggle_maximize", true},
        {"plugin:webview|internal_toggle_devtools", true},
        {"plugin:menu|set_as_help_menu_for_nsapp", true},
        {"plugin:window|set_title", false},
        {"plugin:window|close", false},
        {"plugin:window|start_dragging", false},
        {"plugin:webview|clear_all_browsing_data", false},
        {"plugin:app|exit", false},
        {"plugin:updater|check", false},
        {"plugin:updater|download", false},
        {"plugin:updater|download_and_install", false},
        {"plugin:updater|install", false},
        {"plugin:app|Version", false},
        {"plugin:app|version ", false},
        {"plugin:app|", false},
        {"state", false},  // the program's own commands are never looked up here
    };
    for (const auto& c : cases) {
        const auto result = check_shell_command(grants, c.command, page);
        EXPECT_EQ(result.ok(), c.allowed) << c.command;
        if (!c.allowed) {
            EXPECT_EQ(result.message(),
                      "Command " + std::string(c.command) + " not allowed by ACL");
        }
    }
}

// The window label is matched exactly, so "main2", "Main" and an empty label are refused, as is
// remote content even in the "main" window.
TEST(Permissions, OtherWindowsAndRemotePagesGetNothing) {
    const auto grants = make_grant_list();
    const Caller callers[] = {
        {"main2", "main2", ContentKind::local},
        {"Main", "Main", ContentKind::local},
        {"", "", ContentKind::local},
        {"main", "main", ContentKind::remote},
    };
    for (const auto& caller : callers) {
        EXPECT_FALSE(check_shell_command(grants, "plugin:app|version", caller).ok())
            << caller.window;
    }
}

// Rebuilds the expected grants from the catalogue. Each name in core's default set, such as
// "core:window:default", loses ":default" to give the entry key "core:window". Each permission in
// that entry's default set has one allowed command, such as "title", and the grant name becomes
// "plugin:" + "window" + "|" + "title". The entry key after its first five characters supplies the
// plugin name.
TEST(Permissions, GrantListIsExactlyTheCoreDefaultSets) {
    const auto catalogue = make_permission_catalogue();
    const auto grants = make_grant_list();
    EXPECT_FALSE(grants.check_app_commands);
    EXPECT_TRUE(grants.denied.empty());

    std::set<std::string> from_defaults;
    for (const auto& set_name : catalogue.at("core").default_set->permissions) {
        const auto entry_key = set_name.substr(0, set_name.size() - std::string(":default").size());
        const auto& entry = catalogue.at(entry_key);
        for (const auto& id : entry.default_set->permissions) {
            const auto& record = entry.permissions.at(id);
            ASSERT_EQ(record.allowed.size(), 1u) << id;
            from_defaults.insert("plugin:" + entry_key.substr(5) + "|" + record.allowed[0]);
        }
    }
    std::set<std::string> granted;
    // Each grant has exactly one scope: local content, the single window pattern "main", and no
    // webview patterns.
    for (const auto& [name, list] : grants.allowed) {
        granted.insert(name);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].context, ContentKind::local);
        ASSERT_EQ(list[0].windows.size(), 1u);
        EXPECT_EQ(list[0].windows[0].pattern, "main");
        EXPECT_TRUE(list[0].webviews.empty());
    }
    EXPECT_EQ(granted, from_defaults);
    EXPECT_EQ(granted.size(), 92u);
    // `allowed` iterates in sorted order, so these names are the alphabetically first and last
    // grants.
    EXPECT_EQ(grants.allowed.begin()->first, "plugin:app|bundle_type");
    EXPECT_EQ(grants.allowed.rbegin()->first, "plugin:window|title");
}

// Every one of the 11 catalogue entries has a default set. Each record is keyed by its own
// identifier and names exactly one command, either allowed or denied.
TEST(Permissions, CatalogueHoldsAllowAndDenyForEveryCommand) {
    const auto catalogue = make_permission_catalogue();
    ASSERT_EQ(catalogue.size(), 11u);
    std::size_t records = 0;
    for (const auto& [key, entry] : catalogue) {
        ASSERT_TRUE(entry.default_set.has_value()) << key;
        for (const auto& [id, record] : entry.permissions) {
            EXPECT_EQ(id, record.identifier);
            EXPECT_EQ(record.allowed.size() + record.denied.size(), 1u) << id;
            ++records;
        }
    }
    EXPECT_EQ(records, 338u);
    // The updater's own default set allows all four of its commands. It is not reached through
    // core's default set, so none of them appear among the grants checked above.
    const auto& updater = catalogue.at("updater");
    EXPECT_EQ(updater.default_set->permissions,
              (std::vector<std::string>{"allow-check", "allow-download", "allow-install",
                                        "allow-download-and-install"}));
    EXPECT_TRUE(catalogue.at("core:window").permissions.count("deny-is-always-on-top"));
}

// Patterns match the whole label and are case-sensitive. "*" matches any run of characters,
// including none, and "?" matches exactly one, so "m?in" rejects "min", and "a*b*c" must end in
// "c".
TEST(Permissions, LabelPatterns) {
    const struct {
        std::string_view pattern, label;
        bool matches;
    } cases[] = {
        {"main", "main", true},    {"main", "main2", false},   {"main", "mai", false},
        {"main", "Main", false},   {"m*", "main", true},       {"*", "", true},
        {"m?in", "main", true},    {"m?in", "min", false},     {"*n", "main", true},
        {"a*b*c", "axxbyc", true}, {"a*b*c", "axxbyd", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LabelPattern{std::string(c.pattern)}.matches(c.label), c.matches)
            << c.pattern << " ~ " << c.label;
    }
}

}  // namespace
}  // namespace quillmark::app::config
