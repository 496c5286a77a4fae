#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "quillmark/app/core_records.hpp"

namespace quillmark::app {

// The application state, registered once with the shell. Lock order: the output's state
// mutex before `problem`.
struct App {
    App(std::optional<std::filesystem::path> path, OutputHandle handle,
        std::optional<std::string> problem_text)
        : rig_path(std::move(path)), output(std::move(handle)), problem(std::move(problem_text)) {}

    // None when no data folder was found: nothing is saved this run.
    std::optional<std::filesystem::path> rig_path;
    OutputHandle output;
    // The rig's problem text the view shows.
    MarkedMutex<std::optional<std::string>> problem;
};

}  // namespace quillmark::app
