#pragma once

// An in-process stand-in for the shell: a state registry, a data folder, a task queue, and
// commands sent as JSON text with their one answer caught.

#include <stdlib.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <typeindex>
#include <vector>

#include <gtest/gtest.h>

#include "quillmark/app/app_state.hpp"
#include "quillmark/app/dispatcher.hpp"
#include "quillmark/app/host.hpp"
#include "quillmark/app/setup.hpp"
#include "quillmark/live_state.hpp"
#include "quillmark/shared_output.hpp"

namespace quillmark::app {
inline void PrintTo(const Answer& answer, std::ostream* os) {
    static const char* const kinds[] = {"json", "bytes", "error"};
    *os << kinds[static_cast<int>(answer.kind)] << ": " << answer.body;
}
}  // namespace quillmark::app

namespace quillmark::app::testing {

class FakeRegistry final : public StateRegistry {
  protected:
    bool insert(std::type_index type, std::shared_ptr<void> record) override {
        return records_.emplace(type, std::move(record)).second;
    }
    void* find(std::type_index type) const override {
        auto found = records_.find(type);
        return found == records_.end() ? nullptr : found->second.get();
    }

  private:
    std::map<std::type_index, std::shared_ptr<void>> records_;
};

class FakePaths final : public PathService {
  public:
    std::optional<std::filesystem::path> folder;
    base::Result<std::filesystem::path> app_data_dir() const override {
        if (!folder) {
            return base::make_error("no home folder");
        }
        return *folder;
    }
};

class FakeTasks final : public TaskRuntime {
  public:
    std::vector<Task> queued;
    std::stop_source stop;
    void spawn(Task task) override { queued.push_back(std::move(task)); }
    std::stop_token stopping() const override { return stop.get_token(); }
    void run_all() {
        auto tasks = std::move(queued);
        for (Task& task : tasks) {
            task();
        }
    }
};

class FakeHost final : public Host {
  public:
    FakeRegistry registry;
    FakePaths path_service;
    FakeTasks task_runtime;
    int restarts = 0;

    StateRegistry& states() override { return registry; }
    const PathService& paths() const override { return path_service; }
    TaskRuntime& tasks() override { return task_runtime; }
    void request_exit() override {}
    void request_restart() override { ++restarts; }
};

// Ids 00000000-0000-4000-8000-00000000000N, counting up from 1.
inline IdSource counting_ids() {
    auto next = std::make_shared<std::uint8_t>(0);
    return [next]() -> base::Result<varnel::model::Id> {
        std::array<std::uint8_t, 16> bytes{};
        bytes[15] = ++*next;
        return make_v4_id(bytes);
    };
}

// The output's shared records without an output thread: nothing is rendered or sent.
inline base::Result<OutputHandle> quiet_output(LiveState live) {
    return OutputHandle(std::make_shared<SharedOutput>(std::move(live)), std::thread());
}

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
  public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "qm-core-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// A running core over a fake host, set up in `folder` (none: no data folder).
struct Core {
    explicit Core(std::optional<std::filesystem::path> folder, IdSource ids = counting_ids()) {
        host.path_service.folder = std::move(folder);
        settings.ids = std::move(ids);
        auto setup = init_app_with(host, quiet_output);
        (void)setup;
    }

    // Sends one command; the answer it got, or none when the command was not handled.
    std::optional<Answer> send(const std::string& name, const std::string& args = "{}",
                               bool bytes = false) {
        std::optional<Answer> answer;
        Request request{name, Args{args, bytes}, Responder([&](Answer a) { answer = a; })};
        const bool handled = dispatch_command(host, request, settings);
        if (!handled) {
            return std::nullopt;
        }
        request.responder = Responder();
        return answer;
    }

    // The answer's body, failing the test when it is not a view.
    std::string view(const std::string& name, const std::string& args = "{}") {
        auto answer = send(name, args);
        if (!answer || answer->kind != Answer::Kind::json) {
            ADD_FAILURE() << name << " " << args
                          << " did not answer a view: " << (answer ? answer->body : "unhandled");
            return {};
        }
        return answer->body;
    }

    App& app() { return *host.registry.state<App>(); }
    void edit(const std::function<void(LiveState&)>& change) {
        auto live = app().output.shared()->state.lock();
        change(*live);
    }
    std::optional<std::string> problem() { return *app().problem.lock(); }
    LiveState live() { return *app().output.shared()->state.lock(); }

    FakeHost host;
    CoreSettings settings;
};

}  // namespace quillmark::app::testing
