#pragma once

// Which of the shell's own commands ("plugin:window|title" and the like) the page may call.
// The program's own commands are outside this: they are never looked up here.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quillmark/base/result.hpp"

namespace quillmark::app::config {

// Names exactly one command: an "allow-" record in `allowed`, a "deny-" record in `denied`.
struct PermissionRecord {
    std::string identifier;
    std::vector<std::string> allowed;
    std::vector<std::string> denied;
};

struct PermissionSet {
    std::string identifier;
    std::string description;
    std::vector<std::string> permissions;  // in the plugin's own order
};

struct PluginEntry {
    std::optional<PermissionSet> default_set;
    std::map<std::string, PermissionRecord> permissions;
    std::map<std::string, PermissionSet> sets;  // sets other than the default one
};

// Keyed "core", "core:app", ..., "updater".
using PermissionCatalogue = std::map<std::string, PluginEntry>;

// A label pattern where "*" matches any run of characters and "?" any one character.
struct LabelPattern {
    std::string pattern;
    bool matches(std::string_view label) const;
};

enum class ContentKind { local, remote };

struct Grant {
    ContentKind context = ContentKind::local;
    std::string remote_url;  // for a remote context only
    std::vector<LabelPattern> windows;
    std::vector<LabelPattern> webviews;
    std::optional<std::uint64_t> scope;
};

struct GrantList {
    bool check_app_commands = false;
    std::map<std::string, std::vector<Grant>> allowed;  // full command name -> grants
    std::map<std::string, std::vector<Grant>> denied;
};

// Who is calling: the window and webview labels, and whether the page is our embedded one.
struct Caller {
    std::string_view window;
    std::string_view webview;
    ContentKind content = ContentKind::local;
};

PermissionCatalogue make_permission_catalogue();
GrantList make_grant_list();

// Succeeds when a grant for `command` fits the caller and no denial does; otherwise the text
// "Command {command} not allowed by ACL".
base::Result<void> check_shell_command(const GrantList& grants, std::string_view command,
                                       const Caller& caller);

}  // namespace quillmark::app::config
