#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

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

// The update check that every ask shares: one runs at a time, and its answer is handed to the
// asks that come soon after it ended. No ask holds its connection while the check waits on
// the network: it is answered at once, and asks again.
struct UpdateCheckRun {
    using Clock = std::chrono::steady_clock;
    std::mutex mutex;  // guards the three below
    bool running = false;
    std::optional<Answer> answer;  // the last check's
    Clock::time_point answered_at;
};

// Long enough for every page that asked while the check ran to ask again.
constexpr std::chrono::seconds answer_kept_for{10};

// The check itself, as a task. Dropped unrun (no thread for it), it still ends the run, so the
// next ask starts anew.
class CheckTask {
  public:
    CheckTask(UpdateCheckRun& run, UpdaterSettings updater)
        : run_(&run), updater_(std::move(updater)) {}
    CheckTask(CheckTask&& other) noexcept
        : run_(std::exchange(other.run_, nullptr)), updater_(std::move(other.updater_)) {}
    CheckTask& operator=(CheckTask&&) = delete;
    ~CheckTask() {
        if (run_ != nullptr) {
            end({Answer::Kind::error, std::string(unanswered_text)});
        }
    }

    void operator()() {
        auto info = app::update_check(updater_);
        end(info ? Answer{Answer::Kind::json, write_update_answer(*info)}
                 : Answer{Answer::Kind::error, info.message()});
    }

  private:
    void end(Answer answer) {
        UpdateCheckRun* run = std::exchange(run_, nullptr);
        std::lock_guard lock(run->mutex);
        run->answer = std::move(answer);
        run->answered_at = UpdateCheckRun::Clock::now();
        run->running = false;
    }

    UpdateCheckRun* run_;
    UpdaterSettings updater_;
};

UpdateCheckRun& update_check_run(Host& host) {
    if (host.states().state<UpdateCheckRun>() == nullptr) {
        host.states().emplace<UpdateCheckRun>();  // refused when another ask was first
    }
    return *host.states().state<UpdateCheckRun>();
}

}  // namespace

void update_check(CommandCall& call) {
    UpdateCheckRun& run = update_check_run(call.host());
    {
        std::lock_guard lock(run.mutex);
        if (run.running) {
            call.responder().answer_json(std::string(update_check_pending));
            return;
        }
        if (run.answer && UpdateCheckRun::Clock::now() - run.answered_at < answer_kept_for) {
            call.responder().answer(*run.answer);
            return;
        }
        run.running = true;
        run.answer.reset();
    }
    call.host().tasks().spawn(CheckTask(run, task_updater(call)));
    call.responder().answer_json(std::string(update_check_pending));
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
