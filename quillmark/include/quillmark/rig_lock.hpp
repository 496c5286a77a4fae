#pragma once

#include <filesystem>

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
    RigLock(RigLock&& other) noexcept;
    RigLock& operator=(RigLock&& other) noexcept;
    RigLock(const RigLock&) = delete;
    RigLock& operator=(const RigLock&) = delete;
    ~RigLock();

    State state() const { return state_; }

  private:
    RigLock(int fd, State state) : fd_(fd), state_(state) {}

    int fd_ = -1;
    State state_ = State::unavailable;
};

}  // namespace quillmark
