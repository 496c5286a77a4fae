#pragma once

#include <cassert>
#include <optional>
#include <type_traits>
#include <utility>

#include "dispatch/arguments.hpp"
#include "dispatch/command_frame.hpp"
#include "quillmark/app/app_state.hpp"
#include "quillmark/app/dispatcher.hpp"
#include "quillmark/app/host.hpp"
#include "quillmark/base/result.hpp"
#include "quillmark/live_state.hpp"

namespace quillmark::app {

// One command request as its handler sees it.
class CommandCall {
  public:
    // A command of the commands' loop, on the registered App.
    CommandCall(Host& host, Request& request, const CoreSettings& settings, App& app,
                SavesRig saves)
        : host_(host),
          request_(request),
          settings_(settings),
          app_(&app),
          saves_(saves),
          args_(std::in_place, request.args, request.name) {}
    // A command that runs as a task; it has no App and reads no arguments.
    CommandCall(Host& host, Request& request, const CoreSettings& settings)
        : host_(host), request_(request), settings_(settings) {}

    Host& host() { return host_; }
    const CoreSettings& settings() const { return settings_; }
    Responder& responder() { return request_.responder; }
    // Commands of the commands' loop only.
    App& app() { return *app_; }
    const Arguments& args() const { return *args_; }

    // Runs `body(rig, test, values...)` in the command frame (commands of the commands' loop
    // that save nothing); a body that cannot fail returns nothing. The first value that failed to
    // read is answered instead, and the body does not run. A body reads the rig and changes the
    // test state alone: one that turns on a frame over a cold frame cache is undone while the cache
    // is built, then runs again.
    template <typename Body, typename... Values>
    void run(Body&& body, base::Result<Values>... values) {
        // What saves changes the rig, and goes through `edit_rig`.
        assert(saves_ == SavesRig::no);
        if (!all_read(values...)) {
            return;
        }
        // The values stay whole for a second run.
        run_command(*app_, responder(), [&](const Rig& rig, RigTestState& test) -> BodyError {
            if constexpr (std::is_void_v<std::invoke_result_t<Body&, const Rig&, RigTestState&,
                                                              const Values&...>>) {
                body(rig, test, std::as_const(values).value()...);
                return std::nullopt;
            } else {
                return body(rig, test, std::as_const(values).value()...);
            }
        });
    }

    // Runs `body(rig, values...)` on a copy of the rig, which is committed with its frame cache
    // (commands of the commands' loop only); the body runs again on a fresh copy if another edit
    // landed meanwhile. Arguments and failures as for `run`.
    template <typename Body, typename... Values>
    void edit_rig(Body&& body, base::Result<Values>... values) {
        if (!all_read(values...)) {
            return;
        }
        run_rig_edit(*app_, responder(), saves_, [&](Rig& rig) -> BodyError {
            if constexpr (std::is_void_v<std::invoke_result_t<Body&, Rig&, const Values&...>>) {
                body(rig, std::as_const(values).value()...);
                return std::nullopt;
            } else {
                return body(rig, std::as_const(values).value()...);
            }
        });
    }

    // Moves the request into a task of the runtime, where `body(host, responder)` answers it.
    template <typename Body>
    void spawn(Body body) {
        host_.tasks().spawn(
            [&host = host_, body = std::move(body), request = std::move(request_)]() mutable {
                body(host, request.responder);
            });
    }

  private:
    // Answers the first value that failed to read, if any: false then.
    template <typename... Values>
    bool all_read(const base::Result<Values>&... values) {
        const base::Error* failure = nullptr;
        ((failure == nullptr && !values ? void(failure = &values.error()) : void()), ...);
        if (failure != nullptr) {
            responder().answer_error(failure->message);
            return false;
        }
        return true;
    }

    Host& host_;
    Request& request_;
    const CoreSettings& settings_;
    App* app_ = nullptr;
    SavesRig saves_ = SavesRig::no;
    std::optional<Arguments> args_;
};

}  // namespace quillmark::app
