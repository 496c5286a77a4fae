#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "quillmark/app/config/permissions.hpp"
#include "quillmark/app/host.hpp"

namespace quillmark::shell {

// The shell's answer to a command nobody handled.
std::string command_not_found_text(std::string_view name);

// Sends each command where it belongs, on the commands' loop's thread (the main thread with
// `--serve`, its own thread in the window): names beginning "plugin:" are the
// shell's own and must pass the page's grants; every other name goes to the application's
// dispatcher. Every request leaves here answered, or owned by a task that will answer it.
class IpcRouter {
  public:
    using Dispatch = std::function<bool(app::Request&)>;

    IpcRouter(const app::config::GrantList& grants, std::string version, Dispatch dispatch)
        : grants_(grants), version_(std::move(version)), dispatch_(std::move(dispatch)) {}

    void route(app::Request& request, const app::config::Caller& caller) const;

  private:
    void run_shell_command(app::Request& request) const;

    const app::config::GrantList& grants_;
    std::string version_;
    Dispatch dispatch_;
};

}  // namespace quillmark::shell
