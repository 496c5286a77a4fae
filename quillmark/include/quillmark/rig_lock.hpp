#pragma once

#include <filesystem>
#include <utility>

#include "quillmark/base/descriptor.hpp"

namespace quillmark {

// Only one program saves a data folder at a time: it holds an exclusive lock on "rig.lock"
// beside the rig file for its whole run. The lock goes with the program (or its `exec`: the
// descriptor closes on exec, so a restarted program takes it again).
class RigLock {
  public:
    enum class State {
        held,             // this program may save
        taken_elsewhere,  // another program holds the lock: this one must not save
        unavailable,      // no lock could be made (no folder, no rights); saves say why
    };

    // Creates the folder and the lock file when they are missing and takes the lock without
    // waiting.
    static RigLock take(const std::filesystem::path& rig_path);

    RigLock() = default;

    State state() const { return state_; }

  private:
    RigLock(base::Descriptor fd, State state) : fd_(std::move(fd)), state_(state) {}

    base::Descriptor fd_;
    State state_ = State::unavailable;
};

}  // namespace quillmark
