#pragma once

// An in-process stand-in for the shell behind the host interface: a state registry, a data
// folder and a task queue the test runs by hand.

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <typeindex>
#include <utility>
#include <vector>

#include "quillmark/app/host.hpp"

namespace quillmark::testing {

class FakeRegistry final : public app::StateRegistry {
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

class FakePaths final : public app::PathService {
  public:
    std::optional<std::filesystem::path> folder;
    base::Result<std::filesystem::path> app_data_dir() const override {
        if (!folder) {
            return base::make_error("no home folder");
        }
        return *folder;
    }
};

class FakeTasks final : public app::TaskRuntime {
  public:
    std::vector<app::Task> queued;
    std::stop_source stop;
    void spawn(app::Task task) override { queued.push_back(std::move(task)); }
    std::stop_token stopping() const override { return stop.get_token(); }
    void run_all() {
        auto tasks = std::move(queued);
        for (app::Task& task : tasks) {
            task();
        }
    }
};

class FakeHost final : public app::Host {
  public:
    FakeRegistry registry;
    FakePaths path_service;
    FakeTasks task_runtime;
    int restarts = 0;

    app::StateRegistry& states() override { return registry; }
    const app::PathService& paths() const override { return path_service; }
    app::TaskRuntime& tasks() override { return task_runtime; }
    void request_exit() override {}
    void request_restart() override { ++restarts; }
};

}  // namespace quillmark::testing
