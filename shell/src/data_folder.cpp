/*
 * Finds the folder for an app's data. It uses XDG_DATA_HOME/identifier when that variable holds an
 * absolute path, else HOME/.local/share/identifier, else it returns an error. The environment
 * arrives as a lookup function, so callers choose where the values come from.
 */
#include "quillmark/shell/data_folder.hpp"

#include <cstdlib>

namespace quillmark::shell {
namespace {

std::optional<std::filesystem::path> absolute_from(const EnvLookup& env, std::string_view name) {
    auto value = env(name);
    // Unset, empty and relative values all count as missing, so the next choice is tried.
    if (!value || value->empty()) {
        return std::nullopt;
    }
    std::filesystem::path path(*value);
    if (!path.is_absolute()) {
        return std::nullopt;
    }
    return path;
}

}  // namespace

base::Result<std::filesystem::path> resolve_data_dir(const EnvLookup& env,
                                                     std::string_view identifier) {
    if (auto data_home = absolute_from(env, "XDG_DATA_HOME")) {
        return *data_home / identifier;
    }
    if (auto home = absolute_from(env, "HOME")) {
        // For example, HOME=/home/u with identifier "notes" gives /home/u/.local/share/notes.
        return *home / ".local" / "share" / identifier;
    }
    return base::make_error("no home folder");
}

EnvLookup process_environment() {
    return [](std::string_view name) -> std::optional<std::string> {
        // getenv needs a terminated string, which a string_view doesn't promise, so the name is
        // copied first and the value copied out.
        const char* value = std::getenv(std::string(name).c_str());
        if (!value) {
            return std::nullopt;
        }
        return std::string(value);
    };
}

}  // namespace quillmark::shell
