#pragma once

// The small interface between the application core and the shell that runs it: a command
// request with its exactly-once responder, a task runtime, a state registry, the data folder,
// run events and exit. The core sees nothing else of the shell.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <utility>

#include "quillmark/base/result.hpp"

namespace quillmark::app {

// A move-only callable run once, on whichever thread the owner chooses.
class Task {
  public:
    Task() = default;
    template <typename F>
    requires(!std::is_same_v<std::decay_t<F>, Task> && std::is_invocable_v<F&>) Task(F&& body)
        : body_(std::make_unique<Body<std::decay_t<F>>>(std::forward<F>(body))) {}

    explicit operator bool() const { return body_ != nullptr; }
    void operator()() {
        auto body = std::move(body_);
        if (body) {
            body->run();
        }
    }

  private:
    struct Base {
        virtual ~Base() = default;
        virtual void run() = 0;
    };
    template <typename F>
    struct Body final : Base {
        explicit Body(F f) : f_(std::move(f)) {}
        void run() override { f_(); }
        F f_;
    };
    std::unique_ptr<Base> body_;
};

// The one answer of a command: JSON text, raw bytes, the error text the page shows, or word
// that the command was let go without running (the program is ending, or a safety action made
// after it ended what it would do); the page tells that from a failure by its kind alone.
struct Answer {
    enum class Kind { json, bytes, error, dropped };
    Kind kind = Kind::error;
    std::string body;
    // Raw bytes shared with other answers (a poll of what the output thread published), in
    // place of `body`: handed on to every poller without a copy.
    std::shared_ptr<const std::string> shared = nullptr;

    // The answer's bytes, wherever they are held.
    std::string_view text() const { return shared ? std::string_view(*shared) : body; }
    bool operator==(const Answer& other) const {
        return kind == other.kind && text() == other.text();
    }
};

// The text a command gets when whoever held its responder let go of it without answering.
inline constexpr std::string_view unanswered_text = "The command ended without an answer";
// The text of a command dropped because a Blackout or Stop made after it ended what it does.
inline constexpr std::string_view ended_by_safety_text =
    "The command was dropped: a Blackout or Stop made after it came first";

// Takes exactly one answer and hands it to the shell. Move-only: whoever holds it owns the
// answer. The first answer wins and later ones are refused; a responder dropped without an
// answer sends `unanswered_text` as a dropped answer, so the page is never left waiting.
class Responder {
  public:
    using Sink = std::function<void(Answer)>;

    Responder() = default;
    explicit Responder(Sink sink) : sink_(std::move(sink)) {}
    Responder(Responder&& other) noexcept : sink_(std::exchange(other.sink_, nullptr)) {}
    Responder& operator=(Responder&& other) noexcept {
        if (this != &other) {
            drop();
            sink_ = std::exchange(other.sink_, nullptr);
        }
        return *this;
    }
    Responder(const Responder&) = delete;
    Responder& operator=(const Responder&) = delete;
    ~Responder() { drop(); }

    // The answer whole, whatever its kind.
    bool answer(Answer answer) { return deliver(std::move(answer)); }
    bool answer_json(std::string json) { return deliver({Answer::Kind::json, std::move(json)}); }
    bool answer_bytes(std::string bytes) {
        return deliver({Answer::Kind::bytes, std::move(bytes)});
    }
    bool answer_error(std::string text) { return deliver({Answer::Kind::error, std::move(text)}); }
    bool answer_shared_bytes(std::shared_ptr<const std::string> bytes) {
        Answer answer{Answer::Kind::bytes, {}, std::move(bytes)};
        return deliver(std::move(answer));
    }
    bool answer_dropped(std::string text) {
        return deliver({Answer::Kind::dropped, std::move(text)});
    }
    // True once answered (or when this responder never had anywhere to answer).
    bool answered() const { return !sink_; }

  private:
    bool deliver(Answer answer) {
        auto sink = std::exchange(sink_, nullptr);
        if (!sink) {
            return false;
        }
        sink(std::move(answer));
        return true;
    }
    void drop() {
        if (sink_) {
            deliver({Answer::Kind::dropped, std::string(unanswered_text)});
        }
    }
    Sink sink_;
};

// The arguments as the page sent them: JSON text, or a raw byte payload in its place.
struct Args {
    std::string body;
    bool is_bytes = false;
};

// Where and when a command was made: the page that sent it (a random id per page load; empty
// from a client that names none), its number there (counting up from 1; 0 without a page), and
// when it was made, in microseconds of this machine's wall clock, which the page and the
// program share. The shell fills in the arrival for a client that gives no time, and no time is
// later than the arrival. A Blackout or Stop ends what was made before it on every page.
struct CommandStamp {
    std::string page;
    std::uint64_t seq = 0;
    std::int64_t made_us = 0;  // 0 until the shell has it
    bool operator==(const CommandStamp&) const = default;
};

// One command from the page. The dispatcher may move the whole request into a task.
struct Request {
    Request() = default;
    Request(std::string name, Args args, Responder responder, CommandStamp stamp = {})
        : name(std::move(name)),
          args(std::move(args)),
          responder(std::move(responder)),
          stamp(std::move(stamp)) {}

