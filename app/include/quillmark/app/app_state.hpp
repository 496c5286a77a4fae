#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "quillmark/app/rig_saves.hpp"
#include "quillmark/app/safety_marks.hpp"
#include "quillmark/marked_mutex.hpp"
#include "quillmark/rig_lock.hpp"
#include "quillmark/shared_output.hpp"

namespace quillmark::app {

// The application state, registered once with the shell. Lock order: the output's state
// mutex before `problem`.
struct App {
    App(std::optional<std::filesystem::path> path, RigLock lock, OutputHandle handle,
        std::optional<std::string> problem_text)
        : rig_path(std::move(path)),
          rig_lock(std::move(lock)),
          output(std::move(handle)),
          problem(std::move(problem_text)) {}

    // None when no data folder was found or another program saves it: nothing is saved this
    // run.
    std::optional<std::filesystem::path> rig_path;
    // Held for the run while this program saves the data folder.
    RigLock rig_lock;
    OutputHandle output;
    // The rig's problem text the view shows.
    MarkedMutex<std::optional<std::string>> problem;
    // The last Blackout and Stop, as they arrived: what was made before them does not light.
    SafetyMarks safety;
    // The saves of the rig file, and the edits held for the one save at a way out.
    RigSaves saves;
};

}  // namespace quillmark::app
