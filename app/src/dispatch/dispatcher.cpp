#include "quillmark/app/dispatcher.hpp"

#include <array>
#include <string_view>

#include "commands/commands.hpp"
#include "dispatch/arguments.hpp"
#include "dispatch/command_frame.hpp"
#include "quillmark/app/fixture_argument.hpp"
#include "quillmark/app/test_records_json.hpp"
#include "quillmark/app/view_json.hpp"

namespace quillmark::app {

namespace model = varnel::model;
namespace json = varnel::model::json;

namespace {

using Ids = std::vector<model::Id>;

// Answers the argument failure; true when the value was read.
template <typename T>
bool take(model::Result<T>& value, Responder& responder) {
    if (!value) {
        responder.answer_error(value.message());
        return false;
    }
    return true;
}

model::Result<std::optional<std::uint32_t>> read_count(const Arguments& args) {
    auto value = args.find_optional("count");
    if (!value) {
        return value.error();
    }
    if (*value == nullptr) {
        return std::optional<std::uint32_t>{};
    }
    auto count = json::read_argument<std::uint32_t>(**value);
    if (!count) {
        return args.wrap("count", count.message());
    }
    return std::optional<std::uint32_t>{*count};
}

void run_synchronous(App& app, Request& request, const CoreSettings& settings) {
    const std::string& name = request.name;
    Responder& out = request.responder;
    const Arguments args(request.args, name);

    if (name == "state") {
        answer_view(app, out);
    } else if (name == "fixture_add") {
        auto dimmer = args.get<bool>("dimmer");
        if (!take(dimmer, out)) {
            return;
        }
        auto count = read_count(args);
        if (!take(count, out)) {
            return;
        }
        run_command(app, out, SavesRig::yes, [&](LiveState& live) {
            return fixture_add(live, *dimmer, *count, settings.ids);
        });
    } else if (name == "fixture_update") {
        auto fixture = args.read("fixture", read_fixture);
        if (!take(fixture, out)) {
            return;
        }
        run_command(app, out, SavesRig::yes, [&](LiveState& live) {
            return fixture_update(live, std::move(fixture.value()));
        });
    } else if (name == "fixtures_remove" || name == "fixtures_unpatch") {
        auto ids = args.get<Ids>("ids");
        if (!take(ids, out)) {
            return;
        }
        const bool remove = name == "fixtures_remove";
        run_command(app, out, SavesRig::yes, [&](LiveState& live) {
            return remove ? fixtures_remove(live, *ids) : fixtures_unpatch(live, *ids);
        });
    } else if (name == "fixtures_patch") {
        auto ids = args.get<Ids>("ids");
        if (!take(ids, out)) {
            return;
        }
        auto universe = args.get<std::uint16_t>("universe");
        if (!take(universe, out)) {
            return;
        }
        auto address = args.get<std::uint16_t>("address");
        if (!take(address, out)) {
            return;
        }
        run_command(app, out, SavesRig::yes, [&](LiveState& live) {
            return fixtures_patch(live, *ids, *universe, *address);
        });
    } else if (name == "speed_set") {
        auto speed = args.get<float>("speed");
        if (!take(speed, out)) {
            return;
        }
        run_command(app, out, SavesRig::yes,
                    [&](LiveState& live) { return speed_set(live, *speed); });
    } else if (name == "output_set") {
        auto output = args.read("output", read_output_settings);
        if (!take(output, out)) {
            return;
        }
        run_command(app, out, SavesRig::yes,
                    [&](LiveState& live) { return output_set(live, *output); });
    } else if (name == "source_set") {
        auto source = args.read("source", read_source);
        if (!take(source, out)) {
            return;
        }
        run_command(app, out, SavesRig::no,
                    [&](LiveState& live) { return source_set(live, *source); });
    } else if (name == "check_set") {
        auto check = args.read("check", read_check);
        if (!take(check, out)) {
            return;
        }
        run_command(app, out, SavesRig::no,
                    [&](LiveState& live) { return check_set(live, *check); });
    } else if (name == "check_step") {
        auto forward = args.get<bool>("forward");
        if (!take(forward, out)) {
            return;
        }
        run_command(app, out, SavesRig::no,
                    [&](LiveState& live) { return check_step(live, *forward); });
    } else if (name == "keypad_run") {
        auto text = args.get<std::string>("text");
        if (!take(text, out)) {
            return;
        }
        run_command(app, out, SavesRig::no,
                    [&](LiveState& live) { return keypad_run(live, *text); });
    } else if (name == "keypad_clear") {
        run_command(app, out, SavesRig::no, keypad_clear);
    } else if (name == "blackout") {
        run_command(app, out, SavesRig::no, blackout);
    } else if (name == "output_status") {
        out.answer_json(write_output_status(read_output_status_without_preview(app.output)));
    } else if (name == "preview") {
        OutputStatus status = read_output_status(app.output);
        out.answer_bytes(std::string(status.preview.begin(), status.preview.end()));
    }
}

constexpr std::array<std::string_view, 16> kSynchronous = {
    "state",          "fixture_add",      "fixture_update", "fixtures_remove",
    "fixtures_patch", "fixtures_unpatch", "speed_set",      "output_set",
    "source_set",     "check_set",        "check_step",     "keypad_run",
    "keypad_clear",   "blackout",         "output_status",  "preview"};

// Lets the updater end the run through the shell.
class HostRestart final : public RestartRequest {
  public:
    explicit HostRestart(Host& host) : host_(host) {}
    void request_restart() override { host_.request_restart(); }

  private:
    Host& host_;
};

void spawn_update(Host& host, Request& request, const CoreSettings& settings) {
    const bool install = request.name == "update_install";
    UpdaterSettings updater = settings.updater;
    updater.stop = host.tasks().stopping();
    host.tasks().spawn(
        [&host, install, updater = std::move(updater), request = std::move(request)]() mutable {
            if (!install) {
                auto info = update_check(updater);
                if (info) {
                    request.responder.answer_json(write_update_answer(*info));
                } else {
                    request.responder.answer_error(info.message());
                }
                return;
            }
            HostRestart restart(host);
            auto outcome = update_install(updater, restart);
            if (!outcome) {
                request.responder.answer_error(outcome.message());
            } else if (*outcome == InstallOutcome::no_update) {
                request.responder.answer_json("null");
            }
        });
}

}  // namespace

bool dispatch_command(Host& host, Request& request, const CoreSettings& settings) {
    if (request.name == "update_check" || request.name == "update_install") {
        spawn_update(host, request, settings);
        return true;
    }
    if (std::find(kSynchronous.begin(), kSynchronous.end(), request.name) == kSynchronous.end()) {
        return false;
    }
    App* app = host.states().state<App>();
    if (app == nullptr) {
        request.responder.answer_error(missing_state_text(app_state_name));
        return true;
    }
    run_synchronous(*app, request, settings);
    return true;
}

}  // namespace quillmark::app