    std::string name;
    Args args;
    Responder responder;
    CommandStamp stamp;
};

// Runs tasks off the main thread; used for the commands that wait on the network.
class TaskRuntime {
  public:
    virtual ~TaskRuntime() = default;
    virtual void spawn(Task task) = 0;
    // Requested when the program is closing: a task still waiting should give up then.
    virtual std::stop_token stopping() const = 0;
};

// One record per type, registered once and then found by every command and event. Records
// live until the shell ends; lookups hand out plain pointers for that reason.
class StateRegistry {
  public:
    virtual ~StateRegistry() = default;

    // False (and the record is destroyed) when a record of this type is already there.
    template <typename T>
    bool manage(std::shared_ptr<T> record) {
        return insert(std::type_index(typeid(T)), std::move(record));
    }
    template <typename T, typename... A>
    bool emplace(A&&... args) {
        return manage(std::make_shared<T>(std::forward<A>(args)...));
    }
    // The record of type T, or nullptr before it was registered.
    template <typename T>
    T* state() const {
        return static_cast<T*>(find(std::type_index(typeid(T))));
    }

  protected:
    virtual bool insert(std::type_index type, std::shared_ptr<void> record) = 0;
    virtual void* find(std::type_index type) const = 0;
};

// The shell's text for a lookup of a record that was never registered.
inline std::string missing_state_text(std::string_view type_name) {
    return "state() called before manage() for " + std::string(type_name);
}

// Where the application keeps its files.
class PathService {
  public:
    virtual ~PathService() = default;
    // The user's data folder joined with the application identifier; an error when the
    // system names no such folder. Neither created nor examined.
    virtual base::Result<std::filesystem::path> app_data_dir() const = 0;
};

enum class RunEvent {
    ready,           // once, when the loop has started: after setup ran
    exit_requested,  // the window closed or an exit was asked for; never prevented
    exit,            // once, after the loop ended
};

// What the shell offers to the setup step, the dispatcher and the run-event callback.
class Host {
  public:
    virtual ~Host() = default;
    virtual StateRegistry& states() = 0;
    virtual const PathService& paths() const = 0;
    virtual TaskRuntime& tasks() = 0;
    // Any thread: ends the loop once the command running now and the queued ones the
    // application keeps at the exit (`AppHooks::runs_at_exit`) have run, those received before
    // it too; every other queued one, and every one that comes later, is answered as ended.
    virtual void request_exit() = 0;
    // Any thread: ends the loop like an exit request and then starts the program anew, unless
    // an exit is asked for before the new program starts, or was before this: that exit wins.
    // Called off the main thread and the commands' it returns only when no restart will come.
    virtual void request_restart() = 0;
};

// The application's pieces, handed to the shell at start.
struct AppHooks {
    // Runs once on the main thread when the loop is ready, before any command.
    std::function<base::Result<void>(Host&)> setup;
    // Every command whose name does not begin "plugin:", one at a time on the thread of the
    // commands' loop: the main thread with `--serve`, a thread of its own in the window, so
    // the window's thread stays free for a Blackout and the close. True when handled: answered,
    // or moved into a task that will answer. False, without answering, for a name it does not
    // know.
    std::function<bool(Host&, Request&)> dispatch;
    // Every run event, on the main thread, after the shell's own work for it (the exit event
    // after the commands' loop has ended).
    std::function<void(Host&, RunEvent)> on_run_event;
    // On the thread that asks for the exit (a signal's watcher, the window's close, a restart),
    // at once, while the command in progress may still be running: ends what must not wait for
    // it. Must not block; the exit event still follows on the main thread.
    std::function<void(Host&)> on_exit_request;
    // On the thread that receives a command (the bridge's, the window's), before it waits behind
    // the one running: acts on what must not wait for it (Blackout, Stop, the polls). May wrap
    // the request's responder; must not block. True when it answered the request (or handed it
    // to a task that will): the shell then posts nothing.
    std::function<bool(Host&, Request&)> on_command_arrival;
    // Whether a command still runs once an exit or a restart was asked for (a rig edit the user
    // made); every other one is then answered as ended. None: none runs. Any thread, at once:
    // it is also asked as a command goes to the commands' queue.
    std::function<bool(const Request&)> runs_at_exit;
    // On the main thread once the commands' loop has ended, before the exit event: lands what the
    // commands that ran at the exit kept for the end (one save) and answers them. Its failure
    // is said on the run's error stream and the run ends with `unsaved_exit_code`.
    std::function<base::Result<void>(Host&)> save_at_exit;
    // On a second exit signal, on the signal's thread: returns once nothing the application
    // writes is midway, and lets nothing start; the process then ends at once. The flag: whether
    // commands it keeps at the exit had not all run yet. Its failure (what is left unsaved) is
    // said as for `save_at_exit`.
    std::function<base::Result<void>(Host&, bool kept_waiting)> end_now;
};

// The exit code of a run that ended with changes it could not save.
inline constexpr int unsaved_exit_code = 1;

}  // namespace quillmark::app
