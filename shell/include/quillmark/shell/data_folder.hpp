#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "quillmark/app/host.hpp"

namespace quillmark::shell {

// Reads one environment variable; nothing when it is unset.
using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;

// The user's data folder after the XDG rule: $XDG_DATA_HOME, else $HOME/.local/share, joined
// with `identifier`. A relative XDG_DATA_HOME is ignored as that rule says; with no usable
// HOME either there is no folder.
base::Result<std::filesystem::path> resolve_data_dir(const EnvLookup& env,
                                                     std::string_view identifier);

EnvLookup process_environment();

class DataFolder final : public app::PathService {
  public:
    DataFolder(EnvLookup env, std::string identifier)
        : env_(std::move(env)), identifier_(std::move(identifier)) {}
    base::Result<std::filesystem::path> app_data_dir() const override {
        return resolve_data_dir(env_, identifier_);
    }

  private:
    EnvLookup env_;
    std::string identifier_;
};

}  // namespace quillmark::shell
