#include "quillmark/rig_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace quillmark {
namespace {

// "rig.json" becomes "rig.lock" beside it.
std::filesystem::path lock_path(const std::filesystem::path& rig_path) {
    std::filesystem::path path = rig_path;
    path.replace_extension("lock");
    return path;
}

// The folder the rig is kept in, with every missing folder above it.
bool create_rig_folder(const std::filesystem::path& rig_path) {
    const std::filesystem::path folder = rig_path.parent_path();
    std::error_code error;
    if (!folder.empty()) {
        std::filesystem::create_directories(folder, error);
    }
    return !error;
}

}  // namespace

RigLock RigLock::take(const std::filesystem::path& rig_path) {
    if (!create_rig_folder(rig_path)) {
        return {};
    }
    // Read-only is enough for the lock, so a lock file of another owner still serves.
    base::Descriptor fd(::open(lock_path(rig_path).c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644));
    if (!fd.valid()) {
        return {};
    }
    int locked = 0;
    do {
        locked = ::flock(fd.get(), LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        const State state = errno == EWOULDBLOCK ? State::taken_elsewhere : State::unavailable;
        return {base::Descriptor(), state};
    }
    return {std::move(fd), State::held};
}

}  // namespace quillmark
