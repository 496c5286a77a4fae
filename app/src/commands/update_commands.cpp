#include "commands/commands.hpp"
#include "quillmark/app/updater.hpp"

namespace quillmark::app::commands {

namespace {

// Lets the updater end the run through the shell.
class HostRestart final : public RestartRequest {
  public:
    explicit HostRestart(Host& host) : host_(host) {}
    void request_restart() override { host_.request_restart(); }

  private:
    Host& host_;
};

// The updater's settings for one task: it gives up once the program is closing.
UpdaterSettings task_updater(CommandCall& call) {
    UpdaterSettings updater = call.settings().updater;
    updater.stop = call.host().tasks().stopping();
    return updater;
}

}  // namespace

void update_check(CommandCall& call) {
    call.spawn([updater = task_updater(call)](Host&, Responder& responder) {
        auto info = app::update_check(updater);
        if (info) {
            responder.answer_json(write_update_answer(*info));
        } else {
            responder.answer_error(info.message());
        }
    });
}

void update_install(CommandCall& call) {
    call.spawn([updater = task_updater(call)](Host& host, Responder& responder) {
        HostRestart restart(host);
        auto outcome = app::update_install(updater, restart);
        if (!outcome) {
            responder.answer_error(outcome.message());
        } else if (*outcome == InstallOutcome::no_update) {
            responder.answer_json("null");
        }
    });
}

}  // namespace quillmark::app::commands
